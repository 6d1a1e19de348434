// Each position's own time: the simulator's hour and minute with seconds that run on the
// computer's clock, and the UTC date nearest the computer's. A fake computer clock and a
// made-up simulator clock, polled every 1080 ms, with the rules a moving map relies on.

#include "feed/PositionClock.h"

#include <QTest>

#include <cstdlib>

namespace {

constexpr qint64 kPoll = 1080;
constexpr qint64 kDay = 24 * 3600 * 1000;

// A computer whose steady clock is set by the test; its UTC clock runs with it.
struct FakeComputer
{
    qint64 now = 0;
    QDateTime utcAtZero{QDate(2024, 3, 5), QTime(10, 0), Qt::UTC};

    ComputerClock clock()
    {
        return {[this] { return now; }, [this] { return utcAtZero.addMSecs(now); }};
    }
};

// Milliseconds from the first to the second time of day, between -12 h and +12 h.
qint64 timeOfDayDifference(QTime from, QTime to)
{
    qint64 d = from.msecsTo(to);
    if (d > kDay / 2)
        d -= kDay;
    if (d <= -kDay / 2)
        d += kDay;
    return d;
}

QTime minuteOf(QTime t)
{
    return QTime(t.hour(), t.minute());
}

// What one run of replies gave: the simulator's true time and the time given, per reply.
struct Run
{
    QList<qint64> replyAt;
    QList<QTime> truth;
    QList<QDateTime> given;
};

// Polls a simulator whose clock reads `simulatorAt(t)` at computer time t, every 1080 ms
// for `replies` polls, skipping the polls in `missing`.
template<typename SimulatorClock>
Run poll(FakeComputer &computer, SimulatorClock simulatorAt, int replies,
         const QList<int> &missing = {})
{
    PositionClock clock(computer.clock());
    Run run;
    for (int i = 0; i < replies; ++i) {
        computer.now = i * kPoll;
        if (missing.contains(i))
            continue;
        const QTime truth = simulatorAt(computer.now);
        run.replyAt.append(computer.now);
        run.truth.append(truth);
        run.given.append(clock.timeOf(minuteOf(truth)));
    }
    return run;
}

} // namespace

class TestPositionClock : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // A simulator whose clock runs as the computer's: times never go back, after the
    // first minute change each is within 1.1 s of the simulator's, and successive times
    // are as far apart as the replies except at most once, at that first change.
    void followsTheSimulator_data()
    {
        QTest::addColumn<QTime>("start");
        QTest::addColumn<qint64>("computerAhead"); // ms the computer's UTC leads the simulator
        QTest::addColumn<QList<int>>("missing");
        // Uneven steps besides the one at the first minute change.
        QTest::addColumn<int>("laterJumps");
        QTest::newRow("starting mid-minute, clocks together")
            << QTime(10, 15, 23, 400) << qint64(0) << QList<int>{} << 0;
        QTest::newRow("starting mid-minute, simulator clock far from the computer's")
            << QTime(10, 15, 23, 400) << qint64(5 * 3600'000 + 37 * 60'000 + 12'300) << QList<int>{}
            << 0;
        QTest::newRow("starting at a minute change")
            << QTime(10, 16) << qint64(0) << QList<int>{} << 0;
        QTest::newRow("starting just before a minute change")
            << QTime(10, 15, 59, 999) << qint64(-20'000) << QList<int>{} << 0;
        // The minute changes 1 ms after the reply at 35 640 ms (the 34th), or at it.
        QTest::newRow("minute change just after a reply")
            << QTime(10, 15, 24, 359) << qint64(0) << QList<int>{} << 0;
        QTest::newRow("minute change at a reply")
            << QTime(10, 15, 24, 360) << qint64(0) << QList<int>{} << 0;
        QTest::newRow("a reply missing at the first minute change")
            << QTime(10, 15, 24, 359) << qint64(0) << QList<int>{34} << 0;
        QTest::newRow("a reply missing just before the first minute change")
            << QTime(10, 15, 24, 359) << qint64(0) << QList<int>{33} << 0;
        // The change comes 1 ms before the reply after the missing one: the time is taken
        // to be 1.06 s ahead, holds at 59.9 s at the end of the next minute, and starts
        // that minute from the change.
        QTest::newRow("a reply missing, minute change late in the gap")
            << QTime(10, 15, 23, 281) << qint64(0) << QList<int>{33} << 2;
        QTest::newRow("replies missing later")
            << QTime(10, 15, 23, 400) << qint64(0) << QList<int>{80, 81, 140} << 0;
        QTest::newRow("across midnight") << QTime(23, 58, 30) << qint64(800) << QList<int>{} << 0;
        // Seconds taken from a computer more than kLongestLag ahead run out before the
        // simulator's minute does, and hold once before the first change.
        QTest::newRow("computer 2.5 s ahead in the simulator's minute")
            << QTime(10, 15, 23, 400) << qint64(2500) << QList<int>{} << 1;
    }
    void followsTheSimulator()
    {
        QFETCH(QTime, start);
        QFETCH(qint64, computerAhead);
        QFETCH(QList<int>, missing);
        QFETCH(int, laterJumps);
        FakeComputer computer;
        computer.utcAtZero = QDateTime(QDate(2024, 3, 5), start, Qt::UTC).addMSecs(computerAhead);
        const Run run = poll(
            computer, [start](qint64 t) { return start.addMSecs(int(t)); }, 200, missing);

        int firstChange = -1;
        int jumps = 0; // uneven steps but the one at the first change
        for (int i = 0; i < run.given.size(); ++i) {
            const QDateTime given = run.given[i];
            QVERIFY(given.isValid());
            QCOMPARE(given.timeSpec(), Qt::UTC);
            if (firstChange < 0 && minuteOf(run.truth[i]) != minuteOf(run.truth[0]))
                firstChange = i;
            if (firstChange >= 0) {
                const qint64 error = timeOfDayDifference(run.truth[i], given.time());
                QVERIFY2(std::abs(error) <= 1100,
                         qPrintable(QStringLiteral("reply %1: %2 for %3")
                                        .arg(i)
                                        .arg(given.time().toString(u"hh:mm:ss.zzz"),
                                             run.truth[i].toString(u"hh:mm:ss.zzz"))));
            }
            if (i == 0)
                continue;
            QVERIFY2(given >= run.given[i - 1], qPrintable(QString::number(i)));
            const qint64 step = run.given[i - 1].msecsTo(given);
            const qint64 between = run.replyAt[i] - run.replyAt[i - 1];
            if (std::abs(step - between) > 50 && i != firstChange)
                ++jumps;
        }
        QVERIFY(firstChange > 0);
        QCOMPARE(jumps, laterJumps);
    }

    // Before the first minute change the seconds are the computer's less kLongestLag when
    // its UTC minute is the simulator's, and otherwise start at 0; either way they run on
    // with the replies.
    void secondsBeforeTheFirstChange_data()
    {
        QTest::addColumn<qint64>("computerAhead");
        QTest::addColumn<QTime>("first");
        QTest::newRow("computer in the simulator's minute")
            << qint64(1500) << QTime(10, 15, 23, 800);
        QTest::newRow("computer in the first second of the simulator's minute")
            << qint64(-22'900) << QTime(10, 15);
        QTest::newRow("computer a minute ahead") << qint64(60'000) << QTime(10, 15);
        QTest::newRow("computer behind") << qint64(-30'000) << QTime(10, 15);
    }
    void secondsBeforeTheFirstChange()
    {
        QFETCH(qint64, computerAhead);
        QFETCH(QTime, first);
        const QTime start(10, 15, 23, 400);
        FakeComputer computer;
        computer.utcAtZero = QDateTime(QDate(2024, 3, 5), start, Qt::UTC).addMSecs(computerAhead);
        const Run run = poll(
            computer, [start](qint64 t) { return start.addMSecs(int(t)); }, 3);
        QCOMPARE(run.given[0].time(), first);
        QCOMPARE(run.given[2].time(), first.addMSecs(2 * kPoll));
    }

    // A paused simulator, or one at half speed: the seconds hold at 59.9 until its minute
    // changes and never reach 60; times never go back; the change restarts the seconds.
    void pausedOrSlowSimulatorHolds_data()
    {
        QTest::addColumn<bool>("paused");
        QTest::newRow("paused for 100 s") << true;
        QTest::newRow("at half speed") << false;
    }
    void pausedOrSlowSimulatorHolds()
    {
        QFETCH(bool, paused);
        const QTime start(10, 15, 2);
        FakeComputer computer;
        computer.utcAtZero = QDateTime(QDate(2024, 3, 5), start, Qt::UTC);
        const auto simulatorAt = [start, paused](qint64 t) {
            if (!paused)
                return start.addMSecs(int(t / 2));
            // Runs 70 s (past its first minute change), stands 100 s, then runs on.
            return start.addMSecs(int(t < 70'000 ? t : t < 170'000 ? 70'000 : t - 100'000));
        };
        const Run run = poll(computer, simulatorAt, 250);
        bool held = false;
        for (int i = 1; i < run.given.size(); ++i) {
            const QTime given = run.given[i].time();
            QVERIFY(run.given[i] >= run.given[i - 1]);
            QVERIFY(minuteOf(given) <= minuteOf(run.truth[i]));
            if (minuteOf(given) == minuteOf(run.truth[i]) && given.second() == 59 &&
                given.msec() >= 900)
                held = true;
        }
        QVERIFY(held);
        // Once the simulator's minute moves on, the time is in that minute.
        const int last = int(run.given.size()) - 1;
        QCOMPARE(minuteOf(run.given[last].time()), minuteOf(run.truth[last]));
    }

    // The simulator's clock set back (a reloaded flight): the time goes back with it and
    // starts again; set forward, it never goes back.
    void simulatorClockJumps_data()
    {
        QTest::addColumn<QTime>("jumpTo");
        QTest::addColumn<bool>("back");
        QTest::newRow("set back an hour") << QTime(9, 15, 10) << true;
        QTest::newRow("set back a minute") << QTime(10, 14, 10) << true;
        QTest::newRow("set forward three hours") << QTime(13, 20, 10) << false;
    }
    void simulatorClockJumps()
    {
        QFETCH(QTime, jumpTo);
        QFETCH(bool, back);
        const QTime start(10, 15, 10);
        FakeComputer computer;
        computer.utcAtZero = QDateTime(QDate(2024, 3, 5), start, Qt::UTC);
        constexpr qint64 kJump = 100 * kPoll;
        const auto simulatorAt = [&](qint64 t) {
            return t < kJump ? start.addMSecs(int(t)) : jumpTo.addMSecs(int(t - kJump));
        };
        const Run run = poll(computer, simulatorAt, 200);
        for (int i = 1; i < run.given.size(); ++i) {
            if (back && run.replyAt[i] == kJump) {
                QVERIFY(run.given[i] < run.given[i - 1]);
                QCOMPARE(minuteOf(run.given[i].time()), minuteOf(jumpTo));
                QCOMPARE(run.given[i].date(), run.given[i - 1].date());
                continue;
            }
            QVERIFY2(run.given[i] >= run.given[i - 1], qPrintable(QString::number(i)));
        }
        const int last = int(run.given.size()) - 1;
        QVERIFY(std::abs(timeOfDayDifference(run.truth[last], run.given[last].time())) <= 1100);
    }

    // The UTC date that puts the simulator's time of day nearest the computer's UTC clock.
    void nearestUtcDate_data()
    {
        QTest::addColumn<QTime>("simulator");
        QTest::addColumn<QDateTime>("utcNow");
        QTest::addColumn<QDate>("date");
        const auto utc = [](int y, int mo, int d, int h, int mi, int s) {
            return QDateTime(QDate(y, mo, d), QTime(h, mi, s), Qt::UTC);
        };
        QTest::newRow("same moment")
            << QTime(12, 0) << utc(2024, 3, 5, 12, 0, 0) << QDate(2024, 3, 5);
        QTest::newRow("23:59 just after midnight UTC: yesterday")
            << QTime(23, 59) << utc(2024, 3, 6, 0, 0, 30) << QDate(2024, 3, 5);
        QTest::newRow("00:00 just before midnight UTC: tomorrow")
            << QTime(0, 0) << utc(2024, 3, 5, 23, 59, 30) << QDate(2024, 3, 6);
        QTest::newRow("23:50 at 00:05 on New Year's Day: last year")
            << QTime(23, 50) << utc(2025, 1, 1, 0, 5, 0) << QDate(2024, 12, 31);
        QTest::newRow("00:10 at 23:55 on 28 February of a leap year")
            << QTime(0, 10) << utc(2024, 2, 28, 23, 55, 0) << QDate(2024, 2, 29);
        QTest::newRow("eleven hours behind")
            << QTime(1, 0) << utc(2024, 3, 5, 12, 0, 0) << QDate(2024, 3, 5);
        QTest::newRow("eleven hours ahead")
            << QTime(23, 0) << utc(2024, 3, 5, 12, 0, 0) << QDate(2024, 3, 5);
        QTest::newRow("thirteen hours ahead: yesterday")
            << QTime(22, 0) << utc(2024, 3, 5, 9, 0, 0) << QDate(2024, 3, 4);
        QTest::newRow("exactly twelve hours apart: the earlier")
            << QTime(0, 0) << utc(2024, 3, 5, 12, 0, 0) << QDate(2024, 3, 5);
    }
    void nearestUtcDate()
    {
        QFETCH(QTime, simulator);
        QFETCH(QDateTime, utcNow);
        QFETCH(QDate, date);
        QCOMPARE(NearestUtcDateTime(simulator, utcNow), QDateTime(date, simulator, Qt::UTC));

        // The first position's date is that one, whatever the computer's time zone.
        FakeComputer computer;
        computer.utcAtZero = utcNow;
        PositionClock clock(computer.clock());
        QCOMPARE(clock.timeOf(simulator).date(), date);
    }

    // The date runs on with the simulator's clock: past the simulator's midnight it is the
    // next day's, even while the computer's UTC clock is still on the day before.
    void dateRunsOnPastMidnight()
    {
        FakeComputer computer;
        computer.utcAtZero = QDateTime(QDate(2024, 3, 5), QTime(23, 50), Qt::UTC);
        PositionClock clock(computer.clock());
        QCOMPARE(clock.timeOf(QTime(23, 59)).date(), QDate(2024, 3, 5));
        computer.now = kPoll;
        const QDateTime next = clock.timeOf(QTime(0, 0));
        QCOMPARE(next.date(), QDate(2024, 3, 6));
        QCOMPARE(next.time(), QTime(0, 0));
    }
};

QTEST_GUILESS_MAIN(TestPositionClock)
#include "tst_positionclock.moc"
