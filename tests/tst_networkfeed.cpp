// The network output beside the serial line: the live feed and a playback send every
// position to both, in the same order; the serial line keeps its bare sentences unless
// standard NMEA is asked for there. The live feed's standard lines carry the position at
// full precision, with seconds, the UTC date and the geoid separation; a playback's carry
// each record's own moment.

#include "feed/BrokerLink.h"
#include "feed/GeoidModel.h"
#include "feed/NetworkOutput.h"
#include "feed/NmeaSentences.h"
#include "logs/LogPlayback.h"
#include "logs/RecordFiles.h"
#include "tests/LoggedMinutes.h"
#include "tests/TestSupport.h"

#include <QNetworkDatagram>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QTest>
#include <QUdpSocket>

#include <ctime>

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

// The geoid separation field at a place, empty without the model's grid.
QByteArray GeoidField(double latitude, double longitude)
{
    const std::optional<double> geoid = GeoidModel().separation(latitude, longitude);
    return geoid ? QByteArray::number(*geoid, 'f', 1) : QByteArray();
}

// A playback's standard lines for a record of LoggedMinutes: its position as logged (the
// minutes' two decimals kept), at `time`, with the geoid separation.
QByteArray PlayedLines(int record, const QByteArray &time, const QByteArray &date)
{
    const QByteArray latitude = "51" + QByteArray::number(10 + record / 100.0, 'f', 2);
    const QByteArray place = latitude + ",N,00427.34,W,";
    const QByteArray metres = QByteArray::number((3000 + record) * 0.3048, 'f', 1);
    const QByteArray geoid = GeoidField(51 + (10 + record / 100.0) / 60, -(4 + 27.34 / 60));
    return NmeaLine("$GPRMC," + time + ",A," + place + "245.0,123.4," + date + ",3.0,W") +
           NmeaLine("$GPGGA," + time + ',' + place + "1,08,1.0," + metres + ",M," + geoid + ",M,,");
}

// Half a minute into the sample reply's 09:05, UTC, on a computer in any time zone.
const QDateTime kComputerUtc(QDate(2024, 3, 5), QTime(9, 5, 30), Qt::UTC);

// The sample reply's standard lines when the computer's clock reads kComputerUtc: the
// seconds taken from it, less PositionClock::kLongestLag.
QByteArray SampleLiveLines(bool gga)
{
    const QByteArray lines =
        "$GPRMC,090528.90,A,5128.3712,N,00427.3456,W,245.0,123.4,050324,3.0,W*5F\r\n";
    if (!gga)
        return lines;
    const std::optional<double> geoid =
        GeoidModel().separation(51 + 28.37123 / 60, -(4 + 27.34560 / 60));
    const QByteArray sentence = "$GPGGA,090528.90,5128.3712,N,00427.3456,W,1,08,1.0,1066.8,M," +
                                (geoid ? QByteArray::number(*geoid, 'f', 1) : QByteArray()) +
                                ",M,,";
    return lines + NmeaLine(sentence);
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
        link.setComputerClock({[] { return qint64(0); }, [] { return kComputerUtc; }});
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
        const QByteArray lines = SampleLiveLines(gga);
        QVERIFY(!gga || !GeoidModel().isAvailable() || lines.contains(",M,53.6,M,"));
        const QByteArray serial = serialStandard ? lines : sentence + "\r\n";
        QCOMPARE(pty.read(int(serial.size() * 2)), serial.repeated(2));
        QTRY_COMPARE(reader.stream, lines.repeated(2));
        QTRY_COMPARE(reader.datagrams, lines.repeated(2));
    }

    // Reported with gpsd: every position of a minute had one time, and a computer in
    // Los Angeles gave the local date with the simulator's UTC time. Each position now
    // has its own seconds, and the date is UTC's, turning at the simulator's midnight.
    void liveFeedHasSecondsAndTheUtcDate()
    {
        const QByteArray zone = qgetenv("TZ");
        qputenv("TZ", "America/Los_Angeles");
        tzset();
        NetworkOutput output;
        NetworkReader reader(output, false, false);
        QTRY_COMPARE(output.clientCount(), 1);
        FakeBroker broker;
        BrokerLink link;
        qint64 now = 0;
        const QDateTime utcAtZero(QDate(2024, 3, 5), QTime(23, 59, 57, 500), Qt::UTC);
        link.setComputerClock({[&now] { return now; }, [&] { return utcAtZero.addMSecs(now); }});
        link.setSerialPort(1, [](int) { return QStringLiteral("/nonexistent/tty"); });
        link.setNetworkOutput(&output);
        link.connectToBroker(QStringLiteral("127.0.0.1"), broker.port());
        QTRY_VERIFY(broker.peer());
        QSignalSpy status(&link, &BrokerLink::statusTextChanged);
        // The simulator keeps UTC: 23:59 three times, then 00:00.
        const QList<QByteArray> hoursAndMinutes = {"hrs 23 min 59", "hrs 23 min 59",
                                                   "hrs 23 min 59", "hrs 0 min 0"};
        for (const QByteArray &time : hoursAndMinutes) {
            const int before = int(status.size());
            broker.send(QByteArray(kSampleReply).replace("hrs 9 min 5", time) + "\r\n");
            QTRY_VERIFY(status.size() > before);
            now += 1080;
        }
        const QList<QByteArray> expected = {"235956.40,A", "235957.48,A", "235958.56,A",
                                            "000000.00,A"};
        const QList<QByteArray> dates = {"050324", "050324", "050324", "060324"};
        QTRY_COMPARE(reader.stream.count('\n'), 4);
        const QList<QByteArray> lines = reader.stream.trimmed().split('\n');
        for (int i = 0; i < 4; ++i) {
            const QList<QByteArray> fields = lines[i].split(',');
            QCOMPARE(fields[1] + ',' + fields[2], expected[i]);
            QCOMPARE(fields[9], dates[i]);
        }
        if (zone.isNull())
            qunsetenv("TZ");
        else
            qputenv("TZ", zone);
        tzset();
    }

    // With the network on, a playback needs no serial port: a user without one plays a
    // log to a tablet.
    void playbackWithoutSerialPortGoesToNetwork()
    {
        ScopedWorkingDir dir;
        const QString log = dir.filePath(QStringLiteral("flight.log"));
        WriteWholeFile(log, LoggedMinutes({3}, QDateTime(QDate(2024, 3, 5), QTime(0, 0), Qt::UTC)));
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
        const QByteArray lines =
            PlayedLines(0, "000000.00", "050324") + PlayedLines(1, "000001.08", "050324");
        QTRY_COMPARE(reader.stream, lines);
        QTRY_COMPARE(reader.datagrams, lines);
        CloseAllFiles();
    }

    // Reported with gpsd: a log played to the network gave every record of a minute the
    // logged time, seconds 00. The standard lines now carry each record's own moment, as
    // the exports give it, whatever the speed; a bare serial line keeps the logged bytes.
    void playbackGivesEachRecordItsMoment_data()
    {
        QTest::addColumn<bool>("serialStandard");
        QTest::addColumn<int>("speed");
        QTest::addColumn<QList<int>>("played"); // the records sent, from 0
        QTest::newRow("bare serial line") << false << 1 << QList<int>{0, 1, 2, 3};
        QTest::newRow("standard NMEA on the serial line") << true << 1 << QList<int>{0, 1, 2, 3};
        QTest::newRow("two records a step") << false << 2 << QList<int>{1, 3};
    }
    void playbackGivesEachRecordItsMoment()
    {
        QFETCH(bool, serialStandard);
        QFETCH(int, speed);
        QFETCH(QList<int>, played);
        ScopedWorkingDir dir;
        const QString log = dir.filePath(QStringLiteral("flight.log"));
        // Three records before 23:59's end, two after the simulator's midnight.
        const QByteArray logged =
            LoggedMinutes({3, 2}, QDateTime(QDate(2024, 3, 5), QTime(23, 59), Qt::UTC));
        WriteWholeFile(log, logged);
        const QList<QByteArray> moments = {"235956.76", "235957.84", "235958.92", "000000.00"};
        const QList<QByteArray> dates = {"050324", "050324", "050324", "060324"};
        PtyPair pty;
        QVERIFY(pty.isValid());
        NetworkOutput output;
        NetworkReader reader(output, true, serialStandard);
        QTRY_COMPARE(output.clientCount(), 1);

        LogPlayer player;
        player.setPace(PlaybackPace{10ms, 10ms});
        player.setNetworkOutput(&output);
        const QString device = pty.devicePath();
        player.channel().setDeviceNaming([device](int) { return device; });
        QVERIFY2(player.open(log, 1), qPrintable(player.errorString()));
        player.play(qint16(speed));
        QTRY_VERIFY(!player.isActive());

        QByteArray lines;
        QByteArray bare;
        const QList<QByteArray> records = logged.split('\n');
        for (const int record : played) {
            lines += PlayedLines(record, moments[record], dates[record]);
            bare += records[2 * record].trimmed().chopped(1).sliced(1) + "\r\n";
        }
        QTRY_COMPARE(reader.stream, lines);
        QTRY_COMPARE(reader.datagrams, lines);
        const QByteArray serial = serialStandard ? lines : bare;
        QCOMPARE(pty.read(int(serial.size())), serial);
        CloseAllFiles();
    }
};

QTEST_GUILESS_MAIN(TestNetworkFeed)
#include "tst_networkfeed.moc"
