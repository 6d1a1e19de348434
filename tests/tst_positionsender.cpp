// The one step that sends a position: the serial line first, in the form the settings ask
// for, then every output registered, through a real pseudo-terminal.

#include "feed/NmeaSentences.h"
#include "feed/PositionSender.h"
#include "feed/SerialChannel.h"
#include "tests/TestSupport.h"

#include <QObject>
#include <QTest>

#include <functional>

namespace {

// The same position as tst_networkoutput's first, and its lines.
const QByteArray kRmc = "$GPRMC,090500,A,5128.37,N,00427.34,W,245,123.4,050324,003,W";
const QByteArray kRmcLine = kRmc + "*72\r\n";
const QByteArray kGgaLine = "$GPGGA,090500,5128.37,N,00427.34,W,1,08,1.0,1066.8,M,,M,,*7E\r\n";

// The same reply as the live feed has it at full precision, a little into its minute.
Position LivePosition()
{
    Position p;
    p.date = QDate(2024, 3, 5);
    p.time = QTime(9, 5, 7, 250);
    p.latitude = 51 * Position::kUnitsPerDegree + 2837123;
    p.longitude = -(4 * Position::kUnitsPerDegree + 2734560);
    p.speedKnots = 245;
    p.trackDegrees = 123.4;
    p.variationDegrees = -3;
    p.altitudeFeet = 3500;
    p.geoidSeparationMetres = 47.04;
    return p;
}
const QByteArray kLiveRmcLine =
    "$GPRMC,090507.25,A,5128.3712,N,00427.3456,W,245.0,123.4,050324,3.0,W*5C\r\n";
const QByteArray kLiveGgaLine =
    "$GPGGA,090507.25,5128.3712,N,00427.3456,W,1,08,1.0,1066.8,M,47.0,M,,*4D\r\n";

// Opens serial port 1 on the pty at the NMEA line settings.
bool openOn(const PtyPair &pty, SerialChannel &channel)
{
    const QString device = pty.devicePath();
    channel.setDeviceNaming([device](int) { return device; });
    channel.selectPort(1);
    channel.applySettings(kNmeaLineSettings);
    return channel.open();
}

// An output that notes what it was handed and runs `seen` at that moment.
class NotingOutput : public PositionOutput
{
public:
    void sendPosition(QByteArrayView rmcSentence, QByteArrayView altitude) override
    {
        positions.append(rmcSentence.toByteArray() + ' ' + altitude.toByteArray());
        if (seen)
            seen();
    }
    void sendPrecisePosition(const Position &position) override
    {
        positions.append("precise " + RmcSentence(position));
        if (seen)
            seen();
    }

    bool isOn() const override { return true; }

    QList<QByteArray> positions;
    std::function<void()> seen;
};

// The same, as a QObject that may be destroyed while registered.
class NotingObject : public QObject, public NotingOutput
{
};

} // namespace

class TestPositionSender : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void serialLineBytes_data()
    {
        QTest::addColumn<bool>("standard");
        QTest::addColumn<bool>("gga");
        QTest::addColumn<QByteArray>("altitude");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("bare sentence, as always")
            << false << true << QByteArray("3500") << kRmc + "\r\n";
        QTest::newRow("standard with GGA")
            << true << true << QByteArray("3500") << kRmcLine + kGgaLine;
        QTest::newRow("standard without GGA") << true << false << QByteArray("3500") << kRmcLine;
        QTest::newRow("standard, altitude not a number")
            << true << true << QByteArray("n/a")
            << kRmcLine + "$GPGGA,090500,5128.37,N,00427.34,W,1,08,1.0,,M,,M,,*69\r\n";
    }
    void serialLineBytes()
    {
        QFETCH(bool, standard);
        QFETCH(bool, gga);
        QFETCH(QByteArray, altitude);
        QFETCH(QByteArray, bytes);
        NetworkOutputSettings settings;
        settings.serialStandard = standard;
        settings.ggaEnabled = gga;
        QCOMPARE(SerialLineBytes(kRmc, altitude, SerialLineFormOf(settings)), bytes);
    }

    // The live feed: the serial line keeps its bare sentence in the bare form; standard
    // lines are built from the position at full precision, and a reply whose numbers
    // made no position gives none.
    void liveFeedSerialLineBytes_data()
    {
        QTest::addColumn<bool>("standard");
        QTest::addColumn<bool>("gga");
        QTest::addColumn<bool>("withPosition");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("bare sentence, as always") << false << true << true << kRmc + "\r\n";
        QTest::newRow("bare sentence without a position")
            << false << true << false << kRmc + "\r\n";
        QTest::newRow("standard with GGA") << true << true << true << kLiveRmcLine + kLiveGgaLine;
        QTest::newRow("standard without GGA") << true << false << true << kLiveRmcLine;
        QTest::newRow("standard without a position") << true << true << false << QByteArray();
    }
    void liveFeedSerialLineBytes()
    {
        QFETCH(bool, standard);
        QFETCH(bool, gga);
        QFETCH(bool, withPosition);
        QFETCH(QByteArray, bytes);
        const std::optional<Position> position =
            withPosition ? std::optional(LivePosition()) : std::nullopt;
        QCOMPARE(SerialLineBytes(kRmc, position, SerialLineForm{standard, gga}), bytes);
    }

    // A live position: the serial line first, then every output gets it at full precision;
    // without a position the outputs get nothing.
    void liveFeedPositions()
    {
        PtyPair pty;
        QVERIFY(pty.isValid());
        SerialChannel channel;
        QVERIFY2(openOn(pty, channel), qPrintable(channel.errorString()));
        PositionSender sender(channel);
        sender.setSerialForm([] { return SerialLineForm{true, true}; });
        NotingOutput output;
        QByteArray line;
        qint64 handedToSerial = -1;
        output.seen = [&] {
            line += pty.readAvailable();
            handedToSerial = line.size() + channel.queuedBytes();
        };
        sender.addOutput(&output);

        const QByteArray lines = kLiveRmcLine + kLiveGgaLine;
        QVERIFY(sender.send(kRmc, LivePosition()));
        QCOMPARE(handedToSerial, qint64(lines.size()));
        QCOMPARE(output.positions, QList<QByteArray>{"precise " + RmcSentence(LivePosition())});
        QVERIFY(!sender.send(kRmc, std::nullopt));
        QCOMPARE(output.positions.size(), 1);
        line += pty.read(int(lines.size() - line.size()));
        QCOMPARE(line, lines);
    }

    // The serial line has the position before any output is handed it; every output gets
    // every position, in the order they were added; the form is asked for each position.
    void serialFirstThenEveryOutput()
    {
        PtyPair pty;
        QVERIFY(pty.isValid());
        SerialChannel channel;
        QVERIFY2(openOn(pty, channel), qPrintable(channel.errorString()));

        PositionSender sender(channel);
        SerialLineForm form;
        sender.setSerialForm([&form] { return form; });
        NotingOutput first;
        NotingOutput second;
        QList<int> order;
        QByteArray line;
        qint64 handedToSerial = -1;
        first.seen = [&] {
            order << 1;
            line += pty.readAvailable();
            handedToSerial = line.size() + channel.queuedBytes();
        };
        second.seen = [&] { order << 2; };
        sender.addOutput(&first);
        sender.addOutput(&second);

        QVERIFY(sender.send(kRmc, "3500"));
        QCOMPARE(handedToSerial, qint64(kRmc.size() + 2));
        form.standard = true;
        QVERIFY(sender.send(kRmc, "3500"));
        QCOMPARE(order, (QList<int>{1, 2, 1, 2}));
        const QByteArray both = kRmc + "\r\n" + kRmcLine + kGgaLine;
        line += pty.read(int(both.size() - line.size()));
        QCOMPARE(line, both);
        QCOMPARE(first.positions, QList<QByteArray>(2, kRmc + " 3500"));
        QCOMPARE(second.positions, first.positions);

        sender.removeOutput(&first);
        QVERIFY(sender.send(kRmc, "3600"));
        QCOMPARE(first.positions.size(), 2);
        QCOMPARE(second.positions.last(), kRmc + " 3600");
    }

    // A closed serial line takes nothing, and the outputs still get the position; an
    // output that is destroyed is not handed any more.
    void outputsGoOnWithoutTheSerialLine()
    {
        SerialChannel channel; // never opened
        PositionSender sender(channel);
        NotingOutput kept;
        auto *gone = new NotingObject;
        sender.addOutput(gone);
        sender.addOutput(&kept);
        QVERIFY(!sender.send(kRmc, "3500"));
        QCOMPARE(gone->positions.size(), 1);
        delete gone;
        QVERIFY(!sender.send(kRmc, "3600"));
        QCOMPARE(kept.positions, (QList<QByteArray>{kRmc + " 3500", kRmc + " 3600"}));
    }
};

QTEST_GUILESS_MAIN(TestPositionSender)
#include "tst_positionsender.moc"
