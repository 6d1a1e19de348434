/*
 * Drives a link to a FakeBroker over local TCP and checks what reaches the broker, the status
 * text, the pseudo-terminal m_pty and the flight log. Most cases follow one order: build the
 * broker, then build the link from m_naming, set a recorder and spies, and call connectToBroker.
 * They then wait with QTRY until the broker has a peer and the serial side is open, and only after
 * that does the broker send. Replies go out as raw bytes, so the cases exercise the link's framing
 * (fragments, joined replies, blanks) as well as its decoding.
 */
#include "feed/BrokerLink.h"
#include "feed/ReplyDecoder.h"
#include "logs/LogRecording.h"
#include "logs/RecordFiles.h"
#include "state/Module1.h"
#include "tests/LinkTestSupport.h"
#include "tests/TestSupport.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

namespace {

// The sample reply with no line ending: cases append "\r\n" where a whole reply is meant, and
// leave it off or cut it short to make a fragment.
const QByteArray kReply = kSampleReply;

} // namespace

// Each private slot is one case. QtTest calls init before and cleanup after every case, so
// startCase and endCase bracket each one. m_naming and m_pty come from LinkTestCase.
class TestBrokerLink : public LinkTestCase
{
    Q_OBJECT

private Q_SLOTS:
    void init() { startCase(); }
    void cleanup() { endCase(); }

    void registersOnceThenPollsEvery1080ms()
    {
        FakeBroker broker;
        PtyLink link(m_naming);
        link.setRecorder(RecordPosition);
        // Read from the broker's own clock before polling starts, so that lineTimes, taken on the
        // same clock, give each poll's delay from this point.
        const qint64 started = broker.now();
        // Polling is started before the connection exists, yet the first line the broker gets must
        // still be the registration.
        link.startPolling();
        link.connectToBroker(QStringLiteral("127.0.0.1"), broker.port());
        // Four lines are the registration plus three polls, which is what the loop below reads.
        // Three polls take about 3 × 1080 = 3240 ms, well inside the 10 s limit.
        QTRY_VERIFY_WITH_TIMEOUT(broker.lines().size() >= 4, 10000);

        QCOMPARE(broker.lines().at(0), QByteArray("register Tavrin Version=1.01"));
        for (qsizetype i = 1; i < broker.lines().size(); ++i)
            QCOMPARE(broker.lines().at(i),
                     QByteArray("get hrs min lad lam las lod lom los gnd trk var alt gea"));
        // A precise timer is never early, so poll n cannot arrive before n periods have
        // passed; how late it may be is for the benchmarks to measure.
        for (int n = 1; n <= 3; ++n) {
            const qint64 at = broker.lineTimes().at(n) - started;
            // One millisecond of slack below n whole periods: for example, poll 3 passes at 3239
            // ms or later.
            QVERIFY2(at >= n * 1080 - 1,
                     qPrintable(QStringLiteral("poll %1 at %2 ms").arg(n).arg(at)));
        }
        QVERIFY(link.isConnected());
    }

    void dispatchesEachKindOfReply()
    {
        FakeBroker broker;
        PtyLink link(m_naming);
        link.setRecorder(RecordPosition);
        QSignalSpy status(&link, &BrokerLink::statusTextChanged);
        link.connectToBroker(QStringLiteral("127.0.0.1"), broker.port());
        QTRY_VERIFY(broker.peer() && link.serial().isOpen());

        // A line that is not a position reply becomes status text with its "\r\n" removed, and
        // nothing goes to the port.
        broker.send("Welcome to the Broker\r\n");
        QTRY_COMPARE(status.size(), 1);
        QCOMPARE(status.takeFirst().at(0).toString(), QStringLiteral("Welcome to the Broker"));

        // Blanks with no line ending go out just ahead of the reply. The final check of the case
        // shows they put nothing on the port.
        broker.send("     ");
        broker.send(kReply + "\r\n");
        QTRY_COMPARE(status.size(), 1);
        const QByteArray line = SampleSentence() + "\r\n";
        // The status text carries the same sentence as the port, line ending included.
        QCOMPARE(Undated(status.takeFirst().at(0).toString().toLatin1()), line);
        QCOMPARE(Undated(m_pty.read(int(line.size()))), line);
        // Gives any stray output 50 ms to arrive before the check that nothing is left.
        QTest::qWait(50);
        QCOMPARE(m_pty.readAvailable(), QByteArray()); // the banner and the blanks sent nothing
    }

    void serialLineRunsAt4800N81()
    {
        FakeBroker broker;
        PtyLink link(m_naming);
        link.connectToBroker(QStringLiteral("127.0.0.1"), broker.port());
        QTRY_VERIFY(broker.peer() && link.serial().isOpen());
        // The settings are read from the pseudo-terminal after the link has opened it.
        QCOMPARE(m_pty.lineSettings(), QStringLiteral("4800,N,8,1"));
    }

    // Each position is recorded first, then shown, then sent: a recording keeps every
    // sentence that went out, even when the program dies right after sending it.
    void recordsThenShowsThenSends()
    {
        FakeBroker broker;
        PtyLink link(m_naming);
        QStringList steps;
        // This recorder only notes its turn, so the order it is called in can be compared with the
        // two signals.
        link.setRecorder([&steps](const QByteArray &, const QByteArray &) {
            steps << QStringLiteral("record");
            return QString();
        });
        connect(&link, &BrokerLink::statusTextChanged, this,
                [&steps] { steps << QStringLiteral("show"); });
        connect(&link, &BrokerLink::sentenceSent, this,
                [&steps] { steps << QStringLiteral("send"); });
        link.connectToBroker(QStringLiteral("127.0.0.1"), broker.port());
        QTRY_VERIFY(broker.peer() && link.serial().isOpen());
        broker.send(kReply + "\r\n");
        // Waits for all three steps and then compares their order, not merely their count.
        QTRY_COMPARE(steps.size(), 3);
        QCOMPARE(steps, (QStringList{QStringLiteral("record"), QStringLiteral("show"),
                                     QStringLiteral("send")}));
    }

    void rejectedReplyReachesNeitherPortNorLog()
    {
        // The log lives in a scoped directory, so each case starts with no log.
        ScopedWorkingDir dir;
        QVERIFY(StartLogRecording(dir.filePath(QStringLiteral("flight.log"))));
        FakeBroker broker;
        PtyLink link(m_naming);
        link.setRecorder(RecordPosition);
        QSignalSpy status(&link, &BrokerLink::statusTextChanged);
        link.connectToBroker(QStringLiteral("127.0.0.1"), broker.port());
        QTRY_VERIFY(broker.peer() && link.serial().isOpen());

        QByteArray broken = kReply;
        // A '$' among the latitude digits turns a well-formed reply into one the decoder rejects.
        broken.replace("lam 2837123", "lam 28$7123");
        broker.send(broken + "\r\n");
        QTRY_COMPARE(status.size(), 1);
        // Only the prefix is checked; the reason that follows it is not part of this case.
        QVERIFY(status.at(0).at(0).toString().startsWith(QStringLiteral("Reply rejected")));
        QTest::qWait(50);
        QCOMPARE(m_pty.readAvailable(), QByteArray());
        // An empty log shows that a rejected reply leaves no record behind.
        QCOMPARE(ReadWholeFile(dir.filePath(QStringLiteral("flight.log"))), QByteArray());
    }

    void recordsEachPositionBeforeSendingIt()
    {
        ScopedWorkingDir dir;
        const QString log = dir.filePath(QStringLiteral("flight.log"));
        QVERIFY(StartLogRecording(log));
        FakeBroker broker;
        PtyLink link(m_naming);
        link.setRecorder(RecordPosition);
        link.connectToBroker(QStringLiteral("127.0.0.1"), broker.port());
        QTRY_VERIFY(broker.peer() && link.serial().isOpen());

        // Ten replies are sent back to back with no wait, so they may reach the link joined in any
        // grouping.
        for (int i = 0; i < 10; ++i)
            broker.send(kReply + "\r\n");
        const QByteArray line = SampleSentence() + "\r\n";
        // Reads exactly ten sentences' worth of bytes (10 × line.size()), and all ten must come in
        // order.
        QCOMPARE(Undated(m_pty.read(int(line.size()) * 10)), line.repeated(10));
        // Each record is two quoted lines, the sentence and then "3500", so ten replies make ten
        // such pairs.
        const QByteArray record = "\"" + SampleSentence() + "\"\r\n\"3500\"\r\n";
        QCOMPARE(Undated(ReadWholeFile(log)), record.repeated(10));
    }

    void joinsFragmentsAndSplitsJoinedReplies_data()
    {
        QTest::addColumn<QList<QByteArray>>("deliveries");
        QTest::addColumn<int>("sentences");
        QTest::newRow("one reply in three pieces")
            << QList<QByteArray>{kReply.left(20), kReply.mid(20, 30), kReply.mid(50) + "\r\n"} << 1;
        QTest::newRow("two replies in one delivery")
            << QList<QByteArray>{kReply + "\r\n" + kReply + "\r\n"} << 2;
        // A fragment with no line ending must yield no sentence at all.
        QTest::newRow("a fragment alone") << QList<QByteArray>{kReply.left(40)} << 0;
    }
    void joinsFragmentsAndSplitsJoinedReplies()
    {
        QFETCH(QList<QByteArray>, deliveries);
        QFETCH(int, sentences);
        FakeBroker broker;
        PtyLink link(m_naming);
        link.setRecorder(RecordPosition);
        link.connectToBroker(QStringLiteral("127.0.0.1"), broker.port());
        QTRY_VERIFY(broker.peer() && link.serial().isOpen());
        for (const QByteArray &delivery : deliveries) {
            broker.send(delivery);
            QTest::qWait(30); // let each piece arrive as its own delivery
        }
        const QByteArray line = SampleSentence() + "\r\n";
        // When no sentence is expected, a short 300 ms read must come back empty; otherwise the
        // read waits up to 5 s for the sentences.
        QCOMPARE(Undated(m_pty.read(int(line.size()) * sentences, sentences ? 5000 : 300)),
                 line.repeated(sentences));
    }

    // A fragment left over when the next poll goes out is rejected, never glued to the
    // reply that answers that poll.
    void fragmentBeforeAPollIsNotGluedToTheNextReply_data()
    {
        QTest::addColumn<QByteArray>("fragment");
        QTest::addColumn<QString>("rejected");
        // The expected reasons show the fragment was decoded on its own: "hrs 9" stops before
        // "min", and the middle piece lacks "hrs".
        QTest::newRow("front of a reply") << QByteArray("hrs 9") << "missing \"min\"";
        QTest::newRow("middle of a reply")
            << QByteArray("lad 51 lam 2837123 las n") << "missing \"hrs\"";
    }
    void fragmentBeforeAPollIsNotGluedToTheNextReply()
    {
        QFETCH(QByteArray, fragment);
        QFETCH(QString, rejected);
        FakeBroker broker;
        PtyLink link(m_naming);
        QSignalSpy status(&link, &BrokerLink::statusTextChanged);
        link.startPolling();
        link.connectToBroker(QStringLiteral("127.0.0.1"), broker.port());
        // Waits for the registration and the first poll, so the fragment goes out between two
        // polls.
        QTRY_VERIFY_WITH_TIMEOUT(broker.lines().size() >= 2, 5000); // registered, polled
        broker.send(fragment);
        // The fragment is still pending when this next poll goes out, which is the moment the link
        // must drop it.
        QTRY_VERIFY_WITH_TIMEOUT(broker.lines().size() >= 3, 5000); // the next poll
        // A different hour marks the answering reply, so a sentence glued to the fragment's text
        // could not match.
        const QByteArray other = QByteArray(kReply).replace("hrs 9 ", "hrs 10 ");
        broker.send(other);

        const QByteArray line = DecodeReply(other).sentence + "\r\n";
        QCOMPARE(m_pty.read(int(line.size()), 5000), line);
        // Nothing may follow within 300 ms, so the fragment produced no sentence of its own.
        QCOMPARE(m_pty.read(1, 300), QByteArray());
        QStringList texts;
        for (const QList<QVariant> &arguments : status)
            texts.append(arguments.at(0).toString());
        QVERIFY2(texts.contains(QStringLiteral("Reply rejected: ") + rejected),
                 qPrintable(texts.join(QLatin1Char('|'))));
    }

    void refusedConnectionFails()
    {
        // A local port with no listener, so the connection attempt is refused.
        const quint16 closedPort = ClosedLowPort();
        PtyLink link(m_naming);
        link.setRecorder(RecordPosition);
        QSignalSpy failed(&link, &BrokerLink::connectionFailed);
        link.connectToBroker(QStringLiteral("127.0.0.1"), qint16(closedPort));
        QTRY_COMPARE(failed.size(), 1);
        // The code the link reports for the refusal. The serial side was never opened, because the
        // connection failed first.
        QCOMPARE(failed.at(0).at(0).toInt(), 10061);
        QVERIFY(!link.serial().isOpen());
    }

    void lostConnectionKeepsPollingAndSerialOpen()
    {
        FakeBroker broker;
        PtyLink link(m_naming);
        link.setRecorder(RecordPosition);
        link.startPolling();
        QSignalSpy lost(&link, &BrokerLink::connectionError);
        link.connectToBroker(QStringLiteral("127.0.0.1"), broker.port());
        QTRY_VERIFY(broker.peer() && link.serial().isOpen());
        // Drops the broker's side of the connection at once, with no orderly close.
        broker.peer()->abort();
        QTRY_COMPARE(lost.size(), 1);
        // The same number the client window shows in its "CONNECTION LOST" text.
        QCOMPARE(lost.at(0).at(0).toInt(), 10054);
        QVERIFY(link.serial().isOpen());
    }

    void serialPortThatCannotOpenIsReportedAndFeedGoesOn()
    {
        // Replaced before the link is built, so the link is given a serial path that cannot be
        // opened.
        m_naming = [](int) { return QStringLiteral("/nonexistent/com1"); };
        FakeBroker broker;
        PtyLink link(m_naming);
        link.setRecorder(RecordPosition);
        QSignalSpy fault(&link, &BrokerLink::serialFaultChanged);
        QSignalSpy status(&link, &BrokerLink::statusTextChanged);
        link.connectToBroker(QStringLiteral("127.0.0.1"), broker.port());
        QTRY_COMPARE(fault.size(), 1);
        QVERIFY(fault.at(0).at(0).toString().contains(QStringLiteral("could not be opened")));
        // Even with no port open, the reply is still decoded and its sentence shown as status
        // text.
        broker.send(kReply + "\r\n");
        QTRY_COMPARE(status.size(), 1);
        QCOMPARE(Undated(status.at(0).at(0).toString().toLatin1()), SampleSentence() + "\r\n");
    }
};

QTEST_GUILESS_MAIN(TestBrokerLink)
#include "tst_brokerlink.moc"
