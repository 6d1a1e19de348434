// The network output beside the serial line: the live feed and a playback send every
// position to both, in the same order; the serial line keeps its bare sentences unless
// standard NMEA is asked for there.

#include "feed/BrokerLink.h"
#include "feed/NetworkOutput.h"
#include "feed/NmeaSentences.h"
#include "logs/LogPlayback.h"
#include "logs/RecordFiles.h"
#include "tests/TestSupport.h"

#include <QNetworkDatagram>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QTest>
#include <QUdpSocket>

using namespace std::chrono_literals;

namespace {

// A navigation program on the network: one TCP client and one UDP listener.
struct NetworkReader
{
    NetworkReader(NetworkOutput &output, bool gga, bool serialStandard)
    {
        udp.bind(QHostAddress::LocalHost, 0);
        QObject::connect(&udp, &QUdpSocket::readyRead, [this] {
            while (udp.hasPendingDatagrams())
                datagrams += udp.receiveDatagram().data();
        });
        NetworkOutputSettings settings;
        settings.tcpEnabled = true;
        settings.tcpPort = FreeTcpPort();
        settings.udpEnabled = true;
        settings.udpHost = QStringLiteral("127.0.0.1");
        settings.udpPort = udp.localPort();
        settings.ggaEnabled = gga;
        settings.serialStandard = serialStandard;
        output.apply(settings);
        QObject::connect(&tcp, &QTcpSocket::readyRead, [this] { stream += tcp.readAll(); });
        tcp.connectToHost(QHostAddress::LocalHost, quint16(settings.tcpPort));
    }

    QTcpSocket tcp;
    QUdpSocket udp;
    QByteArray stream;
    QByteArray datagrams;
};

QByteArray StandardLines(const QByteArray &sentence, const QByteArray &altitude, bool gga)
{
    QByteArray lines = NmeaLine(sentence);
    if (gga)
        lines += NmeaLine(*GgaSentence(sentence, altitude));
    return lines;
}

} // namespace

class TestNetworkFeed : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void liveFeed_data()
    {
        QTest::addColumn<bool>("gga");
        QTest::addColumn<bool>("serialStandard");
        QTest::newRow("defaults") << true << false;
        QTest::newRow("no GGA") << false << false;
        QTest::newRow("standard NMEA on the serial line") << true << true;
    }
    void liveFeed()
    {
        QFETCH(bool, gga);
        QFETCH(bool, serialStandard);
        PtyPair pty;
        QVERIFY(pty.isValid());
        NetworkOutput output;
        NetworkReader reader(output, gga, serialStandard);
        QTRY_COMPARE(output.clientCount(), 1);

        FakeBroker broker;
        BrokerLink link;
        const QString device = pty.devicePath();
        link.setSerialPort(1, [device](int) { return device; });
        link.setNetworkOutput(&output);
        link.connectToBroker(QStringLiteral("127.0.0.1"), broker.port());
        QTRY_VERIFY(broker.peer() && link.serial().isOpen());
        QSignalSpy status(&link, &BrokerLink::statusTextChanged);
        broker.send(kSampleReply + "\r\n" + kSampleReply + "\r\n");
        QTRY_COMPARE(status.size(), 2);

        const QByteArray sentence = status.at(0).at(0).toString().toLatin1().chopped(2);
        QCOMPARE(Undated(sentence), SampleSentence());
        const QByteArray lines = StandardLines(sentence, "3500", gga);
        const QByteArray serial = serialStandard ? lines : sentence + "\r\n";
        QCOMPARE(pty.read(int(serial.size() * 2)), serial.repeated(2));
        QTRY_COMPARE(reader.stream, lines.repeated(2));
        QTRY_COMPARE(reader.datagrams, lines.repeated(2));
    }

    // With the network on, a playback needs no serial port: a user without one plays a
    // log to a tablet.
    void playbackWithoutSerialPortGoesToNetwork()
    {
        ScopedWorkingDir dir;
        const QByteArray s1 = "$GPRMC,000001,A,5128.37,N,00427.34,W,245,123.4,050324,003,W";
        const QByteArray s2 = "$GPRMC,000002,A,5128.37,N,00427.34,W,245,123.4,050324,003,W";
        const QString log = dir.filePath(QStringLiteral("flight.log"));
        WriteWholeFile(log, "\"" + s1 + "\"\r\n\"1000\"\r\n\"" + s2 + "\"\r\n\"1100\"\r\n\"" + s2 +
                                "\"\r\n\"1200\"\r\n");
        NetworkOutput output;
        NetworkReader reader(output, true, false);
        QTRY_COMPARE(output.clientCount(), 1);

        LogPlayer player;
        player.setPace(PlaybackPace{10ms, 10ms});
        player.setNetworkOutput(&output);
        player.channel().setDeviceNaming([](int) { return QStringLiteral("/nonexistent/tty"); });
        QSignalSpy finished(&player, &LogPlayer::finished);
        QVERIFY2(player.open(log, 1), qPrintable(player.errorString()));
        QVERIFY(player.serialProblem().contains(QStringLiteral("cannot be opened")));
        player.play(1);
        QTRY_COMPARE(finished.size(), 1);
        QCOMPARE(finished.at(0).at(0).value<LogPlayer::Outcome>(), LogPlayer::Outcome::Done);
        const QByteArray lines = StandardLines(s1, "1000", true) + StandardLines(s2, "1100", true);
        QTRY_COMPARE(reader.stream, lines);
        QTRY_COMPARE(reader.datagrams, lines);
        CloseAllFiles();
    }
};

QTEST_GUILESS_MAIN(TestNetworkFeed)
#include "tst_networkfeed.moc"
