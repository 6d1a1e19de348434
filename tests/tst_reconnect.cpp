// The broker link with reconnecting on: a broker that is not there yet, one that goes
// away and comes back on the same port, one that stays connected but silent; and with it
// off, none of that is tried.

#include "feed/BrokerLink.h"
#include "feed/ReplyDecoder.h"
#include "logs/LogRecording.h"
#include "logs/RecordFiles.h"
#include "state/Module1.h"
#include "tests/RestartingBroker.h"
#include "tests/LinkTestSupport.h"
#include "tests/TestSupport.h"

#include <QDir>
#include <QSignalSpy>
#include <QTest>

using namespace std::chrono_literals;

namespace {

const QByteArray kBefore = kSampleReply;
const QByteArray kAfter = QByteArray(kSampleReply).replace("hrs 9 ", "hrs 10 ");

int OpenFileDescriptors()
{
    return int(QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::Files | QDir::System).size());
}

QStringList Texts(const QSignalSpy &spy)
{
    QStringList texts;
    for (const QList<QVariant> &arguments : spy)
        texts.append(arguments.at(0).toString());
    return texts;
}

} // namespace

class TestReconnect : public LinkTestCase
{
    Q_OBJECT

private Q_SLOTS:
    void init() { startCase(); }
    void cleanup() { endCase(); }

    // The broker goes away and comes back on its port. Reconnecting, the link registers
    // again on the new connection and the sentences go on through the port it kept open,
    // into the same log; without it, the loss is reported and nothing is tried again.
    void brokerRestarts_data()
    {
        QTest::addColumn<bool>("reconnect");
        QTest::addColumn<bool>("reset"); // or closed in good order
        QTest::newRow("reconnecting, reset") << true << true;
        QTest::newRow("reconnecting, closed") << true << false;
        QTest::newRow("not reconnecting, reset") << false << true;
        QTest::newRow("not reconnecting, closed") << false << false;
    }
    void brokerRestarts()
    {
        QFETCH(bool, reconnect);
        QFETCH(bool, reset);
        ScopedWorkingDir dir;
        const QString log = dir.filePath(QStringLiteral("flight.log"));
        QVERIFY(StartLogRecording(log));
        RestartingBroker broker;
        broker.reply = kBefore;
        PtyLink link(m_naming);
        link.setRecorder(RecordPosition);
        link.setReconnect(reconnect);
        link.setReconnectPauses({20ms, 40ms});
        QSignalSpy serialOpened(&link, &BrokerLink::serialFaultChanged);
        QSignalSpy wait(&link, &BrokerLink::brokerWaitChanged);
        QSignalSpy lost(&link, &BrokerLink::connectionError);
        link.startPolling();
        link.connectToBroker(QStringLiteral("127.0.0.1"), broker.port());

        const QByteArray before = Undated(DecodeSentence(kBefore)) + "\r\n";
        QCOMPARE(Undated(m_pty.read(int(before.size()), 5000)), before);

        broker.stop(reset);
        if (reconnect) {
            QTRY_VERIFY(link.tries() >= 3); // tried, and refused, while the broker was away
            QVERIFY(Texts(wait).last().contains(QStringLiteral(" — reconnecting, try ")));
            QVERIFY(Texts(wait).first().startsWith(QStringLiteral("Broker lost at ")));
            QCOMPARE(lost.size(), 0);
        } else {
            QTRY_COMPARE(lost.size(), 1);
        }
        QVERIFY(broker.start());
        broker.reply = kAfter;

        if (reconnect) {
            const QByteArray after = Undated(DecodeSentence(kAfter)) + "\r\n";
            QCOMPARE(Undated(m_pty.read(int(after.size()), 5000)), after);
            QCOMPARE(broker.registrations(), 2);
            QCOMPARE(broker.connections().size(), 2);
            QCOMPARE(broker.connections().at(1).first(),
                     QByteArray("register Tavrin Version=1.01"));
            QCOMPARE(broker.mostHeldAtOnce(), 1);
            QCOMPARE(Texts(wait).last(), QString()); // the wait is over
            QVERIFY(link.isConnected());
            // Records from both connections, each whole.
            const QByteArray records = Undated(ReadWholeFile(log));
            QVERIFY(records.startsWith("\"" + Undated(DecodeSentence(kBefore)) + "\"\r\n"));
            QVERIFY(records.contains("\"" + Undated(DecodeSentence(kAfter)) + "\"\r\n"));
        } else {
            QTest::qWait(1500); // longer than any pause the link would take
            QCOMPARE(broker.connections().size(), 1);
            QCOMPARE(broker.registrations(), 1);
            QCOMPARE(wait.size(), 0);
        }
        // The port was opened once, when the first connection was made.
        QCOMPARE(serialOpened.size(), 1);
        QVERIFY(link.serial().isOpen());
    }

    // A reply cut short by the loss is dropped with its connection, never joined to the
    // first reply of the next one.
    void newConnectionStartsWithNothingPending()
    {
        RestartingBroker broker;
        PtyLink link(m_naming);
        link.setReconnect(true);
        link.setReconnectPauses({20ms});
        QSignalSpy status(&link, &BrokerLink::statusTextChanged);
        link.connectToBroker(QStringLiteral("127.0.0.1"), broker.port());
        QTRY_COMPARE(broker.registrations(), 1);
        broker.sendToLatest(kBefore.left(30));
        QTRY_COMPARE(link.pendingReplyBytes(), 30);
        broker.stop();
        QVERIFY(broker.start());
        QTRY_COMPARE(broker.registrations(), 2);
        QCOMPARE(link.pendingReplyBytes(), 0);
        broker.sendToLatest(kAfter + "\r\n");
        const QByteArray line = Undated(DecodeSentence(kAfter)) + "\r\n";
        QCOMPARE(Undated(m_pty.read(int(line.size()), 5000)), line);
        QCOMPARE(Texts(status), QStringList{QString::fromLatin1(DecodeSentence(kAfter) + "\r\n")});
    }

    // Nobody listens yet at the first attempt: the link says it waits, tries again with
    // growing pauses, and the feed starts once the broker is there.
    void firstAttemptBeforeTheBroker()
    {
        const quint16 port = ClosedLowPort();
        PtyLink link(m_naming);
        link.setReconnect(true);
        link.setReconnectPauses({1000ms, 30ms});
        QSignalSpy failed(&link, &BrokerLink::connectionFailed);
        QSignalSpy wait(&link, &BrokerLink::brokerWaitChanged);
        link.startPolling();
        link.connectToBroker(QStringLiteral("127.0.0.1"), qint16(port));
        QTRY_VERIFY(link.tries() >= 3);
        const QString waiting = QStringLiteral("Waiting for the broker at 127.0.0.1:%1 — next try "
                                               "in %2 s");
        QCOMPARE(Texts(wait).at(0), waiting.arg(port).arg(1));
        QCOMPARE(Texts(wait).at(1), waiting.arg(port).arg(1)); // 30 ms, rounded up
        QVERIFY(!link.serial().isOpen());

        RestartingBroker broker(port);
        broker.reply = kBefore;
        QCOMPARE(broker.port(), qint16(port));
        const QByteArray line = Undated(DecodeSentence(kBefore)) + "\r\n";
        QCOMPARE(Undated(m_pty.read(int(line.size()), 5000)), line);
        QCOMPARE(broker.registrations(), 1);
        QCOMPARE(failed.size(), 0);
        QCOMPARE(Texts(wait).last(), QString());
    }

    // The pauses grow along the list and then keep to its last.
    void pausesGrowThenRepeat()
    {
        const quint16 port = ClosedLowPort();
        BrokerLink link;
        link.setReconnect(true);
        // Seconds, as the user reads them, from the milliseconds the link waits.
        link.setReconnectPauses({1ms, 1001ms, 2001ms});
        QSignalSpy wait(&link, &BrokerLink::brokerWaitChanged);
        link.connectToBroker(QStringLiteral("127.0.0.1"), qint16(port));
        QTRY_COMPARE_WITH_TIMEOUT(wait.size(), 3, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(wait.size(), 4, 10000);
        QStringList seconds;
        for (const QString &text : Texts(wait))
            seconds << text.section(QLatin1Char(' '), -2, -2);
        QCOMPARE(seconds, (QStringList{"1", "2", "3", "3"}));
        link.closeConnection();
    }

    // A broker that takes the connection and then says nothing is lost after five polls
    // without a byte, and reconnected; without reconnecting it is kept, as ever.
    void silentBroker_data()
    {
        QTest::addColumn<bool>("reconnect");
        QTest::newRow("reconnecting") << true;
        QTest::newRow("not reconnecting") << false;
    }
    void silentBroker()
    {
        QFETCH(bool, reconnect);
        RestartingBroker broker; // never replies
        PtyLink link(m_naming);
        link.setReconnect(reconnect);
        link.setReconnectPauses({10ms});
        link.startPolling();
        link.connectToBroker(QStringLiteral("127.0.0.1"), broker.port());
        const QByteArray poll = "get hrs min lad lam las lod lom los gnd trk var alt gea";
        if (reconnect) {
            QTRY_VERIFY_WITH_TIMEOUT(broker.connections().size() == 2, 15000);
            const QList<QByteArray> first = broker.connections().at(0);
            QCOMPARE(first.size(), 1 + BrokerLink::kSilentPollsForLost);
            QCOMPARE(first.count(poll), BrokerLink::kSilentPollsForLost);
            QTRY_COMPARE(broker.registrations(), 2);
            QCOMPARE(broker.mostHeldAtOnce(), 1);
        } else {
            QTRY_VERIFY_WITH_TIMEOUT(broker.connections().value(0).count(poll) >= 7, 15000);
            QCOMPARE(broker.connections().size(), 1);
        }
    }

    // One byte now and then is enough: a broker that answers is never taken for lost.
    void answeringBrokerIsKept()
    {
        RestartingBroker broker;
        broker.reply = kBefore;
        PtyLink link(m_naming);
        link.setReconnect(true);
        link.setReconnectPauses({10ms});
        link.startPolling();
        link.connectToBroker(QStringLiteral("127.0.0.1"), broker.port());
        const QByteArray poll = "get hrs min lad lam las lod lom los gnd trk var alt gea";
        QTRY_VERIFY_WITH_TIMEOUT(broker.connections().value(0).count(poll) >= 7, 15000);
        QCOMPARE(broker.connections().size(), 1);
    }

    // Closing stops the tries at once, whether waiting or in the middle of an attempt.
    void closingStopsTheTries()
    {
        const quint16 port = ClosedLowPort();
        BrokerLink link;
        link.setReconnect(true);
        link.setReconnectPauses({300ms});
        link.connectToBroker(QStringLiteral("127.0.0.1"), qint16(port));
        QTRY_VERIFY(link.isWaitingToRetry());
        link.closeConnection();
        QVERIFY(!link.isWaitingToRetry());
        RestartingBroker broker(port);
        QTest::qWait(700);
        QCOMPARE(broker.connections().size(), 0);
    }

    // Hundreds of refused tries leave no socket, timer or object behind.
    void manyTriesLeaveNothingBehind()
    {
        const quint16 port = ClosedLowPort();
        PtyLink link(m_naming);
        link.setReconnect(true);
        link.setReconnectPauses({1ms});
        // Counted at the same point of each round: a try has just been given up.
        int fds = -1;
        qsizetype objects = -1;
        QList<std::pair<int, qsizetype>> later;
        connect(&link, &BrokerLink::brokerWaitChanged, this, [&] {
            if (link.tries() == 5) {
                fds = OpenFileDescriptors();
                objects = link.findChildren<QObject *>().size();
            } else if (link.tries() % 100 == 0) {
                later.append({OpenFileDescriptors(), link.findChildren<QObject *>().size()});
            }
        });
        link.connectToBroker(QStringLiteral("127.0.0.1"), qint16(port));
        QTRY_VERIFY_WITH_TIMEOUT(later.size() >= 4, 60000);
        link.closeConnection();
        QVERIFY(fds > 0);
        for (const auto &[laterFds, laterObjects] : later) {
            QCOMPARE(laterFds, fds);
            QCOMPARE(laterObjects, objects);
        }
    }

private:
    static QByteArray DecodeSentence(const QByteArray &reply);
};

QByteArray TestReconnect::DecodeSentence(const QByteArray &reply)
{
    return DecodeReply(reply).sentence;
}

QTEST_GUILESS_MAIN(TestReconnect)
#include "tst_reconnect.moc"
