// Positions for tablet flight apps over real UDP sockets on loopback: XGPS and GDL 90 after
// each position of the live feed and of a playback, the heartbeat on its own clock, and
// finding ForeFlight from its announcements. Every datagram goes to 127.0.0.1.

#include "feed/BrokerLink.h"
#include "feed/Gdl90.h"
#include "feed/GeoidModel.h"
#include "feed/TabletOutput.h"
#include "logs/LogPlayback.h"
#include "tests/FlightLogFixture.h"
#include "tests/TestSupport.h"

#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>
#include <QUdpSocket>

using namespace std::chrono_literals;

namespace {

// A tablet app: every datagram that reaches its port on loopback.
class Receiver
{
public:
    // Binds to the given address on port 0, so the system picks a free port and several receivers
    // in one test never clash; the result of bind is not checked.
    explicit Receiver(const QHostAddress &address = QHostAddress(QHostAddress::LocalHost))
    {
        m_socket.bind(address, 0);
        // The socket is also the connection's context, so the handler goes with it; one readyRead
        // can stand for several datagrams, so the loop drains all of them.
        QObject::connect(&m_socket, &QUdpSocket::readyRead, &m_socket, [this] {
            while (m_socket.hasPendingDatagrams()) {
                // The buffer is sized to the pending datagram, so each one is read whole and kept
                // as one entry.
                QByteArray datagram(m_socket.pendingDatagramSize(), '\0');
                m_socket.readDatagram(datagram.data(), datagram.size());
                datagrams.append(datagram);
            }
        });
    }
    // The port the system chose; QUdpSocket reports 0 if the bind failed.
    int port() const { return m_socket.localPort(); }

    // Filled in arrival order and only while the event loop runs, which the QTRY_ macros do; tests
    // read and clear it directly.
    QList<QByteArray> datagrams;

private:
    QUdpSocket m_socket;
};

// The messages of a datagram's GDL 90 frames: flags and escapes taken off, the CRC checked
// bit by bit. Empty when any frame is damaged.
QList<QByteArray> Messages(const QByteArray &datagram)
{
    // Splitting at each 0x7E flag leaves empty parts between a closing and an opening flag and at
    // the ends; those are skipped, so "7E A 7E 7E B 7E" yields the frames A and B.
    QList<QByteArray> messages;
    for (const QByteArray &part : datagram.split(0x7E)) {
        if (part.isEmpty())
            continue;
        QByteArray inner;
        // Undoes escaping: 0x7D followed by b becomes b ^ 0x20, so 7D 5E gives 7E and 7D 5D gives
        // 7D; a 0x7D as the last byte is kept as it is.
        for (qsizetype i = 0; i < part.size(); ++i)
            inner.append(part[i] == 0x7D && i + 1 < part.size() ? char(part[++i] ^ 0x20) : part[i]);
        // A frame needs at least one message byte and two CRC bytes; anything shorter empties the
        // result for the whole datagram.
        if (inner.size() < 3)
            return {};
        // The last two bytes are the CRC, so the message is everything before them and keeps its
        // ID byte first.
        const QByteArray message = inner.first(inner.size() - 2);
        // Starting from 0, each message bit, most significant first, is shifted into the low end
        // of the register; whenever the bit shifted out of the top was 1, the register is XORed
        // with 0x1021.
        quint16 crc = 0;
        for (const char c : message) {
            for (int bit = 7; bit >= 0; --bit) {
                const bool top = crc & 0x8000;
                crc = quint16((crc << 1) | ((quint8(c) >> bit) & 1));
                if (top)
                    crc ^= 0x1021;
            }
        }
        // The CRC is stored low byte first, then high byte; a mismatch in either rejects every
        // frame of the datagram, not just this one.
        if (quint8(inner[inner.size() - 2]) != (crc & 0xFF) ||
            quint8(inner[inner.size() - 1]) != (crc >> 8))
            return {};
        messages.append(message);
    }
    return messages;
}

// The first byte of each message; never out of range, because Messages only returns messages of at
// least one byte.
QList<int> Ids(const QList<QByteArray> &messages)
{
    QList<int> ids;
    for (const QByteArray &m : messages)
        ids.append(quint8(m[0]));
    return ids;
}

// The messages of one ID among the datagrams, in order.
QList<QByteArray> MessagesWithId(const QList<QByteArray> &datagrams, char id)
{
    // A damaged datagram gives no messages, so it adds nothing here instead of failing the test at
    // this point.
    QList<QByteArray> found;
    for (const QByteArray &d : datagrams) {
        for (const QByteArray &m : Messages(d)) {
            if (m[0] == id)
                found.append(m);
        }
    }
    return found;
}

QList<QByteArray> Heartbeats(const QList<QByteArray> &datagrams)
{
    return MessagesWithId(datagrams, 0x00);
}

QList<QByteArray> Ownships(const QList<QByteArray> &datagrams)
{
    return MessagesWithId(datagrams, 0x0A);
}

quint16 ClimbField(const QByteArray &ownship)
{
    // A 12-bit field: the low nibble of byte 15 gives the top four bits and byte 16 the rest, so
    // 434 = 0x1B2 is stored as nibble 1 and byte B2, and 0x800 as nibble 8 and byte 00.
    return quint16((quint8(ownship[15]) & 0xF) << 8 | quint8(ownship[16]));
}

// A UDP port on which nothing is bound now.
quint16 FreeUdpPort()
{
    // The probe socket is destroyed on return, which frees the port so the caller can bind it.
    QUdpSocket probe;
    probe.bind(QHostAddress::AnyIPv4, 0);
    return probe.localPort();
}

// A fixed wall clock, so the heartbeat's time of day is known in advance; it has the same date and
// time as SomePosition.
const QDateTime kComputerUtc(QDate(2026, 12, 13), QTime(14, 51, 7), QTimeZone::utc());

Position SomePosition()
{
    // Only the fact that a position is sent matters to the tests that use this; its fields are
    // never checked against an encoding.
    Position p;
    p.date = QDate(2026, 12, 13);
    p.time = QTime(14, 51, 7);
    p.latitude = 51 * Position::kUnitsPerDegree + 2820000;
    p.longitude = -2768400;
    p.altitudeFeet = 3500;
    p.speedKnots = 150;
    p.trackDegrees = 270;
    return p;
}

} // namespace

class TestTabletOutput : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Both off by default: nothing is sent, no heartbeat runs.
    void offByDefault()
    {
        const TabletOutputSettings settings;
        QVERIFY(!settings.xgpsEnabled && !settings.gdl90Enabled);
        QCOMPARE(settings.xgpsPort, 49002);
        QCOMPARE(settings.gdl90Port, 4000);
        QCOMPARE(settings.xgpsHost, QStringLiteral("255.255.255.255"));
        // Applying the defaults must leave the output off, with no destinations and no fault.
        TabletOutput output;
        output.apply(settings);
        QVERIFY(!output.isOn());
        QCOMPARE(output.destinations(), QString());
        QCOMPARE(output.fault(), QString());
    }

    // The sample reply through the live feed: the serial line as ever, then one XGPS
    // datagram and one GDL 90 datagram per position.
    void liveFeed()
    {
        // The pseudo-terminal stands in for the serial port, so the serial side can be read back.
        PtyPair pty;
        QVERIFY(pty.isValid());
        Receiver xgps;
        Receiver gdl90;
        // The first clock is a millisecond count, held at 0 here; the second gives the fixed UTC
        // moment.
        TabletOutput output(nullptr, {[] { return qint64(0); }, [] { return kComputerUtc; }});
        output.setHeartbeatPeriod(1h); // the first heartbeat only
        TabletOutputSettings settings;
        settings.xgpsEnabled = true;
        settings.xgpsHost = QStringLiteral("127.0.0.1");
        settings.xgpsPort = xgps.port();
        settings.gdl90Enabled = true;
        settings.gdl90Host = QStringLiteral("127.0.0.1");
        settings.gdl90Port = gdl90.port();
        settings.callSign = QStringLiteral("N123AB");
        output.apply(settings);
        QCOMPARE(output.destinations(), QStringLiteral("XGPS to 127.0.0.1:%1, GDL 90 to "
                                                       "127.0.0.1:%2")
                                            .arg(xgps.port())
                                            .arg(gdl90.port()));

        // The broker's replies are the only source of positions in this test.
        FakeBroker broker;
        BrokerLink link;
        // The link gets the same fixed clocks, so its positions and the output's heartbeat agree
        // on the time.
        link.setComputerClock({[] { return qint64(0); }, [] { return kComputerUtc; }});
        const QString device = pty.devicePath();
        // Serial port 1 is mapped to the pseudo-terminal device.
        link.setSerialPort(1, [device](int) { return device; });
        link.addOutput(&output);
        // The second call is ignored; if it were not, two positions would produce four XGPS
        // datagrams, and the comparison below expects two.
        link.addOutput(&output); // once only
        link.connectToBroker(QStringLiteral("127.0.0.1"), broker.port());
        // Waits until the broker has a peer and the serial line is open before replying, so no
        // sentence is lost.
        QTRY_VERIFY(broker.peer() && link.serial().isOpen());
        // Two copies of the sample reply give two positions.
        broker.send(kSampleReply + "\r\n" + kSampleReply + "\r\n");
        const QByteArray serial = SampleSentence() + "\r\n";
        // Adding the tablet output leaves the serial line unchanged: one sample sentence per
        // reply.
        QCOMPARE(Undated(pty.read(int(serial.size() * 2))), serial.repeated(2));

        // 4 deg 27.34560' W, 51 deg 28.37123' N; 3500 ft; 245 kn = 126.04 m/s.
        const QByteArray text = "XGPSTavrin,-4.455760,51.472854,1066.8,123.4,126.0";
        // 245 kn × 0.514444 = 126.04 m/s, shown with one decimal; both positions are identical, so
        // both datagrams are too.
        QTRY_COMPARE(xgps.datagrams, QList<QByteArray>({text, text}));
        QTRY_COMPARE(Ownships(gdl90.datagrams).size(), 2);
        // With the geoid model available, each ownship datagram also carries a 0x0B message;
        // without it, the ownship goes alone.
        const bool geoid = GeoidModel().isAvailable();
        // Heartbeat datagrams begin with 0x00 and are skipped by the check below; only ownship
        // datagrams must have the exact ID list.
        for (const QByteArray &d : gdl90.datagrams) {
            const QList<int> ids = Ids(Messages(d));
            QVERIFY(!ids.isEmpty());
            if (ids.first() == 0x0A)
                QCOMPARE(ids, geoid ? QList<int>({0x0A, 0x0B}) : QList<int>({0x0A}));
        }
        const QByteArray ownship = Ownships(gdl90.datagrams).first();
        // The call sign sits at offset 19, padded with spaces to eight bytes.
        QCOMPARE(ownship.sliced(19, 8), QByteArray("N123AB  "));
        // 51.472854 deg * 2^23 / 180 = 2398808.8 -> 0x249A59.
        QCOMPARE(ownship.sliced(5, 3), QByteArray::fromHex("249A59"));
        QCOMPARE(ClimbField(ownship), quint16(0x800)); // the first position has no climb
    }

    // A playback sends the records' positions too; the climb is worked out from the
    // records' own moments (one poll period apart), however fast they are played.
    void playback()
    {
        PtyPair pty;
        QVERIFY(pty.isValid());
        QTemporaryDir dir;
        // The log lives in the temporary directory and is removed with it.
        const QString log = dir.filePath(QStringLiteral("climb.log"));
        // Logged in one minute, so 1.08 s apart, 500 ft higher each:
        // 27,778 ft/min = 434.03 units -> 434.
        WriteWholeFile(
            log, LogRecord("$GPRMC,120000,A,5128.20,N,00027.68,W,150,270,131226,1,W", "1000") +
                     LogRecord("$GPRMC,120000,A,5128.20,N,00027.70,W,150,270,131226,1,W", "1500") +
                     LogRecord("$GPRMC,120000,A,5128.20,N,00027.72,W,150,270,131226,1,W", "2000") +
                     LogRecord("$GPRMC,120000,A,5128.20,N,00027.74,W,150,270,131226,1,W", "2500"));
        Receiver xgps;
        Receiver gdl90;
        TabletOutput output;
        output.setHeartbeatPeriod(1h);
        TabletOutputSettings settings;
        settings.xgpsEnabled = true;
        settings.xgpsHost = QStringLiteral("127.0.0.1");
        settings.xgpsPort = xgps.port();
        settings.gdl90Enabled = true;
        settings.gdl90Host = QStringLiteral("127.0.0.1");
        settings.gdl90Port = gdl90.port();
        output.apply(settings);

        LogPlayer player;
        PlaybackPace pace;
        // Records are played every 10 ms, far faster than the 1.08 s they were logged apart; a
        // climb of 434 therefore shows that the records' own moments are used.
        pace.step = 10ms;
        pace.notice = 10ms;
        player.setPace(pace);
        const QString device = pty.devicePath();
        // The playback channel writes to the pseudo-terminal instead of a real device.
        player.channel().setDeviceNaming([device](int) { return device; });
        player.addOutput(&output);
        QVERIFY2(player.open(log, 1), qPrintable(player.errorString()));
        player.play(1);
        // Waits until the playback has finished before counting what was sent.
        QTRY_VERIFY(!player.isActive());

        // The longitudes and altitudes match the 1000, 1500 and 2000 ft records: 1000 ft = 304.8 m
        // and 27.68' = 0.461333°; 150 kn = 77.17 m/s, shown as 77.2.
        QCOMPARE(xgps.datagrams,
                 QList<QByteArray>({"XGPSTavrin,-0.461333,51.470000,304.8,270.0,77.2",
                                    "XGPSTavrin,-0.461667,51.470000,457.2,270.0,77.2",
                                    "XGPSTavrin,-0.462000,51.470000,609.6,270.0,77.2"}));
        QTRY_COMPARE(Ownships(gdl90.datagrams).size(), 3);
        const QList<QByteArray> ownships = Ownships(gdl90.datagrams);
        // Only the first ownship has no earlier position to climb from, so it carries 0x800.
        QCOMPARE(ClimbField(ownships.at(0)), quint16(0x800));
        QCOMPARE(ClimbField(ownships.at(1)), quint16(434));
        QCOMPARE(ClimbField(ownships.at(2)), quint16(434));
    }

    // The heartbeat runs on its own clock with no position at all, says "position valid"
    // after a position and clears it once the position is 3 s old; ForeFlight's ID comes
    // with the first heartbeat and every fifth.
    void heartbeat()
    {
        // The millisecond clock, moved by hand so the age of a position is exact.
        qint64 now = 0;
        Receiver gdl90;
        TabletOutput output(nullptr, {[&now] { return now; }, [] { return kComputerUtc; }});
        // A 5 ms period makes several heartbeats arrive within a QTRY wait.
        output.setHeartbeatPeriod(5ms);
        TabletOutputSettings settings;
        settings.gdl90Enabled = true;
        settings.gdl90Host = QStringLiteral("127.0.0.1");
        settings.gdl90Port = gdl90.port();
        output.apply(settings);

        // 14:51:07Z = 53,467 s = 0xD0DB; UAT initialized, UTC OK.
        const QByteArray silent = QByteArray::fromHex("00 01 01 DB D0 0000");
        // The only difference from silent is 0x80 in the first status byte, the position-valid
        // flag.
        const QByteArray valid = QByteArray::fromHex("00 81 01 DB D0 0000");
        // At least six are needed so that the sixth datagram, index 5, exists; with no position
        // sent, each datagram holds one heartbeat.
        QTRY_VERIFY(Heartbeats(gdl90.datagrams).size() >= 6);
        for (const QByteArray &h : Heartbeats(gdl90.datagrams))
            QCOMPARE(h, silent);
        const QList<QByteArray> first = Messages(gdl90.datagrams.first());
        QCOMPARE(Ids(first), QList<int>({0x00, 0x65}));
        QCOMPARE(first.at(1), Gdl90ForeFlightId());
        // The ForeFlight ID goes with heartbeats 0 and 5 only, as the checks on the first, second
        // and sixth datagrams show.
        QCOMPARE(Ids(Messages(gdl90.datagrams.at(1))), QList<int>{0x00});
        QCOMPARE(Ids(Messages(gdl90.datagrams.at(5))), QList<int>({0x00, 0x65}));

        // Heartbeats sent after this must report a valid position; the clear drops those collected
        // before.
        output.sendPrecisePosition(SomePosition());
        gdl90.datagrams.clear();
        QTRY_VERIFY(Heartbeats(gdl90.datagrams).contains(valid));
        // At 2999 ms old the position still counts, so no silent heartbeat may appear.
        now += 2999;
        gdl90.datagrams.clear();
        QTRY_VERIFY(Heartbeats(gdl90.datagrams).size() >= 2);
        QVERIFY(!Heartbeats(gdl90.datagrams).contains(silent));
        // At exactly 3000 ms the flag clears: 2999 keeps it and 3000 does not.
        now += 1;
        gdl90.datagrams.clear();
        QTRY_VERIFY(Heartbeats(gdl90.datagrams).size() >= 2);
        // Heartbeats sent before the clock moved can still be waiting in the socket after the
        // clear, so only the last one must be silent.
        QCOMPARE(Heartbeats(gdl90.datagrams).last(), silent);

        // Turned off, the heartbeat stops.
        settings.gdl90Enabled = false;
        // With GDL 90 off, nothing is left on.
        output.apply(settings);
        QVERIFY(!output.isOn());
    }

    // ForeFlight announces itself; GDL 90 goes to its address and the port it names, and
    // nowhere else, while it keeps announcing. Anything else on the discovery port changes
    // nothing.
    void findsForeFlight()
    {
        qint64 now = 0;
        // A port free at this moment, used for the announcements.
        const quint16 discovery = FreeUdpPort();
        Receiver app;
        // The configured host and port; it must receive nothing while an app is found.
        Receiver elsewhere;
        TabletOutput output(nullptr, {[&now] { return now; }, [] { return kComputerUtc; }});
        // Set before apply, so that apply listens on this port.
        output.setDiscoveryPort(discovery);
        output.setHeartbeatPeriod(5ms);
        TabletOutputSettings settings;
        settings.gdl90Enabled = true;
        settings.gdl90Host = QStringLiteral("127.0.0.1");
        settings.gdl90Port = elsewhere.port();
        settings.findForeFlight = true;
        output.apply(settings);
        QCOMPARE(output.fault(), QString());
        // Before any announcement, no address is named.
        QCOMPARE(output.destinations(), QStringLiteral("GDL 90 to ForeFlight (none found yet)"));

        QUdpSocket tablet;
        // Announcements come from loopback, so the found app's address is 127.0.0.1.
        QVERIFY(tablet.bind(QHostAddress::LocalHost, 0));
        auto announce = [&](const QByteArray &text) {
            tablet.writeDatagram(text, QHostAddress::LocalHost, discovery);
        };
        const QByteArray other = QByteArray::number(elsewhere.port());
        // Each of these must be ignored: not JSON, empty, another app, ports 80 and 70000, the
        // port as a string, no GDL90 object, an array, and a good announcement padded with 4000
        // spaces.
        const QList<QByteArray> junk = {
            "hello",
            "",
            "{\"App\":\"SomethingElse\",\"GDL90\":{\"port\":" + other + "}}",
            "{\"App\":\"ForeFlight\",\"GDL90\":{\"port\":80}}",
            "{\"App\":\"ForeFlight\",\"GDL90\":{\"port\":70000}}",
            "{\"App\":\"ForeFlight\",\"GDL90\":{\"port\":\"" + other + "\"}}",
            "{\"App\":\"ForeFlight\"}",
            "[\"ForeFlight\"]",
            "{\"App\":\"ForeFlight\",\"GDL90\":{\"port\":" + other + "}}" + QByteArray(4000, ' '),
        };
        for (const QByteArray &j : junk)
            announce(j);
        announce("{\"App\":\"ForeFlight\",\"GDL90\":{\"port\":" + QByteArray::number(app.port()) +
                 "}}");
        // Only the last, well-formed announcement is taken, with the app's own port.
        QTRY_COMPARE(output.foundApps().size(), 1);
        QCOMPARE(output.foundApps().first().port, app.port());
        QCOMPARE(output.destinations(),
                 QStringLiteral("GDL 90 to 127.0.0.1:%1 (ForeFlight found)").arg(app.port()));
        // The junk is sent again while the app is known, so the checks that follow also cover junk
        // arriving after a find.
        for (const QByteArray &j : junk)
            announce(j);
        // A second app, after the junk: once it is found the junk has been read.
        QUdpSocket second;
        // A different loopback address makes this a separate app; nothing listens on its port
        // 4000.
        QVERIFY(second.bind(QHostAddress(QStringLiteral("127.0.0.2")), 0));
        second.writeDatagram("{\"App\":\"ForeFlight\",\"GDL90\":{\"port\":4000}}",
                             QHostAddress::LocalHost, discovery);
        QTRY_COMPARE(output.foundApps().size(), 2);
        // Finding a second app leaves the first one where it was.
        QCOMPARE(output.foundApps().first().port, app.port());

        output.sendPrecisePosition(SomePosition());
        QTRY_COMPARE(Ownships(app.datagrams).size(), 1);
        // Heartbeats go to the found app too, not just positions.
        QTRY_VERIFY(Heartbeats(app.datagrams).size() >= 3);
        // A found app replaces the configured host and port; the configured destination gets
        // nothing.
        QCOMPARE(elsewhere.datagrams, QList<QByteArray>());

        // Silent for 15 s: forgotten, and nothing more is sent to it.
        now += TabletOutput::kAppSilenceMs;
        QTRY_COMPARE(output.foundApps().size(), 0);
        QCOMPARE(output.destinations(), QStringLiteral("GDL 90 to ForeFlight (none found yet)"));
        app.datagrams.clear();
        output.sendPrecisePosition(SomePosition());
        QCOMPARE(Ownships(app.datagrams).size(), 0);

        // At most eight apps.
        QList<std::shared_ptr<QUdpSocket>> tablets;
        for (int i = 1; i <= 10; ++i) {
            auto socket = std::make_shared<QUdpSocket>();
            QVERIFY(socket->bind(QHostAddress(QStringLiteral("127.0.1.%1").arg(i)), 0));
            socket->writeDatagram("{\"App\":\"ForeFlight\",\"GDL90\":{\"port\":4000}}",
                                  QHostAddress::LocalHost, discovery);
            tablets.append(socket);
        }
        // Only kMaxApps of the ten are kept.
        QTRY_COMPARE(output.foundApps().size(), TabletOutput::kMaxApps);
    }

    // A host given by name is looked up; one that cannot be found is told.
    void hostByName()
    {
        qint64 now = 0;
        Receiver xgps;
        TabletOutput output(nullptr, {[&now] { return now; }, [] { return kComputerUtc; }});
        TabletOutputSettings settings;
        settings.xgpsEnabled = true;
        // The .invalid domain is reserved and never resolves.
        settings.xgpsHost = QStringLiteral("tavrin-no-such-host.invalid");
        settings.xgpsPort = xgps.port();
        output.apply(settings);
        // The lookup runs in the background, so the fault appears only after a wait.
        QTRY_COMPARE(output.fault(), QStringLiteral("Host tavrin-no-such-host.invalid for the "
                                                    "tablet apps cannot be found"));
        settings.xgpsHost = QStringLiteral("localhost");
        // Applying a resolvable name clears the fault, and the destination shows the name, not the
        // address.
        output.apply(settings);
        QCOMPARE(output.destinations(), QStringLiteral("XGPS to localhost:%1").arg(xgps.port()));
        QCOMPARE(output.fault(), QString());
        // Positions before the answer are dropped; one soon gets through.
        QTRY_VERIFY((output.sendPrecisePosition(SomePosition()), !xgps.datagrams.isEmpty()));
        QVERIFY(xgps.datagrams.first().startsWith("XGPSTavrin,"));
    }

    // A discovery port in use is told, and GDL 90 goes on.
    void discoveryPortInUse()
    {
        QUdpSocket squatter;
        // Binds the port first so that the output cannot bind it.
        QVERIFY(squatter.bind(QHostAddress::AnyIPv4, 0));
        TabletOutput output;
        output.setDiscoveryPort(squatter.localPort());
        output.setHeartbeatPeriod(1h);
        TabletOutputSettings settings;
        settings.gdl90Enabled = true;
        settings.findForeFlight = true;
        output.apply(settings);
        QVERIFY2(
            output.fault().contains(QStringLiteral("UDP port %1 for finding ForeFlight is in use")
                                        .arg(squatter.localPort())),
            qPrintable(output.fault()));
        QVERIFY(output.isOn());
        // Turning off discovery and naming a host clears the fault.
        settings.findForeFlight = false;
        settings.gdl90Host = QStringLiteral("127.0.0.1");
        output.apply(settings);
        QCOMPARE(output.fault(), QString());
    }

    void settingsProblems_data()
    {
        QTest::addColumn<TabletOutputSettings>("settings");
        QTest::addColumn<QString>("problem");
        // Rows build on one another until s = {} resets them, so each row changes one thing from
        // the row before.
        TabletOutputSettings s;
        QTest::newRow("defaults") << s << QString();
        s.xgpsEnabled = true;
        s.xgpsPort = 0;
        QTest::newRow("XGPS port") << s << QStringLiteral("The XGPS port must be from 1 to 65535.");
        s.xgpsPort = 49002;
        // A host of only a space counts as missing.
        s.xgpsHost = QStringLiteral(" ");
        QTest::newRow("XGPS host") << s << QStringLiteral("XGPS needs a host to send to.");
        s = {};
        // XGPS is off here, yet the name is still checked; the call-sign rows below show the same
        // with both outputs off.
        s.xgpsName = QStringLiteral("a,b");
        QTest::newRow("name with a comma")
            << s
            << QStringLiteral("The simulator name for XGPS must be 1 to 16 characters "
                              "of plain text without a comma.");
        s = {};
        s.gdl90Enabled = true;
        // One past the largest UDP port.
        s.gdl90Port = 65536;
        QTest::newRow("GDL 90 port")
            << s << QStringLiteral("The GDL 90 port must be from 1 to 65535.");
        // With discovery on, the GDL 90 port is not checked, so 65536 passes.
        s.findForeFlight = true;
        QTest::newRow("found apps need no port") << s << QString();
        s = {};
        // The hyphen is neither a letter nor a digit.
        s.callSign = QStringLiteral("N-123");
        QTest::newRow("call sign")
            << s << QStringLiteral("The call sign must be 1 to 8 letters and digits.");
        // Nine characters, one over the limit.
        s.callSign = QStringLiteral("ABCDEFGHI");
        QTest::newRow("call sign too long")
            << s << QStringLiteral("The call sign must be 1 to 8 letters and digits.");
    }
    // The same message must come from the free check and from apply, which reports it through
    // fault().
    void settingsProblems()
    {
        QFETCH(TabletOutputSettings, settings);
        QFETCH(QString, problem);
        QCOMPARE(TabletOutputSettingsProblem(settings), problem);
        TabletOutput output;
        output.setHeartbeatPeriod(1h);
        // A free discovery port keeps rows with discovery on from reporting a port in use instead
        // of the expected problem.
        output.setDiscoveryPort(FreeUdpPort());
        output.apply(settings);
        QCOMPARE(output.fault(), problem);
    }
};

// A console application is enough; the sockets and timers still need its event loop.
QTEST_GUILESS_MAIN(TestTabletOutput)
#include "tst_tabletoutput.moc"
