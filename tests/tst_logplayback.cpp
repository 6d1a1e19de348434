/*
 * Exercises log playback in the setup window from end to end. Each case writes a log of quoted
 * sentence and altitude record pairs, opens a FrmSetup, triggers its Play action and reads what
 * reaches a pseudo-terminal that serves as serial port 1. The helpers build logs and the exact
 * bytes expected on the line. init points port 1 at the terminal and makes the file dialog answer
 * from m_chosen; cleanup deletes the window. Most cases shorten the waits in
 * Platform().playbackPace or replace its clock with a local counter, so a step ends only when the
 * test adds to it. Network and tablet outputs, a background export and the Delay timer are checked
 * alongside the serial line.
 */
#include "feed/NetworkOutput.h"
#include "feed/TabletOutput.h"
#include "logs/LogPlayback.h"
#include "logs/LogRecording.h"
#include "logs/RecordFiles.h"
#include "state/Module1.h"
#include "tests/TestSupport.h"
#include "tests/WindowTestSupport.h"
#include "ui/FrmSetup.h"
#include "ui/PlatformServices.h"
#include "ui/StatusLabel.h"
#include "ui/ProgramNetworkOutput.h"
#include "ui/ProgramTabletOutput.h"

#include <QAction>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QSemaphore>
#include <QSignalSpy>
#include <QNetworkDatagram>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QUdpSocket>

#include <sys/resource.h>

#include <atomic>
#include <memory>
#include <optional>

using namespace std::chrono_literals;

namespace {

// Status text shown between the last sent sentence and the end of the playback; cases compare
// against it to know the notice phase has begun.
const QString kDoneNotice = QStringLiteral("LOG FILE IS DONE PLAYING");

// Builds a position sentence whose time field is the record number zero-padded to six digits, e.g.
// record 7 gives "$GPRMC,000007,A,...". This makes each record's line on the wire distinct and
// checkable.
QString sentence(int record)
{
    return QStringLiteral("$GPRMC,%1,A,5128.37,N,00427.34,W,245,123.4,050324,003,W")
        .arg(record, 6, 10, QLatin1Char('0'));
}

// Altitude text paired with a record: 1000 plus its number, so record 2 pairs with "1002", the
// literal failures_data uses for its broken second records.
QString altitude(int record)
{
    return QString::number(1000 + record);
}

// One log record is two quoted lines, each ending in CRLF: the sentence, then the altitude.
// failures_data breaks this shape, with a dropped quote or a missing second line, to reach each
// read error.
QByteArray record(const QByteArray &sentenceText, const QByteArray &altitudeText)
{
    return '"' + sentenceText + "\"\r\n\"" + altitudeText + "\"\r\n";
}

// A log of `count` records numbered from `first`.
QByteArray logOf(int count, int first = 1)
{
    QByteArray bytes;
    // For a count of 0 the loop body never runs and the log is empty, as the "empty log" row
    // needs.
    for (int i = first; i < first + count; ++i)
        bytes += record(sentence(i).toLatin1(), altitude(i).toLatin1());
    return bytes;
}

// What the player is expected to put on the serial line for a record: the bare sentence and CRLF,
// without the quotes or the altitude.
QByteArray lineOf(int record)
{
    return sentence(record).toLatin1() + "\r\n";
}

// Concatenates the expected lines of the given records in order; an empty list gives an empty
// array, meaning nothing may arrive.
QByteArray linesOf(const QList<qint64> &records)
{
    QByteArray bytes;
    for (qint64 i : records)
        bytes += lineOf(int(i));
    return bytes;
}

// The status line's state is read from its WindowText palette colour: black while playing or after
// a failure, blue (0, 0, 255) when idle or during the notice.
QColor textColour(const QLabel *label)
{
    return label->palette().color(QPalette::WindowText);
}

// User plus system processor time this process has used so far, from getrusage. The seconds and
// microsecond fields are summed separately and then combined; only the difference of two readings
// is used.
double cpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

} // namespace

// m_pty, m_dir, m_messages and m_messageTitles are used here but not declared in this class, so
// they come from WindowTestCase, as do startCase and endCase.
class TestLogPlayback : public WindowTestCase
{
    Q_OBJECT

private Q_SLOTS:
    // Runs before each case. The 20 ms waits keep the data-driven cases short; cases that check
    // timing set their own pace afterwards.
    void init()
    {
        startCase();
        plugInPty();
        // Port 1 is the pseudo-terminal; the others do not exist.
        const QString device = m_pty->devicePath();
        // Any other port maps to a path that does not exist, so selecting port 2 reaches the open
        // failure; failures_data expects this exact path in its status.
        Platform().serialDevice = [device](int port) {
            return port == 1 ? device : QStringLiteral("/nonexistent/tavrin-tty%1").arg(port);
        };
        Platform().playbackPace.step = 20ms;
        Platform().playbackPace.notice = 20ms;
        // The log lives in the per-case directory and is also the dialog's default answer;
        // longNamesFitTheStatusLine replaces both.
        m_log = m_dir->filePath(QStringLiteral("flight1.log"));
        m_chosen = m_log;
        // m_chosen is read each time the dialog is called, so a case can change the answer between
        // triggers. Each title is kept so cases can check which dialog was shown.
        Platform().chooseLogFile = [this](QWidget *, const QString &title) {
            m_titles.append(title);
            return m_chosen;
        };
    }

    void cleanup()
    {
        // m_window is a QPointer, so a window a case has already destroyed (the Exit rows) leaves
        // it null, and deleting null does nothing.
        delete m_window;
        endCase();
        // Cleared so the next case's title comparison starts from empty.
        m_titles.clear();
    }

    // Each row gives the record count, the speed item chosen in the list and the records expected
    // on the line. Speed n sends records n, 2n and so on, and in every row the last record is not
    // sent: 10 at 4 gives 4 and 8, 8 at 4 gives only 4, 10 at 1 gives 1 to 9, and a single record
    // at 1 gives nothing.
    void selection_data()
    {
        QTest::addColumn<int>("records");
        QTest::addColumn<QString>("speed");
        QTest::addColumn<QList<qint64>>("sent");
        QTest::newRow("empty log") << 0 << "8" << QList<qint64>{};
        QTest::newRow("1 record at 1") << 1 << "1" << QList<qint64>{};
        QTest::newRow("10 at 1") << 10 << "1" << QList<qint64>{1, 2, 3, 4, 5, 6, 7, 8, 9};
        QTest::newRow("10 at 4") << 10 << "4" << QList<qint64>{4, 8};
        QTest::newRow("8 at 4") << 8 << "4" << QList<qint64>{4};
        QTest::newRow("300 at 256") << 300 << "256" << QList<qint64>{256};
    }

    // The records sent, as bytes on the line, and the window after the done notice.
    void selection()
    {
        QFETCH(int, records);
        QFETCH(QString, speed);
        QFETCH(QList<qint64>, sent);

        const QByteArray log = logOf(records);
        WriteWholeFile(m_log, log);
        const SetupControls &c = openWindow(speed);
        c.PlayLog->trigger();
        // Waits for the whole playback, done notice included; the long timeout covers the
        // 300-record row.
        QTRY_VERIFY_WITH_TIMEOUT(!player()->isActive(), 30000);

        const QByteArray expected = linesOf(sent);
        // Reads exactly the expected byte count first, then waits briefly and drains anything
        // more. Any extra sentence sent after the expected ones then fails the comparison instead
        // of going unseen.
        QByteArray arrived = m_pty->read(int(expected.size()), 5000);
        QTest::qWait(50);
        arrived += m_pty->readAvailable();
        QCOMPARE(arrived, expected);

        // Exactly one file dialog was shown, titled for playing.
        QCOMPARE(m_titles, QStringList{QStringLiteral("Play a Log File")});
        // The chosen speed item ends up in Module1::PlaybackSpeed as a 16-bit number.
        QCOMPARE(Module1::PlaybackSpeed, qint16(speed.toInt()));
        // Once the notice is over, the status line is empty and blue.
        QCOMPARE(c.Label7->text(), QString());
        QCOMPARE(textColour(c.Label7), QColor(0, 0, 255));
        verifyWindowRestored(c);
        // Playback leaves the log's bytes unchanged, and a successful run raises no message box.
        QCOMPARE(ReadWholeFile(m_log), log);
        QCOMPARE(m_messages, QStringList());
    }

    // Each step as the user sees it, paced by the clock alone; then the done notice.
    void displayAndDoneNotice()
    {
        qint64 now = 1'000'000;
        // The clock is a local counter that the player only reads, so time moves only when the
        // test adds to now.
        Platform().playbackPace.clock = [&now] { return now; };
        Platform().playbackPace.step = 100ms;
        Platform().playbackPace.notice = 400ms;
        WriteWholeFile(m_log, logOf(3));
        const SetupControls &c = openWindow(QStringLiteral("1"));
        const QString recording = m_dir->filePath(QStringLiteral("recording.log"));
        // A recording is running when Play is triggered. The checks below show that playing ends
        // it: LogFileName is emptied, only the played log stays open, and the recording file is
        // empty at the end.
        QVERIFY(StartLogRecording(recording));

        c.PlayLog->trigger();
        QCOMPARE(Module1::LogFileName, QString());
        QCOMPARE(Files().openCount(), 1); // the played log; the recording has ended
        // Record 1 is shown and sent at once on trigger, before any wait, with the status in
        // black.
        QCOMPARE(c.Label7->text(), QStringLiteral("Playing Log File flight1.log"));
        QCOMPARE(textColour(c.Label7), QColor(Qt::black));
        QVERIFY(c.Text1->isVisible() && c.Label8->isVisible() && c.Label9->isVisible());
        QCOMPARE(c.Text1->toPlainText(), sentence(1));
        QCOMPARE(c.Label9->text(), altitude(1));
        QCOMPARE(c.Label8->text(), QStringLiteral("Altitude:"));
        // The speed list and the Connect button are locked while sentences are going out.
        QVERIFY(!c.speed->isEnabled());
        QVERIFY(!c.cmdConnect->isEnabled());
        QVERIFY(player()->channel().isOpen());
        QCOMPARE(m_pty->read(int(lineOf(1).size())), lineOf(1));

        // The timer wakes the wait, but only the clock ends it.
        QTest::qWait(300);
        // After 300 ms of real time and 99 ms of clock, the 100 ms step has not passed on the
        // clock, so nothing more is sent. The 1 ms added at the next step reaches exactly 100, and
        // record 2 goes out.
        now += 99;
        QTest::qWait(250);
        QCOMPARE(m_pty->readAvailable(), QByteArray());
        now += 1;
        QCOMPARE(m_pty->read(int(lineOf(2).size())), lineOf(2));
        QCOMPARE(c.Text1->toPlainText(), sentence(2));
        QCOMPARE(c.Label9->text(), altitude(2));

        // Another 100 ms ends the step after record 2. With three records at speed 1, record 3 is
        // not sent and the notice begins instead.
        now += 100;
        QTRY_COMPARE(c.Label7->text(), kDoneNotice);
        QCOMPARE(textColour(c.Label7), QColor(0, 0, 255));
        // During the notice the display is hidden and the speed list is usable again, while
        // Connect stays disabled; the port is already closed and no file is open.
        QVERIFY(!c.Text1->isVisible() && !c.Label8->isVisible() && !c.Label9->isVisible());
        QVERIFY(c.speed->isEnabled());
        QVERIFY(!c.cmdConnect->isEnabled());
        QVERIFY(!player()->channel().isOpen());
        QCOMPARE(Files().openCount(), 0);

        // 600 ms of real time do not end the 400 ms notice, because the clock has not moved;
        // adding 400 does.
        QTest::qWait(600);
        QCOMPARE(c.Label7->text(), kDoneNotice);
        now += 400;
        QTRY_COMPARE(c.Label7->text(), QString());
        QCOMPARE(textColour(c.Label7), QColor(0, 0, 255));
        // Connect is enabled again only once the notice is over. Nothing more reached the line,
        // and the ended recording holds no bytes.
        QVERIFY(c.cmdConnect->isEnabled());
        QCOMPARE(m_pty->readAvailable(), QByteArray());
        QCOMPARE(ReadWholeFile(recording), QByteArray());
    }

    // "&Export a Log..." works on a thread of its own: while an export is held there, the
    // playback goes on sending, the window shows the export's progress with Cancel, and
    // Cancel leaves the file already at the destination as it was.
    void exportGoesOnBesidePlayback()
    {
        qint64 now = 1'000'000;
        Platform().playbackPace.clock = [&now] { return now; };
        Platform().playbackPace.step = 100ms;
        WriteWholeFile(m_log, logOf(5));
        const SetupControls &c = openWindow(QStringLiteral("1"));
        c.PlayLog->trigger();
        QCOMPARE(m_pty->read(int(lineOf(1).size())), lineOf(1));

        const QString out = m_dir->filePath(QStringLiteral("flight.gpx"));
        WriteWholeFile(out, "an earlier export");
        // Snapshot of the directory, hidden files included, so a leftover file from the cancelled
        // export would show up in the comparison after Cancel.
        const QStringList files = QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden);
        QSemaphore reached;
        QSemaphore go;
        std::atomic<bool> held = false;
        // Called on the export's thread. The first call signals reached and then blocks on go,
        // holding the export midway; held.exchange lets every later call pass straight through.
        Platform().exportProgressed = [&](qint64) {
            if (!held.exchange(true)) {
                reached.release();
                go.acquire();
            }
        };
        // The dialog answers with a destination that already holds "an earlier export".
        Platform().chooseExportFile = [out](QWidget *, const QString &) {
            return std::optional(out);
        };
        // Whatever happens, the export is let go before the test ends.
        const auto release = qScopeGuard([&] { go.release(); });
        c.ExportLog->trigger(); // the log being played

        // Waits up to 10 s for the export thread to reach its hold; the GUI thread stays free to
        // go on playing.
        QVERIFY(reached.tryAcquire(1, 10000));
        // A QPointer, so the later check can see the dialog deleted once the export ends.
        QPointer<QProgressDialog> progress = m_window->findChild<QProgressDialog *>();
        QVERIFY(progress);
        QTRY_VERIFY(progress->isVisible());
        // While the export is held, the progress label is expected to report one track point.
        QTRY_VERIFY2(progress->labelText().contains(QStringLiteral("1 track point")),
                     qPrintable(progress->labelText()));
        // Playback still steps and updates the display while the export is held.
        now += 100;
        QCOMPARE(m_pty->read(int(lineOf(2).size())), lineOf(2));
        QCOMPARE(c.Text1->toPlainText(), sentence(2));

        QPushButton *cancel = progress->findChild<QPushButton *>();
        QVERIFY(cancel);
        QCOMPARE(cancel->text(), QStringLiteral("Cancel"));
        // Cancel is clicked before go is released, so the export resumes already cancelled.
        cancel->click();
        go.release();
        QTRY_VERIFY(!progress);
        // The existing destination keeps its earlier bytes, the directory holds the same files,
        // and no box is raised.
        QCOMPARE(ReadWholeFile(out), QByteArray("an earlier export"));
        QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden), files);
        QCOMPARE(m_messages, QStringList());
        // Playback carries on after the export has ended.
        now += 100;
        QCOMPARE(m_pty->read(int(lineOf(3).size())), lineOf(3));
    }

    // The pace the user gets: a sentence a second on a 4800,N,8,1 line, then the done
    // notice for four seconds. Waits are never early, so only their least is checked.
    void realPace()
    {
        // Restores the default pace and real clock, so the measured gaps are the ones the user
        // gets.
        Platform().playbackPace = {};
        WriteWholeFile(m_log, logOf(3));
        const SetupControls &c = openWindow(QStringLiteral("1"));
        QElapsedTimer clock;
        QList<qint64> played;
        qint64 noticeAt = -1;
        qint64 endedAt = -1;
        c.PlayLog->trigger();
        // These connections are made after the trigger, so record 1's sentencePlayed is not
        // counted; only record 2's is.
        connect(player(), &LogPlayer::sentencePlayed, this, [&] { played << clock.elapsed(); });
        connect(player(), &LogPlayer::doneNoticeStarted, this, [&] { noticeAt = clock.elapsed(); });
        connect(player(), &LogPlayer::finished, this, [&] { endedAt = clock.elapsed(); });
        clock.start();
        // The pseudo-terminal reports the line settings the player opened it with.
        QCOMPARE(m_pty->lineSettings(), QStringLiteral("4800,N,8,1"));
        QTRY_VERIFY_WITH_TIMEOUT(endedAt >= 0, 20000);

        QCOMPARE(played.size(), 1); // record 2; record 1 went out before the clock started
        // The 999 thresholds allow for clocks that count whole milliseconds: a one-second step,
        // one second before the notice, and four seconds of notice.
        QVERIFY2(played.at(0) >= 999, QByteArray::number(played.at(0)));
        QVERIFY2(noticeAt - played.at(0) >= 999, QByteArray::number(noticeAt - played.at(0)));
        QVERIFY2(endedAt - noticeAt >= 3999, QByteArray::number(endedAt - noticeAt));
        // Records 1 and 2 were sent and record 3 was not; the status is cleared at the end.
        QCOMPARE(m_pty->read(int(lineOf(1).size() + lineOf(2).size())), lineOf(1) + lineOf(2));
        QCOMPARE(c.Label7->text(), QString());
    }

    void failures_data()
    {
        QTest::addColumn<QByteArray>("log"); // null: no such file
        QTest::addColumn<bool>("cancel");
        QTest::addColumn<int>("port");
        QTest::addColumn<QByteArray>("sent");
        QTest::addColumn<QString>("status");

        // A clean four-record log for the rows whose failure lies outside the log.
        const QByteArray good = logOf(4);
        // A log whose record 2 carries the given sentence with the usual altitude, between a
        // normal record 1 and normal records 3 and 4. Record 1 goes out before record 2 is
        // rejected, so these rows expect lineOf(1).
        auto withSecond = [](const QByteArray &second) {
            return logOf(1) + record(second, "1002") + logOf(2, 3);
        };
        const QString notSentence =
            QStringLiteral("Cannot play flight1.log: record 2 is not a position sentence");

        // A cancelled dialog is not a failure: nothing is sent, the status stays empty and no box
        // appears.
        QTest::newRow("dialog cancelled") << good << true << 1 << QByteArray() << QString();
        // Port 2 maps to the nonexistent path set in init.
        QTest::newRow("port will not open")
            << good << false << 2 << QByteArray()
            << "Cannot play flight1.log: serial port 2 (/nonexistent/tavrin-tty2) cannot be "
               "opened: there is no such device";
        QTest::newRow("no such log") << QByteArray() << false << 1 << QByteArray()
                                     << "Cannot play flight1.log: the file cannot be opened";
        // Four sentence lines but only three altitude lines: records 1 to 3 are sent, then the
        // file ends inside record 4.
        QTest::newRow("odd number of lines") << logOf(3) + "\"" + sentence(4).toLatin1() + "\"\r\n"
                                             << false << 1 << linesOf({1, 2, 3})
                                             << "Cannot play flight1.log: it ends inside a record";
        // Record 2's sentence line opens a quote it never closes; only record 1 is sent.
        QTest::newRow("unclosed quote")
            << logOf(1) + "\"" + sentence(2).toLatin1() + "\r\n\"1002\"\r\n" + logOf(2, 3) << false
            << 1 << lineOf(1) << "Cannot play flight1.log: record 2 cannot be read";
        // These rows reject record 2's sentence text itself: a tab, a non-ASCII byte, a sentence
        // of another type, an empty sentence, and one 507 characters long.
        QTest::newRow("tab in sentence")
            << withSecond("$GPRMC,000002,A\t,5128.37,N") << false << 1 << lineOf(1) << notSentence;
        QTest::newRow("not ASCII") << withSecond("$GPRMC,000002,A,5128.37,N,\xc3\xa9") << false << 1
                                   << lineOf(1) << notSentence;
        QTest::newRow("other sentence")
            << withSecond("$GPGGA,000002,5128.37,N") << false << 1 << lineOf(1) << notSentence;
        QTest::newRow("empty sentence") << withSecond("") << false << 1 << lineOf(1) << notSentence;
        QTest::newRow("overlong sentence") << withSecond("$GPRMC," + QByteArray(500, '1')) << false
                                           << 1 << lineOf(1) << notSentence;
    }

    // Every failure leaves the window usable, the port closed and the log unwritten.
    void failures()
    {
        QFETCH(QByteArray, log);
        QFETCH(bool, cancel);
        QFETCH(int, port);
        QFETCH(QByteArray, sent);
        QFETCH(QString, status);

        // A null log writes no file, for the "no such log" row.
        if (!log.isNull())
            WriteWholeFile(m_log, log);
        // An empty optional makes the dialog answer nothing, as when the user cancels it.
        if (cancel)
            m_chosen.reset();
        const SetupControls &c = openWindow(QStringLiteral("1"));
        // Selects the port with its radio buttons; the next check shows the choice stored in
        // Module1::CommPortNumber.
        c.Option1->setChecked(port == 1);
        c.Option2->setChecked(port == 2);
        QCOMPARE(Module1::CommPortNumber, qint16(port));

        c.PlayLog->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(!player()->isActive(), 30000);
        QByteArray arrived = m_pty->read(int(sent.size()), 5000);
        QTest::qWait(50);
        arrived += m_pty->readAvailable();
        QCOMPARE(arrived, sent);
        QCOMPARE(c.Label7->text(), status);
        // The tooltip repeats the status, and a failure leaves the status in black, unlike the
        // blue of the idle state.
        QCOMPARE(c.Label7->toolTip(), status);
        QCOMPARE(textColour(c.Label7), QColor(Qt::black));
        verifyWindowRestored(c);
        // A failure is told once in a box, with its reason whole.
        if (status.isEmpty()) {
            // A short wait gives a late box the chance to appear before none is confirmed.
            QTest::qWait(20);
            QCOMPARE(m_messages, QStringList());
        } else {
            // The box's reason is the status after its first ": ". For example, "Cannot play
            // flight1.log: the file cannot be opened" gives "the file cannot be opened". The -1
            // end keeps any later ": ", such as the one before "there is no such device".
            const QString reason = status.section(QStringLiteral(": "), 1, -1);
            QTRY_COMPARE(m_messages.size(), 1);
            QCOMPARE(m_messageTitles.at(0), QStringLiteral("Play a Log File"));
            // The box names the full log path with native separators and ends the reason with a
            // period.
            QCOMPARE(m_messages.at(0), QStringLiteral("The log \"%1\" cannot be played: %2.")
                                           .arg(QDir::toNativeSeparators(m_log), reason));
        }
        // The log is unchanged, or still absent when none was written.
        if (!log.isNull())
            QCOMPARE(ReadWholeFile(m_log), log);
        else
            QVERIFY(!QFile::exists(m_log));
    }

    void commandsDuringPlayback_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<bool>("duringNotice");
        // Each command is tried in two phases: while sentences are still going out, and during the
        // done notice.
        for (const char *command : {"Exit", "title bar close", "Create", "Play", "Option3"}) {
            QTest::addRow("%s while playing", command) << QString::fromLatin1(command) << false;
            QTest::addRow("%s during notice", command) << QString::fromLatin1(command) << true;
        }
    }

    // Commands that stay usable end the running playback cleanly before they act.
    void commandsDuringPlayback()
    {
        QFETCH(QString, command);
        QFETCH(bool, duringNotice);
        qint64 now = 0;
        Platform().playbackPace.clock = [&now] { return now; };
        Platform().playbackPace.step = 100ms;
        Platform().playbackPace.notice = 400ms;
        // A single record goes straight to the done notice.
        WriteWholeFile(m_log, logOf(duringNotice ? 1 : 4));
        const QString second = m_dir->filePath(QStringLiteral("second.log"));
        // The second log is numbered from 101 so its lines cannot be mistaken for the first log's.
        WriteWholeFile(second, logOf(3, 101));
        const SetupControls &c = openWindow(QStringLiteral("1"));
        c.PlayLog->trigger();
        // A single record moves straight to the notice on trigger, so the notice is already
        // showing here.
        if (duringNotice) {
            QCOMPARE(c.Label7->text(), kDoneNotice);
        } else {
            QCOMPARE(m_pty->read(int(lineOf(1).size())), lineOf(1));
        }

        // Exit and closing the window both destroy it, leaving no file open.
        if (command == QLatin1String("Exit") || command == QLatin1String("title bar close")) {
            if (command == QLatin1String("Exit"))
                c.Command1->click();
            else
                m_window->close();
            // The QPointer turns null once the window is deleted.
            QTRY_VERIFY(m_window.isNull());
            QCOMPARE(Files().openCount(), 0);
        } else if (command == QLatin1String("Create")) {
            // Starting a recording ends the playback and closes its port; only the recording's
            // file is open, the display is hidden, and the speed list and Connect are usable.
            const QString recording = m_dir->filePath(QStringLiteral("recording.log"));
            m_chosen = recording;
            c.CreateLog->trigger();
            QVERIFY(!player()->isActive());
            QVERIFY(!player()->channel().isOpen());
            QCOMPARE(Module1::LogFileName, recording);
            QCOMPARE(Files().openCount(), 1);
            QCOMPARE(c.Label7->text(), QStringLiteral("Saving to Log File recording.log"));
            verifyDisplayHidden(c);
            QVERIFY(c.speed->isEnabled() && c.cmdConnect->isEnabled());
        } else if (command == QLatin1String("Play")) {
            // Playing a second log replaces the first. Its three records send 101 and 102, and
            // then the notice begins with nothing else on the line.
            m_chosen = second;
            c.PlayLog->trigger();
            QCOMPARE(player()->state(), LogPlayer::State::Playing);
            QCOMPARE(Files().openCount(), 1);
            QCOMPARE(c.Label7->text(), QStringLiteral("Playing Log File second.log"));
            QCOMPARE(m_pty->read(int(lineOf(101).size())), lineOf(101));
            now += 100;
            QCOMPARE(m_pty->read(int(lineOf(102).size())), lineOf(102));
            now += 100;
            QTRY_COMPARE(c.Label7->text(), kDoneNotice);
            QCOMPARE(m_pty->readAvailable(), QByteArray());
            // Returns early because the second playback is meant to continue, so the final check
            // would not apply.
            return;
        } else {
            // Option3 changes the stored port, but the running playback keeps its phase and, while
            // playing, goes on sending on the channel it already has open.
            c.Option3->click();
            QCOMPARE(Module1::CommPortNumber, qint16(3));
            QCOMPARE(player()->state(),
                     duringNotice ? LogPlayer::State::Notice : LogPlayer::State::Playing);
            if (!duringNotice) {
                QVERIFY(player()->channel().isOpen());
                now += 100;
                QCOMPARE(m_pty->read(int(lineOf(2).size())), lineOf(2));
            }
            return;
        }

        // Nothing of the first playback follows: no sentence, no notice, no cleared status.
        const QString status = m_window ? c.Label7->text() : QString();
        // Moves the clock far past every step and notice of the first playback, then lets real
        // time pass so any leftover timer would fire.
        now += 1000;
        QTest::qWait(300);
        QCOMPARE(m_pty->readAvailable(), QByteArray());
        if (m_window)
            QCOMPARE(c.Label7->text(), status);
    }

    // Long names fit the status line's one line; the reason a playback cannot start is
    // told whole in its box.
    void longNamesFitTheStatusLine()
    {
        const QString name = QStringLiteral(
            "my-flight-from-heathrow-to-new-york-kennedy-by-way-of-shannon-and-gander.log");
        m_log = m_dir->filePath(name);
        m_chosen = m_log;
        WriteWholeFile(m_log, logOf(3));
        const QString device =
            QStringLiteral("/home/pilot/.wine/dosdevices/serial-adapters/usb-prolific-0001/com2");
        // Every port maps to this long device path, and the first trigger is expected to fail to
        // open it.
        Platform().serialDevice = [device](int) { return device; };
        const SetupControls &c = openWindow(QStringLiteral("1"));
        auto *line = qobject_cast<StatusLabel *>(c.Label7);
        QVERIFY(line);
        // Fits when the shown text is no wider than the label's contents and contains an ellipsis
        // (U+2026), which shows it was elided rather than merely short.
        const auto fits = [line] {
            const QString shown = line->shownText();
            return line->fontMetrics().horizontalAdvance(shown) <= line->contentsRect().width() &&
                   shown.contains(QChar(0x2026));
        };

        c.PlayLog->trigger();
        const QString status =
            QStringLiteral("Cannot play %1: serial port 1 (%2) cannot be opened").arg(name, device);
        // The full text starts with the status, and the reason follows it; the tooltip carries the
        // whole text.
        QVERIFY2(line->text().startsWith(status), qPrintable(line->text()));
        QCOMPARE(line->toolTip(), line->text());
        QVERIFY2(fits(), qPrintable(line->shownText()));
        QTRY_COMPARE(m_messages.size(), 1);
        // The box keeps the full device path, its reason and the native log path, none of them cut
        // short.
        QVERIFY2(m_messages.at(0).contains(device + QStringLiteral(") cannot be opened: ")),
                 qPrintable(m_messages.at(0)));
        QVERIFY(m_messages.at(0).contains(QDir::toNativeSeparators(m_log)));

        const QString pty = m_pty->devicePath();
        // Switches to the pseudo-terminal and a one-second step so the second playback is still on
        // its first record while it is checked.
        Platform().serialDevice = [pty](int) { return pty; };
        Platform().playbackPace.step = 1000ms;
        c.PlayLog->trigger();
        QCOMPARE(line->text(), QStringLiteral("Playing Log File ") + name);
        QCOMPARE(line->toolTip(), line->text());
        QVERIFY2(fits(), qPrintable(line->shownText()));
        // Elision cuts the end of the status, so its start stays readable.
        QVERIFY2(line->shownText().startsWith(QStringLiteral("Playing Log File my-fl")),
                 qPrintable(line->shownText()));
    }

    void serialFaultWhilePlayingToTheNetwork_data()
    {
        QTest::addColumn<bool>("missing"); // else the device goes away while playing
        QTest::addColumn<bool>("tablets"); // the tablet apps' output alone, else the network
        QTest::addColumn<QString>("fault");
        // Expected text when port 1's path does not exist; the shorter text below is expected when
        // the open device goes away during playback.
        const QString missing =
            "serial port 1 (/nonexistent/tavrin-tty1) cannot be opened: there is no such device";
        const QString lost = "serial port 1 failed";
        QTest::newRow("port set to a missing device") << true << false << missing;
        QTest::newRow("device lost while playing") << false << false << lost;
        QTest::newRow("missing device, tablet apps only") << true << true << missing;
        QTest::newRow("device lost, tablet apps only") << false << true << lost;
    }

    // With the network or the tablet apps on, a serial port that is missing or goes away does
    // not end the playback, but the user is told: in the status line for as long as the
    // playback lasts, and once in a box.
    void serialFaultWhilePlayingToTheNetwork()
    {
        QFETCH(bool, missing);
        QFETCH(bool, tablets);
        QFETCH(QString, fault);
        qint64 now = 0;
        bool fastForward = false; // then every look at the clock finds a wait over
        // Once fastForward is set, each read of the clock adds 100 ms, the length of a step. Every
        // wait is then over at its first check, and the playback runs to its end without the test
        // moving now by hand.
        Platform().playbackPace.clock = [&] { return fastForward ? now += 100 : now; };
        Platform().playbackPace.step = 100ms;
        // In the missing rows, port 1 also maps to a path that does not exist.
        if (missing) {
            Platform().serialDevice = [](int port) {
                return QStringLiteral("/nonexistent/tavrin-tty%1").arg(port);
            };
        }
        // What a navigation program receives: a TCP client of the network output, or the
        // XGPS datagrams of the tablet apps' output.
        QByteArray received;
        // Both outputs are constructed, but only the one the row chooses is applied and
        // registered.
        NetworkOutput network;
        QTcpSocket client;
        TabletOutput tabletOutput;
        QUdpSocket tablet;
        if (tablets) {
            // Binds to a free local port. Each datagram gets a newline so the received datagrams
            // can be counted.
            QVERIFY(tablet.bind(QHostAddress::LocalHost, 0));
            connect(&tablet, &QUdpSocket::readyRead, this, [&] {
                while (tablet.hasPendingDatagrams())
                    received += tablet.receiveDatagram().data() + '\n';
            });
            TabletOutputSettings settings;
            settings.xgpsEnabled = true;
            settings.xgpsHost = QStringLiteral("127.0.0.1");
            settings.xgpsPort = tablet.localPort();
            tabletOutput.apply(settings);
            // Registered as the program's tablet output; the registration is reset to null at the
            // end, since the object lives on this stack.
            SetProgramTabletOutput(&tabletOutput);
        } else {
            NetworkOutputSettings settings;
            settings.tcpEnabled = true;
            settings.tcpPort = FreeTcpPort();
            network.apply(settings);
            SetProgramNetworkOutput(&network);
            connect(&client, &QTcpSocket::readyRead, this, [&] { received += client.readAll(); });
            client.connectToHost(QHostAddress::LocalHost, quint16(settings.tcpPort));
            // Waits until the client is accepted before playing, so it receives every sentence.
            QTRY_COMPARE(network.clientCount(), 1);
        }
        WriteWholeFile(m_log, logOf(5));
        const SetupControls &c = openWindow(QStringLiteral("1"));

        c.PlayLog->trigger();
        // In the lost rows, record 1 reaches the terminal first, then closing its master side
        // makes the device go away.
        if (!missing) {
            QCOMPARE(m_pty->read(int(lineOf(1).size())), lineOf(1));
            QCOMPARE(c.Label7->text(), QStringLiteral("Playing Log File flight1.log"));
            m_pty->closeMaster();
        }
        // While the playback lasts, the status line joins the playing text and the fault after ":
        // ".
        const QString status = QStringLiteral("Playing Log File flight1.log: ") + fault;
        QTRY_COMPARE(c.Label7->text(), status);
        QCOMPARE(c.Label7->toolTip(), status);
        QTRY_COMPARE(m_messages.size(), 1);
        QVERIFY2(m_messages.at(0).contains(fault), qPrintable(m_messages.at(0)));

        // It plays on (to the second record, at its own moment on the network), and the fault
        // stands until the playback ends.
        now += 100;
        // The second record reaches the navigation side: a second tablet datagram, or a sentence
        // on the TCP stream whose time field is the one the network output gives it.
        if (tablets)
            QTRY_COMPARE(received.count("XGPSTavrin,"), 2);
        else
            QTRY_VERIFY(received.contains("$GPRMC,000001.08,"));
        QCOMPARE(player()->state(), LogPlayer::State::Playing);
        QCOMPARE(c.Label7->text(), status);
        fastForward = true;
        QTRY_VERIFY(!player()->isActive());
        // The playback ran through its notice to the end, clearing the status, and the fault was
        // told only once.
        QCOMPARE(c.Label7->text(), QString()); // the done notice has come and gone
        QCOMPARE(m_messages.size(), 1);
        SetProgramNetworkOutput(nullptr);
        SetProgramTabletOutput(nullptr);
    }

    // A network fault that comes while a log plays is shown while it lasts and told once;
    // when it is over the status line says again what is playing.
    void networkFaultWhilePlayingComesAndGoes()
    {
        qint64 now = 0;
        Platform().playbackPace.clock = [&now] { return now; };
        Platform().playbackPace.step = 100ms;
        NetworkOutput network;
        NetworkOutputSettings settings;
        settings.tcpEnabled = true;
        settings.tcpPort = FreeTcpPort();
        network.apply(settings);
        SetProgramNetworkOutput(&network);
        WriteWholeFile(m_log, logOf(5));
        const SetupControls &c = openWindow(QStringLiteral("1"));
        c.PlayLog->trigger();
        QCOMPARE(c.Label7->text(), QStringLiteral("Playing Log File flight1.log"));

        // A server holding a port, so moving the network output onto that port fails and sets a
        // fault.
        auto squatter = std::make_unique<QTcpServer>();
        QVERIFY(squatter->listen(QHostAddress::Any, 0));
        settings.tcpPort = squatter->serverPort();
        network.apply(settings);
        QVERIFY(!network.fault().isEmpty());
        const QString status = QStringLiteral("Playing Log File flight1.log: ") + network.fault();
        QCOMPARE(c.Label7->text(), status);
        QCOMPARE(c.Label7->toolTip(), status);
        QTRY_COMPARE(m_messages.size(), 1);
        QVERIFY2(m_messages.at(0).contains(network.fault()), qPrintable(m_messages.at(0)));
        now += 100;
        // Sentences still reach the serial line while the network output is faulted.
        QCOMPARE(m_pty->read(int(lineOf(1).size() + lineOf(2).size())), lineOf(1) + lineOf(2));

        // Freeing the port lets the output's retries succeed; four retry periods allow for the
        // timing of the retry.
        squatter.reset();
        QTRY_COMPARE_WITH_TIMEOUT(c.Label7->text(), QStringLiteral("Playing Log File flight1.log"),
                                  4 * int(NetworkOutput::kRetryPeriod.count()));
        QCOMPARE(c.Label7->toolTip(), c.Label7->text());
        // The status returns to plain playing text, and no second box is raised.
        QCOMPARE(m_messages.size(), 1);
        SetProgramNetworkOutput(nullptr);
    }

    // The tablet apps' output is shown the same way: a discovery port another program holds.
    void tabletFaultWhilePlaying()
    {
        qint64 now = 0;
        Platform().playbackPace.clock = [&now] { return now; };
        Platform().playbackPace.step = 100ms;
        // Holds a UDP port that the tablet output is then told to use for discovery, so enabling
        // discovery meets a port that is already taken.
        QUdpSocket squatter;
        QVERIFY(squatter.bind(QHostAddress::AnyIPv4, 0));
        TabletOutput tablets;
        tablets.setDiscoveryPort(squatter.localPort());
        SetProgramTabletOutput(&tablets);
        WriteWholeFile(m_log, logOf(5));
        const SetupControls &c = openWindow(QStringLiteral("1"));
        c.PlayLog->trigger();
        QCOMPARE(c.Label7->text(), QStringLiteral("Playing Log File flight1.log"));

        TabletOutputSettings settings;
        settings.gdl90Enabled = true;
        settings.findForeFlight = true;
        tablets.apply(settings);
        QTRY_VERIFY(!tablets.fault().isEmpty());
        const QString status = QStringLiteral("Playing Log File flight1.log: ") + tablets.fault();
        QTRY_COMPARE(c.Label7->text(), status);
        QTRY_COMPARE(m_messages.size(), 1);
        QVERIFY2(m_messages.at(0).contains(tablets.fault()), qPrintable(m_messages.at(0)));

        // Applying default settings turns the output off and clears the fault; the status returns
        // to plain playing text with no second box.
        tablets.apply({});
        QTRY_COMPARE(c.Label7->text(), QStringLiteral("Playing Log File flight1.log"));
        QCOMPARE(m_messages.size(), 1);
        SetProgramTabletOutput(nullptr);
    }

    // An unplugged device ends the playback once, with the reason in the status line.
    void deviceLost()
    {
        Platform().playbackPace.step = 50ms;
        WriteWholeFile(m_log, logOf(100));
        const SetupControls &c = openWindow(QStringLiteral("1"));
        // Counts finished signals so the test can check the playback ends exactly once.
        QSignalSpy finished(player(), &LogPlayer::finished);
        c.PlayLog->trigger();
        QCOMPARE(m_pty->read(int(lineOf(1).size())), lineOf(1));
        // The device goes away while many records remain to play.
        m_pty->closeMaster();
        QTRY_VERIFY_WITH_TIMEOUT(!player()->isActive(), 30000);
        QCOMPARE(finished.size(), 1);
        // The outcome carried by finished is PortFailed, and the failure status names the serial
        // port.
        QCOMPARE(finished.at(0).at(0).value<LogPlayer::Outcome>(), LogPlayer::Outcome::PortFailed);
        QCOMPARE(c.Label7->text(), QStringLiteral("Cannot play flight1.log: serial port 1 failed"));
        verifyWindowRestored(c);
        // A pause shows that neither a second finished signal nor a second box follows.
        QTest::qWait(200);
        QCOMPARE(finished.size(), 1);
        QCOMPARE(m_messages.size(), 1);
        QVERIFY2(m_messages.at(0).endsWith(QStringLiteral("serial port 1 failed.")),
                 qPrintable(m_messages.at(0)));
    }

    // The clock of a wait passes midnight: the wait still lasts its length, never less.
    void delayAcrossMidnight()
    {
        // The clock starts half a second before midnight, so the delay's end falls on the next
        // day.
        qint64 now = QDateTime(QDate(2024, 3, 5), QTime(23, 59, 59, 500)).toMSecsSinceEpoch();
        Delay delay;
        delay.setClock([&now] { return now; });
        QSignalSpy elapsed(&delay, &Delay::elapsed);
        // After 900 ms of clock and 1300 ms of real time, the 1000 ms delay is still active,
        // because it counts by the injected clock and not by its timer. The next 100 ms reaches
        // 1000 and it elapses once.
        delay.start(1000ms);
        now += 900; // 00:00:00.400 of the next day
        QTest::qWait(1300);
        QCOMPARE(elapsed.size(), 0);
        QVERIFY(delay.isActive());
        now += 100;
        QTRY_COMPARE(elapsed.size(), 1);
        QVERIFY(!delay.isActive());
    }

    // With no clock set, the delay runs on real time and must not end before its length.
    void delayNeverEndsEarly()
    {
        Delay delay;
        QSignalSpy elapsed(&delay, &Delay::elapsed);
        QElapsedTimer timer;
        timer.start();
        delay.start(300ms);
        QVERIFY(elapsed.wait(10000));
        QVERIFY(timer.elapsed() >= 299); // both clocks count whole milliseconds
    }

    // Waiting between steps leaves the processor idle.
    void waitingPlaybackUsesLittleProcessorTime()
    {
        // The default pace, so a step lasts about a second and the 2 s measurement falls mostly
        // inside waits.
        Platform().playbackPace = {};
        WriteWholeFile(m_log, logOf(20));
        const SetupControls &c = openWindow(QStringLiteral("1"));
        c.PlayLog->trigger();

        const double cpuBefore = cpuSeconds();
        QElapsedTimer wall;
        wall.start();
        // A local event loop runs for 2 s, so the player's timers fire while processor time and
        // wall time are measured.
        QEventLoop loop;
        QTimer::singleShot(2000, &loop, &QEventLoop::quit);
        loop.exec();
        const double wallSeconds = double(wall.elapsed()) / 1000.0;
        const double cpu = cpuSeconds() - cpuBefore;

        // With 20 records the playback is still going, and at least records 1 and 2 have gone out.
        QVERIFY(player()->isActive());
        QVERIFY(m_pty->read(int(lineOf(1).size() * 2)).startsWith(lineOf(1) + lineOf(2)));
        const QString spent =
            QStringLiteral("%1 s processor time in %2 s").arg(cpu).arg(wallSeconds);
        // The process must use less than half a processor second per wall second over the
        // measurement.
        QVERIFY2(cpu < 0.5 * wallSeconds, qPrintable(spent));
    }

private:
    // Creates and shows a new window with its stored settings loaded, then selects the speed item
    // whose text equals speed; value(0) yields nullptr when no item matches.
    const SetupControls &openWindow(const QString &speed)
    {
        m_window = new FrmSetup;
        m_window->LoadSettings();
        m_window->show();
        const SetupControls &c = m_window->controls();
        c.speed->setCurrentItem(c.speed->findItems(speed, Qt::MatchExactly).value(0));
        return c;
    }

    // Finds the window's LogPlayer child again on each call, rather than keeping a pointer to it.
    LogPlayer *player() const { return m_window->findChild<LogPlayer *>(); }

    // The display widgets are hidden.
    static void verifyDisplayHidden(const SetupControls &c)
    {
        QVERIFY(!c.Text1->isVisible());
        QVERIFY(!c.Label8->isVisible());
        QVERIFY(!c.Label9->isVisible());
    }

    // The state the window must return to after a playback ends or fails: display hidden, speed
    // list and Connect usable, port closed, no file open.
    void verifyWindowRestored(const SetupControls &c)
    {
        verifyDisplayHidden(c);
        QVERIFY(c.speed->isEnabled());
        QVERIFY(c.cmdConnect->isEnabled());
        QVERIFY(!player()->channel().isOpen());
        QCOMPARE(Files().openCount(), 0);
    }

    // A QPointer, so a window destroyed by a case reads as null in that case and in cleanup.
    QPointer<FrmSetup> m_window;
    QString m_log;
    std::optional<QString> m_chosen; // what the file dialog answers
    // Titles the file dialog was opened with during the current case.
    QStringList m_titles;
};

// Generates main to run this test class; the moc file supplies the meta-object code for its slots.
QTEST_MAIN(TestLogPlayback)
#include "tst_logplayback.moc"
