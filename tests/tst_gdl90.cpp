// The tablet apps' wire formats: GDL 90 frames and messages, the XGPS datagram, and the
// position a playback's sentence is read back into. The frames are taken apart by a decoder
// of the test's own (flags, escapes, a bit-by-bit CRC, fields); the expected numbers are
// worked out by hand in the rows' comments.

#include "feed/Gdl90.h"
#include "feed/SentencePosition.h"
#include "feed/XgpsText.h"

#include <QTest>

namespace {

// --- the test's own GDL 90 reader ---

// The CRC as a shift register, one bit at a time: each message bit enters at the bottom, and
// 0x1021 is XORed in whenever a 1 falls out of the top.
quint16 BitwiseCrc(QByteArrayView bytes)
{
    quint16 crc = 0;
    for (const char c : bytes) {
        for (int bit = 7; bit >= 0; --bit) {
            const bool top = crc & 0x8000;
            crc = quint16((crc << 1) | ((quint8(c) >> bit) & 1));
            if (top)
                crc ^= 0x1021;
        }
    }
    return crc;
}

// The messages (ID and payload) of a datagram's frames, each checked: flags at both ends,
// escapes undone, the CRC (low byte first) right. An empty list and a failure when not.
QList<QByteArray> ReadFrames(const QByteArray &datagram)
{
    QList<QByteArray> messages;
    qsizetype at = 0;
    while (at < datagram.size()) {
        if (datagram[at] != 0x7E)
            return {};
        const qsizetype end = datagram.indexOf(char(0x7E), at + 1);
        if (end < 0)
            return {};
        QByteArray inner;
        for (qsizetype i = at + 1; i < end; ++i) {
            if (datagram[i] == 0x7D) {
                if (++i == end)
                    return {};
                inner.append(char(datagram[i] ^ 0x20));
            } else {
                inner.append(datagram[i]);
            }
        }
        if (inner.size() < 3)
            return {};
        const QByteArray message = inner.first(inner.size() - 2);
        const quint16 crc =
            quint16(quint8(inner[inner.size() - 2]) | quint8(inner[inner.size() - 1]) << 8);
        if (crc != BitwiseCrc(message))
            return {};
        messages.append(message);
        at = end + 1;
    }
    return messages;
}

quint32 Bits(const QByteArray &m, int byte, int count)
{
    quint32 value = 0;
    for (int i = 0; i < count; ++i)
        value = value << 8 | quint8(m[byte + i]);
    return value;
}

struct Ownship
{
    quint32 addressType, address, latitude, longitude, altitude, misc, nic, nacp, speed, climb,
        track, emitter, priority;
    QByteArray callSign;
};

std::optional<Ownship> ReadOwnship(const QByteArray &m)
{
    if (m.size() != 28 || m[0] != 0x0A)
        return std::nullopt;
    Ownship o;
    o.addressType = quint8(m[1]) & 0xF;
    o.address = Bits(m, 2, 3);
    o.latitude = Bits(m, 5, 3);
    o.longitude = Bits(m, 8, 3);
    o.altitude = Bits(m, 11, 2) >> 4;
    o.misc = Bits(m, 11, 2) & 0xF;
    o.nic = quint8(m[13]) >> 4;
    o.nacp = quint8(m[13]) & 0xF;
    o.speed = Bits(m, 14, 3) >> 12;
    o.climb = Bits(m, 14, 3) & 0xFFF;
    o.track = quint8(m[17]);
    o.emitter = quint8(m[18]);
    o.callSign = m.sliced(19, 8);
    o.priority = quint8(m[27]);
    return o;
}

// --- positions ---

constexpr qint64 kDegree = Position::kUnitsPerDegree;

Position At(qint64 latitude, qint64 longitude, std::optional<double> feet,
            std::optional<double> knots, double track)
{
    Position p;
    p.date = QDate(2026, 12, 13);
    p.time = QTime(14, 51, 7);
    p.latitude = latitude;
    p.longitude = longitude;
    p.altitudeFeet = feet;
    p.speedKnots = knots;
    p.trackDegrees = track;
    return p;
}

} // namespace

class TestGdl90 : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The FAA document's heartbeat: its CRC bytes, its frame, and the test's reader agree.
    void documentHeartbeat()
    {
        const QByteArray message = QByteArray::fromHex("00 81 41 DB D0 08 02");
        const QByteArray frame = QByteArray::fromHex("7E 00 81 41 DB D0 08 02 B3 8B 7E");
        QCOMPARE(Gdl90Crc(message), quint16(0x8BB3));
        QCOMPARE(BitwiseCrc(message), quint16(0x8BB3));
        QCOMPARE(Gdl90Frame(message), frame);
        QCOMPARE(ReadFrames(frame), QList<QByteArray>{message});
    }

    // The CRC agrees with the bit-by-bit one for every first byte and then some.
    void crcOfManyMessages()
    {
        QByteArray message;
        for (int i = 0; i < 300; ++i) {
            message.append(char(i * 37 + 11));
            QCOMPARE(Gdl90Crc(message), BitwiseCrc(message));
            QCOMPARE(Gdl90Crc(QByteArray(1, char(i))), BitwiseCrc(QByteArray(1, char(i))));
        }
    }

    void escaping_data()
    {
        QTest::addColumn<QByteArray>("message");
        QTest::addColumn<QByteArray>("frame");
        // CRC of 7E 7D: computed before escaping, so its own bytes are escaped as well when
        // they are 0x7E or 0x7D.
        QTest::newRow("flag and escape in the payload")
            << QByteArray::fromHex("0A 7E 7D 20") << QByteArray();
        QTest::newRow("nothing to escape") << QByteArray::fromHex("0B 01 02") << QByteArray();
        // lat 0, lon 177°52.44873'E = 0x7E7D00 steps, 0 ft, standing still, no climb.
        QTest::newRow("ownship with 7E 7D in its longitude")
            << QByteArray::fromHex("0A 01 F0A7B1 000000 7E7D00 02 81 BB 00 08 00 00 01"
                                   "54 41 56 52 49 4E 20 20 00")
            << QByteArray::fromHex("7E 0A 01 F0 A7 B1 00 00 00 7D 5E 7D 5D 00 02 81 BB 00 08 00"
                                   "00 01 54 41 56 52 49 4E 20 20 00 BA B5 7E");
    }
    void escaping()
    {
        QFETCH(QByteArray, message);
        QFETCH(QByteArray, frame);
        const QByteArray sent = Gdl90Frame(message);
        if (!frame.isEmpty())
            QCOMPARE(sent, frame);
        QCOMPARE(sent.count(char(0x7E)), 2); // the flags alone
        QCOMPARE(ReadFrames(sent), QList<QByteArray>{message});
        // Two frames in one datagram come apart again.
        QCOMPARE(ReadFrames(sent + sent), (QList<QByteArray>{message, message}));
    }

    // The escaping row's message is what the encoder makes of that position.
    void ownshipBytes()
    {
        const Position p = At(0, 177 * kDegree + 5244873, 0, 0, 0);
        QCOMPARE(Gdl90OwnshipReport(p, std::nullopt, "TAVRIN"),
                 QByteArray::fromHex("0A 01 F0A7B1 000000 7E7D00 02 81 BB 00 08 00 00 01"
                                     "54 41 56 52 49 4E 20 20 00"));
    }

    void ownshipFields_data()
    {
        QTest::addColumn<Position>("position");
        QTest::addColumn<std::optional<double>>("climb");
        QTest::addColumn<QList<quint32>>("fields"); // lat, lon, alt, misc, speed, climb, track
        const std::optional<double> none;
        // Latitude steps are degrees * 2^23 / 180, 46603.38 to the degree.
        // 51.47 deg -> 2398675.8 -> 2398676 = 0x2499D4; -0.4614 -> -21502.8 -> -21503 =
        // 0xFFAC01; 3500 ft -> 4500 / 25 = 180; airborne (8) + true track (1); 500 ft/min
        // / 64 = 7.8 -> 8; 270 deg * 256 / 360 = 192.
        QTest::newRow("north west, climbing")
            << At(51 * kDegree + 2820000, -2768400, 3500, 150, 270) << std::optional(500.0)
            << QList<quint32>{0x2499D4, 0xFFAC01, 180, 0x9, 150, 8, 192};
        // -33.946 deg -> -1581998.3 -> -1581998 = 0xE7DC52; 151.177 deg -> 7045358.8 ->
        // 7045359 = 0x6B80EF; -1200 ft is below the field: 0; standing still: on the
        // ground; -800 / 64 = -12.5 -> -13 = 0xFF3 (halves away from zero).
        QTest::newRow("south east, below the field, descending")
            << At(-(33 * kDegree + 5676000), 151 * kDegree + 1062000, -1200, 0, 0)
            << std::optional(-800.0) << QList<quint32>{0xE7DC52, 0x6B80EF, 0, 0x1, 0, 0xFF3, 0};
        // +180 deg is 2^23 steps, one past the field: sent as -180 = 0x800000. 101,400 ft
        // -> 4096, clamped to 0xFFE; 4094 kn is 0xFFE; more than 32,576 ft/min is 0x1FE;
        // 359.9 deg -> 255.9 -> 256, which is 0.
        QTest::newRow("+180, above the field, fast, climbing hard")
            << At(0, 180 * kDegree, 101400, 4094, 359.9) << std::optional(40000.0)
            << QList<quint32>{0, 0x800000, 0xFFE, 0x9, 0xFFE, 0x1FE, 0};
        // Unknown altitude 0xFFF, unknown speed 0xFFF (and on the ground); less than
        // -32,576 ft/min is 0xE02; 180 deg -> 128.
        QTest::newRow("-180, nothing known, diving")
            << At(-90 * kDegree, -180 * kDegree, none, none, 180) << std::optional(-40000.0)
            << QList<quint32>{0xC00000, 0x800000, 0xFFF, 0x1, 0xFFF, 0xE02, 128};
        // The field's ends exactly: 101,350 ft -> 4094; 4093.4 kn -> 4093; 32,576 ft/min
        // -> 509 = 0x1FD; half a track step (0.703125 deg) rounds up to 1; 90 deg N is
        // 2^22 = 0x400000.
        QTest::newRow("at the ends of the fields")
            << At(90 * kDegree, 0, 101350, 4093.4, 0.703125) << std::optional(32576.0)
            << QList<quint32>{0x400000, 0, 0xFFE, 0x9, 0xFFD, 0x1FD, 1};
        // -1000 ft -> 0; 40 kn is not yet airborne; -32,576 -> -509 = 0xE03; no climb known
        // is 0x800; 12.5 ft -> 40.5 -> 41.
        QTest::newRow("lower ends") << At(0, 0, -1000, 40, 0) << std::optional(-32576.0)
                                    << QList<quint32>{0, 0, 0, 0x1, 40, 0xE03, 0};
        QTest::newRow("no climb known, half a step of altitude")
            << At(0, 0, 12.5, 40.5, 0) << none << QList<quint32>{0, 0, 41, 0x9, 41, 0x800, 0};
        // Just past the climb limits.
        QTest::newRow("just past +32,576") << At(0, 0, 0, 0, 0) << std::optional(32577.0)
                                           << QList<quint32>{0, 0, 40, 0x1, 0, 0x1FE, 0};
        QTest::newRow("just past -32,576") << At(0, 0, 0, 0, 0) << std::optional(-32577.0)
                                           << QList<quint32>{0, 0, 40, 0x1, 0, 0xE02, 0};
    }
    void ownshipFields()
    {
        QFETCH(Position, position);
        QFETCH(std::optional<double>, climb);
        QFETCH(QList<quint32>, fields);
        const QList<QByteArray> messages =
            ReadFrames(Gdl90Frame(Gdl90OwnshipReport(position, climb, "TAVRIN")));
        QCOMPARE(messages.size(), 1);
        const std::optional<Ownship> o = ReadOwnship(messages.first());
        QVERIFY(o);
        QCOMPARE((QList<quint32>{o->latitude, o->longitude, o->altitude, o->misc, o->speed,
                                 o->climb, o->track}),
                 fields);
        QCOMPARE(o->addressType, 1u);
        QCOMPARE(o->address, 0xF0A7B1u);
        QCOMPARE(o->nic, 11u);
        QCOMPARE(o->nacp, 11u);
        QCOMPARE(o->emitter, 1u);
        QCOMPARE(o->callSign, QByteArray("TAVRIN  "));
        QCOMPARE(o->priority, 0u);
    }

    void callSign_data()
    {
        QTest::addColumn<QByteArray>("given");
        QTest::addColumn<QByteArray>("field");
        QTest::newRow("short") << QByteArray("N12") << QByteArray("N12     ");
        QTest::newRow("lower case") << QByteArray("gabcd") << QByteArray("GABCD   ");
        QTest::newRow("eight") << QByteArray("ABCDEFGH") << QByteArray("ABCDEFGH");
        QTest::newRow("too long") << QByteArray("ABCDEFGHIJ") << QByteArray("ABCDEFGH");
        QTest::newRow("not letters") << QByteArray("D-E,IX~") << QByteArray("DEIX    ");
    }
    void callSign()
    {
        QFETCH(QByteArray, given);
        QFETCH(QByteArray, field);
        const std::optional<Ownship> o =
            ReadOwnship(Gdl90OwnshipReport(At(0, 0, 0, 0, 0), std::nullopt, given));
        QVERIFY(o);
        QCOMPARE(o->callSign, field);
    }

    void geometricAltitude_data()
    {
        QTest::addColumn<Position>("position");
        QTest::addColumn<QByteArray>("message");
        Position p = At(0, 0, 1000, 0, 0);
        // 1000 ft + 47 m (154.2 ft) = 1154.2 ft -> 230.8 -> 231 = 0x00E7.
        p.geoidSeparationMetres = 47;
        QTest::newRow("geoid above the ellipsoid") << p << QByteArray::fromHex("0B 00E7 7FFF");
        // -100 ft - 30 m (98.4 ft) = -198.4 ft -> -39.7 -> -40 = 0xFFD8.
        p.altitudeFeet = -100;
        p.geoidSeparationMetres = -30;
        QTest::newRow("below the ellipsoid") << p << QByteArray::fromHex("0B FFD8 7FFF");
        // 200,000 ft is past 32,767 steps: clamped.
        p.altitudeFeet = 200000;
        QTest::newRow("clamped") << p << QByteArray::fromHex("0B 7FFF 7FFF");
    }
    void geometricAltitude()
    {
        QFETCH(Position, position);
        QFETCH(QByteArray, message);
        const std::optional<double> feet = EllipsoidFeet(position);
        QVERIFY(feet);
        QCOMPARE(ReadFrames(Gdl90Frame(Gdl90GeometricAltitude(*feet))), QList<QByteArray>{message});
    }

    // Without the geoid, or without an altitude, there is no height above the ellipsoid.
    void noMadeUpEllipsoidHeight()
    {
        Position p = At(0, 0, 1000, 0, 0);
        QVERIFY(!EllipsoidFeet(p));
        p.geoidSeparationMetres = 10;
        p.altitudeFeet.reset();
        QVERIFY(!EllipsoidFeet(p));
    }

    void heartbeat_data()
    {
        QTest::addColumn<bool>("valid");
        QTest::addColumn<int>("seconds");
        QTest::addColumn<QByteArray>("message");
        // 14:51:07Z = 53,467 s = 0xD0DB, low byte first; bit 16 clear.
        QTest::newRow("position valid")
            << true << 53467 << QByteArray::fromHex("00 81 01 DB D0 0000");
        QTest::newRow("no position")
            << false << 53467 << QByteArray::fromHex("00 01 01 DB D0 0000");
        // 23:59:59Z = 86,399 s = 0x1517F: bit 16 goes in status byte 2's top bit.
        QTest::newRow("past 65,535 s")
            << true << 86399 << QByteArray::fromHex("00 81 81 7F 51 0000");
        QTest::newRow("midnight") << false << 0 << QByteArray::fromHex("00 01 01 00 00 0000");
    }
    void heartbeat()
    {
        QFETCH(bool, valid);
        QFETCH(int, seconds);
        QFETCH(QByteArray, message);
        QCOMPARE(ReadFrames(Gdl90Frame(Gdl90Heartbeat(valid, seconds))),
                 QList<QByteArray>{message});
    }

    void foreFlightId()
    {
        const QByteArray expected = QByteArray::fromHex("65 00 01 FFFFFFFFFFFFFFFF") +
                                    QByteArray("Tavrin\0\0", 8) + "Tavrin FlightSim" +
                                    QByteArray(4, '\0');
        QCOMPARE(expected.size(), 39);
        QCOMPARE(ReadFrames(Gdl90Frame(Gdl90ForeFlightId())), QList<QByteArray>{expected});
    }

    void xgps_data()
    {
        QTest::addColumn<Position>("position");
        QTest::addColumn<QByteArray>("datagram");
        // 3500 ft = 1066.8 m; 150 kn = 77.17 m/s.
        QTest::newRow("north west")
            << At(51 * kDegree + 2820000, -2768400, 3500, 150, 270)
            << QByteArray("XGPSTavrin,-0.461400,51.470000,1066.8,270.0,77.2");
        QTest::newRow("south east")
            << At(-(33 * kDegree + 5676000), 151 * kDegree + 1062000, -10, 0.5, 12.34)
            << QByteArray("XGPSTavrin,151.177000,-33.946000,-3.0,12.3,0.3");
        // A track that rounds to 360.0 is 0.0; a few centimetres west of Greenwich is 0.
        QTest::newRow("track 360, minus zero")
            << At(0, -1, 0, 0, 359.96) << QByteArray("XGPSTavrin,0.000000,0.000000,0.0,0.0,0.0");
        QTest::newRow("nothing known") << At(0, 0, std::nullopt, std::nullopt, 0)
                                       << QByteArray("XGPSTavrin,0.000000,0.000000,,0.0,");
    }
    void xgps()
    {
        QFETCH(Position, position);
        QFETCH(QByteArray, datagram);
        QCOMPARE(XgpsDatagram(position, "Tavrin"), datagram);
        QCOMPARE(datagram.count(','), 5);
    }

    void xgpsName()
    {
        QVERIFY(IsXgpsName("Tavrin"));
        QVERIFY(IsXgpsName("My Sim 2"));
        QVERIFY(!IsXgpsName(""));
        QVERIFY(!IsXgpsName("a,b"));
        QVERIFY(!IsXgpsName("tab\there"));
    }

    void sentencePosition()
    {
        const std::optional<Position> p = PositionFromSentence(
            "$GPRMC,145107,A,5128.20,N,00027.68,W,150,270.0,131226,1.5,W", "3500");
        QVERIFY(p);
        QCOMPARE(p->date, QDate(2026, 12, 13));
        QCOMPARE(p->time, QTime(14, 51, 7));
        QCOMPARE(p->latitude, 51 * kDegree + 2820000);
        QCOMPARE(p->longitude, -2768000);
        QCOMPARE(p->speedKnots, std::optional(150.0));
        QCOMPARE(p->trackDegrees, 270.0);
        QCOMPARE(p->variationDegrees, std::optional(-1.5));
        QCOMPARE(p->altitudeFeet, std::optional(3500.0));
        QVERIFY(!p->geoidSeparationMetres);

        const std::optional<Position> south =
            PositionFromSentence("$GPRMC,000000,A,3356.76,S,15110.62,E,0,0,010100,,", "x");
        QVERIFY(south);
        QCOMPARE(south->latitude, -(33 * kDegree + 5676000));
        QCOMPARE(south->longitude, 151 * kDegree + 1062000);
        QCOMPARE(south->date, QDate(2000, 1, 1));
        QVERIFY(!south->altitudeFeet);

        QVERIFY(!PositionFromSentence("$GPRMC,145107,V,5128.20,N,00027.68,W,150,270,131226,,", ""));
        QVERIFY(!PositionFromSentence("$GPRMC,145107,A,5128.20,X,00027.68,W,150,270,131226,,", ""));
        QVERIFY(!PositionFromSentence("$GPRMC,1451,A,5128.20,N,00027.68,W,150,270,131226,,", ""));
        QVERIFY(!PositionFromSentence("$GPRMC,145107,A,5160.00,N,00027.68,W,150,270,131226,,", ""));
        QVERIFY(!PositionFromSentence("junk", ""));
    }
};

QTEST_GUILESS_MAIN(TestGdl90)
#include "tst_gdl90.moc"
