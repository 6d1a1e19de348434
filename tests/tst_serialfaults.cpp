// The serial device goes away under the program, while it is connected to a broker and
// while it plays a log: the user is told once, nothing spins, nothing crashes, and the
// windows stay usable for a new connection or playback. Port 1 is the "com1" link in the
// working directory, pointing at a pseudo-terminal.

#include "feed/BrokerLink.h"
#include "logs/LogPlayback.h"
#include "logs/RecordFiles.h"
#include "state/Module1.h"
#include "tests/TestSupport.h"
#include "tests/WindowTestSupport.h"
#include "ui/FrmClient.h"
#include "ui/FrmSetup.h"
#include "ui/PlatformServices.h"
#include "ui/WindowRegistry.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <sys/resource.h>

#include <memory>

using namespace std::chrono_literals;

namespace {

// Reply text the fake broker sends, ended by CR LF.
const QByteArray kReply = kSampleReply + "\r\n";

// The line the client is expected to write to the serial port for each reply; what is read back
// goes through Undated before it is compared.
QByteArray expectedLine()
{
    return SampleSentence() + "\r\n";
}

// Sentence for one log record, with the number padded to six digits: record 7 gives
// "$GPRMC,000007,A,...".
QString playedSentence(int record)
{
    return QStringLiteral("$GPRMC,%1,A,5128.37,N,00427.34,W,245,123.4,050324,003,W")
        .arg(record, 6, 10, QLatin1Char('0'));
}

// Log of `records` records numbered from 1, each two quoted lines (the sentence, then its number);
// 2 records give "\"$GPRMC,000001,...\"\r\n\"1\"\r\n\"$GPRMC,000002,...\"\r\n\"2\"\r\n".
QByteArray logOf(int records)
{
    QByteArray bytes;
    for (int i = 1; i <= records; ++i)
        bytes +=
            "\"" + playedSentence(i).toLatin1() + "\"\r\n\"" + QByteArray::number(i) + "\"\r\n";
    return bytes;
}

// User plus system processor time of this process in seconds; seconds and microseconds are summed
// apart, so 1 s 600000 us user with 0 s 700000 us system gives 1 + 1.3 = 2.3.
double cpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Processor time spent while the event loop runs for two seconds, as a share of them.
double busyShareOverTwoSeconds()
{
    const double before = cpuSeconds();
    QElapsedTimer wall;
    wall.start();
    QEventLoop loop;
    QTimer::singleShot(2000, &loop, &QEventLoop::quit);
    loop.exec();
    // Divides by the measured wall time, not a fixed 2 s, because the loop can end late; 0.3 s of
    // processor time over 2.0 s gives 0.15, under both the 0.5 and 0.2 limits used below.
    return (cpuSeconds() - before) / (double(wall.elapsed()) / 1000.0);
}

// Points port 1 at a fresh pseudo-terminal through the "com1" link.
std::unique_ptr<PtyPair> plugIn()
{
    auto pty = std::make_unique<PtyPair>();
    // QFile::link does not replace an existing name, so an old link has to be removed first. A
    // null result, when the pair is unusable or the link cannot be made, is checked with QVERIFY
    // by every caller.
    QFile::remove(QStringLiteral("com1"));
    if (!pty->isValid() || !QFile::link(pty->devicePath(), QStringLiteral("com1")))
        return nullptr;
    return pty;
}

int nonEmpty(const QSignalSpy &spy)
{
    int count = 0;
    // Emissions whose first argument is empty text are not counted, so the "told once" checks
    // count only notices that say something.
    for (const QList<QVariant> &arguments : spy)
        count += arguments.at(0).toString().isEmpty() ? 0 : 1;
    return count;
}

} // namespace

class TestSerialFaults : public WindowTestCase
{
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        startCase();
        // Only the link names the port: without it there is no port 1, whatever serial
        // ports this machine has.
        Platform().serialDevice = [](int port) {
            // Port n always resolves to "comn" in the current directory, whether or not that file
            // exists.
            return QDir::current().absoluteFilePath(QStringLiteral("com%1").arg(port));
        };
        m_log = m_dir->filePath(QStringLiteral("flight1.log"));
        // Every log file dialog answers with flight1.log in the case's directory and shows
        // nothing.
        Platform().chooseLogFile = [this](QWidget *, const QString &) {
            return std::optional<QString>(m_log);
        };
    }
    void cleanup() { endCase(); }

    void deviceLostWhileConnected_data()
    {
        // The rows differ only in whether com1 is also deleted, and both must report the same
        // fault.
        QTest::addColumn<bool>("removeLink");
        QTest::newRow("far end closed") << false;
        QTest::newRow("far end closed, link removed") << true;
    }
    void deviceLostWhileConnected()
    {
        QFETCH(bool, removeLink);
        std::unique_ptr<PtyPair> pty = plugIn();
        QVERIFY(pty);
        FakeBroker broker;
        Module1::BrokerHost = QStringLiteral("127.0.0.1");
        Module1::BrokerPort = broker.port();
        QPointer<FrmClient> client = ShowClientWindow();
        QTRY_VERIFY(broker.peer() && client->link().serial().isOpen());
        // The spy is made after the port is open, so it counts only what follows the loss.
        QSignalSpy faults(&client->link(), &BrokerLink::serialFaultChanged);
        const ClientControls &c = client->controls();
        // One reply passes broker, client and port before the device goes, showing the whole path
        // works.
        broker.send(kReply);
        QCOMPARE(Undated(pty->read(int(expectedLine().size()))), expectedLine());

        if (removeLink)
            QFile::remove(QStringLiteral("com1"));
        pty->closeMaster();
        // Replies keep coming and keep asking for the port.
        QTimer replies;
        // A reply every 100 ms keeps asking the client to write to the dead port; the busy share
        // and the single fault below show these writes neither loop hard nor report again.
        connect(&replies, &QTimer::timeout, &broker, [&broker] { broker.send(kReply); });
        replies.start(100);

        QTRY_VERIFY(c.lblWarning->isVisible());
        QVERIFY2(c.lblWarning->text().startsWith(QStringLiteral("Serial port 1 failed (the "
                                                                "device went away)")),
                 qPrintable(c.lblWarning->text()));
        const double busy = busyShareOverTwoSeconds();
        QVERIFY2(busy < 0.5, qPrintable(QStringLiteral("busy %1 of the time").arg(busy)));
        // About twenty replies arrive in the two seconds, yet exactly one notice with text was
        // emitted.
        QCOMPARE(nonEmpty(faults), 1);
        QVERIFY(c.lblWarning->isVisible());
        QVERIFY(client->isVisible());
        QCOMPARE(Undated(c.Text1->text().toLatin1()), expectedLine()); // the feed goes on
        // No message box here: the warning label alone tells the user.
        QVERIFY(m_messages.isEmpty());
        replies.stop();

        // Plugged in again, a new connection feeds the port as before.
        c.Command1->click();
        // Command1 closes the client window; the QPointer goes null once the window is deleted.
        QTRY_VERIFY(!client);
        pty = plugIn();
        QVERIFY(pty);
        // The old peer is kept so that the wait below ends only on a new broker connection.
        const QTcpSocket *lastPeer = broker.peer();
        client = ShowClientWindow();
        QTRY_VERIFY(client->link().serial().isOpen() && broker.peer() != lastPeer);
        broker.send(kReply);
        QCOMPARE(Undated(pty->read(int(expectedLine().size()))), expectedLine());
        QVERIFY(!client->controls().lblWarning->isVisible());
    }

    // Removing the link alone leaves the open device working; the next connection finds
    // no port, says so once, and still shows the feed.
    void linkRemovedWhileConnected()
    {
        std::unique_ptr<PtyPair> pty = plugIn();
        QVERIFY(pty);
        FakeBroker broker;
        Module1::BrokerHost = QStringLiteral("127.0.0.1");
        Module1::BrokerPort = broker.port();
        QPointer<FrmClient> client = ShowClientWindow();
        QTRY_VERIFY(broker.peer() && client->link().serial().isOpen());
        // Removing the name leaves the descriptor already open in use: the reply still reaches the
        // terminal and no warning shows.
        QFile::remove(QStringLiteral("com1"));
        broker.send(kReply);
        QCOMPARE(Undated(pty->read(int(expectedLine().size()))), expectedLine());
        QVERIFY(!client->controls().lblWarning->isVisible());

        client->controls().Command1->click();
        QTRY_VERIFY(!client);
        const QTcpSocket *lastPeer = broker.peer();
        client = ShowClientWindow();
        // The spy is attached to the new window's link before its open attempt fails, so the
        // single notice is counted.
        QSignalSpy faults(&client->link(), &BrokerLink::serialFaultChanged);
        QTRY_VERIFY(client->controls().lblWarning->isVisible());
        QVERIFY2(
            client->controls().lblWarning->text().contains(QStringLiteral("could not be opened")),
            qPrintable(client->controls().lblWarning->text()));
        // The broker connection is made even though the port could not be opened.
        QTRY_VERIFY(client->link().isConnected() && broker.peer() != lastPeer);
        broker.send(kReply);
        QTRY_COMPARE(Undated(client->controls().Text1->text().toLatin1()), expectedLine());
        const double busy = busyShareOverTwoSeconds();
        QVERIFY2(busy < 0.5, qPrintable(QStringLiteral("busy %1 of the time").arg(busy)));
        QCOMPARE(nonEmpty(faults), 1);
        // Nothing reached the old terminal, as the new window never had it open.
        QCOMPARE(pty->readAvailable(), QByteArray());
    }

    void deviceLostWhilePlaying_data()
    {
        QTest::addColumn<bool>("removeLink");
        QTest::newRow("far end closed") << false;
        QTest::newRow("far end closed, link removed") << true;
    }
    void deviceLostWhilePlaying()
    {
        QFETCH(bool, removeLink);
        Platform().playbackPace.step = 50ms;
        Platform().playbackPace.notice = 50ms;
        // One hundred records at the 50 ms pace keep playback running when the device is closed.
        WriteWholeFile(m_log, logOf(100));
        std::unique_ptr<PtyPair> pty = plugIn();
        QVERIFY(pty);
        QPointer<FrmSetup> setup = ShowSetupWindow();
        const SetupControls &c = setup->controls();
        auto *player = setup->findChild<LogPlayer *>();
        QSignalSpy finished(player, &LogPlayer::finished);
        c.PlayLog->trigger();
        const QByteArray first = playedSentence(1).toLatin1() + "\r\n";
        // The log's quoted sentence goes out bare with CR LF, and its number line is not sent; the
        // read at the end of the case shows sentences 1 and 2 back to back.
        QCOMPARE(pty->read(int(first.size())), first);

        if (removeLink)
            QFile::remove(QStringLiteral("com1"));
        pty->closeMaster();
        QTRY_COMPARE(c.Label7->text(),
                     QStringLiteral("Cannot play flight1.log: serial port 1 failed"));
        const double busy = busyShareOverTwoSeconds();
        QVERIFY2(busy < 0.5, qPrintable(QStringLiteral("busy %1 of the time").arg(busy)));
        // One finished signal for the failed run, with the player stopped and the setup controls
        // enabled again.
        QCOMPARE(finished.size(), 1);
        QVERIFY(!player->isActive());
        QVERIFY(setup->isVisible());
        QVERIFY(c.cmdConnect->isEnabled() && c.speed->isEnabled());
        // No file is left open after the failed playback.
        QCOMPARE(Files().openCount(), 0);
        // Told once, in a box besides the status line.
        QCOMPARE(m_messages.size(), 1);
        QVERIFY2(m_messages.at(0).contains(QStringLiteral("serial port 1 failed")),
                 qPrintable(m_messages.at(0)));
        // The failure leaves the log's contents as they were.
        QCOMPARE(ReadWholeFile(m_log), logOf(100));

        // Plugged in again, a new playback runs to its end.
        WriteWholeFile(m_log, logOf(3));
        pty = plugIn();
        QVERIFY(pty);
        c.PlayLog->trigger();
        const QByteArray both =
            playedSentence(1).toLatin1() + "\r\n" + playedSentence(2).toLatin1() + "\r\n";
        QCOMPARE(pty->read(int(both.size())), both);
        QTRY_COMPARE(finished.size(), 2);
        // The second run finishes with Outcome::Done.
        QCOMPARE(finished.at(1).at(0).value<LogPlayer::Outcome>(), LogPlayer::Outcome::Done);
    }

    // A virtual cable that goes away (socat ends) hangs up the line instead of failing
    // reads: the channel must close and say so once, not poll the dead line forever.
    void hungUpLineIsClosedOnce()
    {
        const QString socat = QStandardPaths::findExecutable(QStringLiteral("socat"));
        if (socat.isEmpty())
            QSKIP("needs socat");
        QTemporaryDir dir;
        const QString near = dir.filePath(QStringLiteral("com1"));
        QProcess cable;
        // socat joins two pseudo-terminals reached through the "com1" and "far" links; ending it
        // hangs up the line the channel holds.
        cable.start(socat,
                    {QStringLiteral("pty,raw,echo=0,link=") + near,
                     QStringLiteral("pty,raw,echo=0,link=") + dir.filePath(QStringLiteral("far"))});
        // socat makes the links after it starts, so the case waits for both.
        QTRY_VERIFY(QFileInfo::exists(near) &&
                    QFileInfo::exists(dir.filePath(QStringLiteral("far"))));

        SerialChannel channel;
        channel.setDeviceNaming([near](int) { return near; });
        QSignalSpy failed(&channel, &SerialChannel::failed);
        channel.selectPort(1);
        channel.applySettings(kNmeaLineSettings);
        QVERIFY2(channel.open(), qPrintable(channel.errorString()));

        cable.terminate();
        QVERIFY(cable.waitForFinished());
        // Exactly one failed signal, and the channel is closed.
        QTRY_COMPARE(failed.size(), 1);
        QVERIFY(!channel.isOpen());
        // A stricter limit than elsewhere, as no broker or window traffic runs here.
        QVERIFY(busyShareOverTwoSeconds() < 0.2);
        // Still one after two more seconds: the dead line is not reported again.
        QCOMPARE(failed.size(), 1);
    }

private:
    // Path the chooseLogFile hook hands out, set in init to a file in the case's directory.
    QString m_log;
};

QTEST_MAIN(TestSerialFaults)
#include "tst_serialfaults.moc"
