/*
 * Tests the demo broker's simulated flight and its command-line program. The formatting and
 * movement tests build a State, push it through DemoBrokerFlight's fields and join, or its advance
 * and reply, and check both the reply text and what DecodeReply makes of it. The end-to-end tests
 * start the broker executable with QProcess, talk to it over a local TCP socket, and check its
 * standard output, standard error, exit status and exit code. The helpers read replies as
 * single-blank-separated "name value" tokens.
 */
#include <QDate>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>

#include <cmath>
#include <numbers>

#include "demo/DemoBrokerFlight.h"
#include "feed/ReplyDecoder.h"
#include "tests/TestSupport.h"

using State = DemoBrokerFlight::State;

namespace {

// The poll a client sends after registering, CRLF-terminated. It names the fields in the order
// that hasReplyLayout, which follows pollNames, expects the reply to keep.
const QByteArray kPoll = "get hrs min lad lam las lod lom los gnd trk var alt gea\r\n";

// Only position and track are set. Every other field keeps State's defaults, and the movement
// tests rely on that, for example the 250 kn ground speed assumed in movesAlongHeading.
State stateAt(double latitude, double longitude, double track)
{
    State state;
    state.latitude = latitude;
    state.longitude = longitude;
    state.track = track;
    return state;
}

// Returns the token after the first token equal to name, or an empty array if name is absent or is
// the last token. For example, "hrs 9 min 5" with "min" gives "5". A CRLF stays glued to the last
// value.
QByteArray valueOf(const QByteArray &reply, const QByteArray &name)
{
    const QByteArrayList tokens = reply.split(' ');
    const qsizetype at = tokens.indexOf(name);
    return at >= 0 && at + 1 < tokens.size() ? tokens.at(at + 1) : QByteArray();
}

// Thirteen "name value" pairs in poll order, single blanks, no blank inside a value.
bool hasReplyLayout(const QByteArray &reply)
{
    // Splitting on one blank turns a double blank into an empty token, which then fails the count
    // or the isEmpty check.
    const QByteArrayList tokens = reply.split(' ');
    const QByteArrayList &names = DemoBrokerFlight::pollNames();
    // With 13 names a reply must have exactly 26 tokens. A trailing blank adds an empty token and
    // fails here, so callers strip CRLF first.
    if (tokens.size() != 2 * names.size())
        return false;
    for (qsizetype i = 0; i < names.size(); ++i) {
        if (tokens.at(2 * i) != names.at(i) || tokens.at(2 * i + 1).isEmpty())
            return false;
    }
    return true;
}

QString brokerExecutable()
{
    // The executable path is fixed at build time through the TAVRIN_DEMO_BROKER_PROGRAM macro.
    return QStringLiteral(TAVRIN_DEMO_BROKER_PROGRAM);
}

// Flat-earth north and east distances in nautical miles; good enough over a few miles.
std::pair<double, double> milesNorthEast(const State &from, const State &to)
{
    // One degree of latitude is 60 nm, and a degree of longitude shrinks by the cosine of the
    // latitude. At 51.47 degrees the cosine is about 0.623, so 0.01 degrees of longitude is about
    // 0.374 nm east.
    const double meanLatitude = (from.latitude + to.latitude) / 2 * std::numbers::pi / 180;
    return {(to.latitude - from.latitude) * 60,
            (to.longitude - from.longitude) * 60 * std::cos(meanLatitude)};
}

} // namespace

// Each _data slot supplies the rows for the test slot of the same name.
class tst_DemoBroker : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void formatsReply_data();
    void formatsReply();
    void movesAlongHeading_data();
    void movesAlongHeading();
    void longLegMatchesShortSteps();
    void crossesHemispheres_data();
    void crossesHemispheres();
    void clockAltitudeAndGear();
    void servesClientsEndToEnd();
    void refusesToStart_data();
    void refusesToStart();
};

// The last two columns are the expected reply text and the $GPRMC sentence that DecodeReply builds
// from it for the fixed decode date passed in formatsReply.
void tst_DemoBroker::formatsReply_data()
{
    QTest::addColumn<double>("latitude");
    QTest::addColumn<double>("longitude");
    QTest::addColumn<double>("track");
    QTest::addColumn<double>("speed");
    QTest::addColumn<double>("altitude");
    QTest::addColumn<double>("variation");
    QTest::addColumn<double>("seconds");
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QByteArray>("sentence");

    // Latitude 51 + 28.37123/60 gives lad 51 and lam 2837123, that is minutes times 100000. Track
    // 123.4 becomes trk 1234 in tenths. 59.9 s past 9:05 still shows min 5. At 3500 ft, gea is 0.
    // The sentence gives minutes to two places, so 27.3456 shows as 27.34.
    QTest::newRow("north west")
        << 51 + 28.37123 / 60 << -(4 + 27.3456 / 60) << 123.4 << 245.0 << 3500.0 << -3.0
        << 9 * 3600.0 + 5 * 60 + 59.9
        << QByteArray("hrs 9 min 5 lad 51 lam 2837123 las N lod 4 lom 2734560 los W gnd 245 "
                      "trk 1234 var -3 alt 3500 gea 0")
        << QByteArray("$GPRMC,090500,A,5128.37,N,00427.34,W,245,123.4,050324,003,W");
    // Rounding carries into the degrees instead of showing 60 minutes.
    QTest::newRow("south east, minute carry")
        << -33.9999999999 << 151.2 << 359.96 << 0.4 << 120.6 << 12.46 << 86399.0
        << QByteArray("hrs 23 min 59 lad 34 lam 0 las S lod 151 lom 1200000 los E gnd 0 "
                      "trk 0 var 12.5 alt 121 gea 1")
        << QByteArray("$GPRMC,235900,A,3400.00,S,15112.00,E,0,000,050324,12.5,E");
    // At zero altitude the gear reads 1. A variation of 0 still yields "000,W" in the sentence.
    QTest::newRow("zero everywhere")
        << 0.0 << 0.0 << 0.0 << 250.0 << 0.0 << 0.0 << 0.0
        << QByteArray("hrs 0 min 0 lad 0 lam 0 las N lod 0 lom 0 los E gnd 250 trk 0 var 0 "
                      "alt 0 gea 1")
        << QByteArray("$GPRMC,000000,A,0000.00,N,00000.00,E,250,000,050324,000,W");
    // A hair south or west of zero rounds to zero and keeps the northern/eastern letter,
    // and a variation that rounds to zero is never "-0".
    QTest::newRow("hair below zero")
        << -1e-12 << -1e-12 << 0.04 << 250.0 << 2000.0 << -0.04 << 0.0
        << QByteArray("hrs 0 min 0 lad 0 lam 0 las N lod 0 lom 0 los E gnd 250 trk 0 var 0 "
                      "alt 2000 gea 0")
        << QByteArray("$GPRMC,000000,A,0000.00,N,00000.00,E,250,000,050324,000,W");
    // Track 5 becomes trk 50 and "005". A variation of -0.5 stays signed in the reply but becomes
    // "0.5,W" in the sentence. 5.5 degrees gives lam 3000000.
    QTest::newRow("small west variation, three-digit longitude")
        << 5.5 << -123.0 << 5.0 << 480.0 << 35000.0 << -0.5 << 12 * 3600.0 + 30 * 60
        << QByteArray("hrs 12 min 30 lad 5 lam 3000000 las N lod 123 lom 0 los W gnd 480 "
                      "trk 50 var -0.5 alt 35000 gea 0")
        << QByteArray("$GPRMC,123000,A,0530.00,N,12300.00,W,480,005,050324,0.5,W");
}

void tst_DemoBroker::formatsReply()
{
    QFETCH(double, latitude);
    QFETCH(double, longitude);
    QFETCH(double, track);
    QFETCH(double, speed);
    QFETCH(double, altitude);
    QFETCH(double, variation);
    QFETCH(double, seconds);
    QFETCH(QByteArray, reply);
    QFETCH(QByteArray, sentence);

    State state = stateAt(latitude, longitude, track);
    state.groundSpeed = speed;
    state.altitude = altitude;
    state.variation = variation;
    state.secondsOfDay = seconds;

    // The reply is built from the full poll name list, so its layout must match hasReplyLayout.
    const QByteArray text =
        DemoBrokerFlight::join(DemoBrokerFlight::fields(state, DemoBrokerFlight::pollNames()));
    QCOMPARE(text, reply);
    QVERIFY(hasReplyLayout(text));

    // The decoded altitude is the reply's alt text passed through, so it is compared against the
    // expected reply rather than the input double.
    const DecodedReply decoded = DecodeReply(text, QDate(2024, 3, 5));
    QCOMPARE(decoded.kind, DecodedReply::Kind::Position);
    QCOMPARE(decoded.sentence, sentence);
    QCOMPARE(decoded.altitude, valueOf(reply, "alt"));
}

void tst_DemoBroker::movesAlongHeading_data()
{
    QTest::addColumn<double>("heading");
    // These cover the cardinal and intercardinal directions plus one odd heading, 333.
    for (const double heading : {0.0, 45.0, 90.0, 135.0, 180.0, 270.0, 333.0})
        QTest::addRow("%g", heading) << heading;
}

void tst_DemoBroker::movesAlongHeading()
{
    QFETCH(double, heading);
    DemoBrokerFlight flight(stateAt(51.47, -0.4543, heading));
    const State before = flight.state();

    flight.advance(60); // 250 kn for a minute: 4.1667 nm

    // The flat-earth helper is accurate enough over the roughly 4.17 nm flown here.
    const auto [north, east] = milesNorthEast(before, flight.state());
    // atan2(east, north) measures clockwise from north. Adding 360 and taking fmod maps the result
    // into [0, 360). For example, north 0 and east 4.17 give 90.
    const double bearing = std::fmod(std::atan2(east, north) * 180 / std::numbers::pi + 360, 360);
    // remainder folds the difference across 0/360, so heading 0 against a bearing of 359.95 counts
    // as -0.05.
    QVERIFY2(std::abs(std::remainder(bearing - heading, 360.0)) < 0.1,
             qPrintable(QStringLiteral("moved towards %1").arg(bearing)));
    QVERIFY(std::abs(std::hypot(north, east) - 250.0 / 60) < 0.01);
    // Over one minute a great-circle track barely turns, so the reported track must still equal
    // the heading.
    QVERIFY(std::abs(std::remainder(flight.state().track - heading, 360.0)) < 0.1);
}

void tst_DemoBroker::longLegMatchesShortSteps()
{
    // A long great-circle leg in one go and in small steps must end in the same place,
    // which only holds when the track turns correctly along the way.
    DemoBrokerFlight once(stateAt(51.47, -0.4543, 290));
    // Both flights start from the same state; the copy comes from once.state().
    DemoBrokerFlight stepped(once.state());
    // Six hours at the default 250 kn is 1500 nm, the distance the final check refers to.
    once.advance(6 * 3600);
    // 360 one-minute steps also total six hours.
    for (int i = 0; i < 6 * 60; ++i)
        stepped.advance(60);

    // A tolerance of 1e-6 degrees is well under a metre, so the stepped and single legs must agree
    // closely.
    QVERIFY(std::abs(once.state().latitude - stepped.state().latitude) < 1e-6);
    QVERIFY(std::abs(once.state().longitude - stepped.state().longitude) < 1e-6);
    QVERIFY(std::abs(once.state().track - stepped.state().track) < 1e-6);
    // 1500 nm north-westwards from London reaches far beyond 30 degrees west.
    QVERIFY(once.state().longitude < -30);
}

void tst_DemoBroker::crossesHemispheres_data()
{
    // The inputs are a start point and track. The outputs are the hemisphere fields of the reply
    // after 10 s and the track the flight should then hold.
    QTest::addColumn<double>("latitude");
    QTest::addColumn<double>("longitude");
    QTest::addColumn<double>("track");
    QTest::addColumn<QByteArray>("lad");
    QTest::addColumn<QByteArray>("las");
    QTest::addColumn<QByteArray>("lod");
    QTest::addColumn<QByteArray>("los");
    QTest::addColumn<double>("trackAfter");

    // Each flies 10 s at 250 kn, about 0.0116 degrees of arc.
    QTest::newRow("equator southbound")
        << 0.001 << 10.0 << 180.0 << QByteArray("0") << QByteArray("S") << QByteArray("10")
        << QByteArray("E") << 180.0;
    QTest::newRow("equator northbound")
        << -0.001 << -10.0 << 0.0 << QByteArray("0") << QByteArray("N") << QByteArray("10")
        << QByteArray("W") << 0.0;
    QTest::newRow("prime meridian eastbound")
        << 51.47 << -0.001 << 90.0 << QByteArray("51") << QByteArray("N") << QByteArray("0")
        << QByteArray("E") << 90.0;
    QTest::newRow("prime meridian westbound")
        << -51.47 << 0.001 << 270.0 << QByteArray("51") << QByteArray("S") << QByteArray("0")
        << QByteArray("W") << 270.0;
    // 179.999 plus about 0.0116 wraps past 180 to about -179.99, so the reply reads 179 W.
    QTest::newRow("date line eastbound")
        << 0.0 << 179.999 << 90.0 << QByteArray("0") << QByteArray("N") << QByteArray("179")
        << QByteArray("W") << 90.0;
    QTest::newRow("date line westbound")
        << 0.0 << -179.999 << 270.0 << QByteArray("0") << QByteArray("N") << QByteArray("179")
        << QByteArray("E") << 270.0;
    // The leg crosses the pole. Latitude comes back down to about 89.99, longitude swings by 180
    // from 10 E to 170 W, and the track turns to 180.
    QTest::newRow("over the north pole")
        << 89.999 << 10.0 << 0.0 << QByteArray("89") << QByteArray("N") << QByteArray("170")
        << QByteArray("W") << 180.0;
}

void tst_DemoBroker::crossesHemispheres()
{
    QFETCH(double, latitude);
    QFETCH(double, longitude);
    QFETCH(double, track);
    QFETCH(QByteArray, lad);
    QFETCH(QByteArray, las);
    QFETCH(QByteArray, lod);
    QFETCH(QByteArray, los);
    QFETCH(double, trackAfter);

    DemoBrokerFlight flight(stateAt(latitude, longitude, track));
    // Flies about 0.0116 degrees, enough to cross each boundary from 0.001 degrees away.
    flight.advance(10);
    const QByteArray reply = flight.reply();

    QVERIFY(hasReplyLayout(reply));
    QCOMPARE(valueOf(reply, "lad"), lad);
    QCOMPARE(valueOf(reply, "las"), las);
    QCOMPARE(valueOf(reply, "lod"), lod);
    QCOMPARE(valueOf(reply, "los"), los);
    // A looser 0.5 degree tolerance allows for the track swing at the pole.
    QVERIFY(std::abs(std::remainder(flight.state().track - trackAfter, 360.0)) < 0.5);
    // After wrapping, the position must remain within normal latitude and longitude ranges.
    QVERIFY(std::abs(flight.state().latitude) <= 90);
    QVERIFY(std::abs(flight.state().longitude) <= 180);
}

void tst_DemoBroker::clockAltitudeAndGear()
{
    State start = stateAt(51.47, -0.4543, 270);
    // The clock starts at 23:59:30, so 60 s later it reads 00:00:30, shown as hrs 0 min 0.
    start.secondsOfDay = 23 * 3600 + 59 * 60 + 30;
    start.altitude = 500;
    DemoBrokerFlight flight(start);
    // The variation is read back from the flight rather than from start, because stateAt leaves it
    // at its default.
    const double variation = flight.state().variation;
    QCOMPARE(valueOf(flight.reply(), "gea"), QByteArray("1"));

    // The altitude goes from 500 to 2000 within this minute, and the gear reading changes from 1
    // to 0.
    flight.advance(60); // past midnight, and past the height where the gear comes up
    QCOMPARE(valueOf(flight.reply(), "hrs"), QByteArray("0"));
    QCOMPARE(valueOf(flight.reply(), "min"), QByteArray("0"));
    QCOMPARE(valueOf(flight.reply(), "alt"), QByteArray("2000"));
    QCOMPARE(valueOf(flight.reply(), "gea"), QByteArray("0"));

    flight.advance(3600); // levels off at the cruise altitude
    QCOMPARE(valueOf(flight.reply(), "hrs"), QByteArray("1"));
    // After 61 minutes in total the climb has stopped at exactly kLowestCruiseAltitude.
    QCOMPARE(flight.state().altitude, DemoBrokerFlight::kLowestCruiseAltitude);
    // Over an hour's flight the variation drifts, but slowly.
    QVERIFY(flight.state().variation != variation);
    QVERIFY(std::abs(flight.state().variation - variation) < 3);

    // Starting above the lowest cruise altitude means staying level there.
    start.altitude = 35000;
    // Here the starting altitude is above kLowestCruiseAltitude.
    DemoBrokerFlight high(start);
    high.advance(600);
    QCOMPARE(high.state().altitude, 35000.0);
}

void tst_DemoBroker::servesClientsEndToEnd()
{
    // A return of 0 means no port could be found, which the next check rejects.
    const quint16 port = FreeTcpPort();
    QVERIFY(port != 0);
    QProcess broker;
    // The start time 09:05 is what the later hrs 9 and "$GPRMC,0905" checks depend on.
    broker.start(brokerExecutable(), {QStringLiteral("--port"), QString::number(port),
                                      QStringLiteral("--start-time"), QStringLiteral("09:05")});
    QVERIFY2(broker.waitForStarted(30000), qPrintable(broker.errorString()));
    QByteArray output;
    // readAllStandardOutput drains the pipe, so the text is appended to output on each retry and
    // kept for the checks after the reply.
    QTRY_VERIFY_WITH_TIMEOUT((output += broker.readAllStandardOutput()).contains("listening"),
                             30000);

    QTcpSocket client;
    client.connectToHost(QHostAddress::LocalHost, port);
    QVERIFY(client.waitForConnected(30000));
    // The broker sends one CRLF-terminated banner line before anything else.
    QTRY_VERIFY_WITH_TIMEOUT(client.canReadLine(), 30000);
    const QByteArray banner = client.readLine();
    QVERIFY2(banner.contains("Broker") && banner.endsWith("\r\n"), banner.constData());

    // Registration and poll go in a single write. The first line after the banner is the poll
    // reply.
    client.write("register Tavrin Version=1.01\r\n" + kPoll);
    QTRY_VERIFY_WITH_TIMEOUT(client.canReadLine(), 30000);
    const QByteArray line = client.readLine();
    QVERIFY2(line.endsWith("\r\n"), line.constData());
    // chopped(2) drops the CRLF so the last value is not followed by it. valueOf can use the
    // unchopped line because hrs and lad are not last.
    QVERIFY2(hasReplyLayout(line.chopped(2)), line.constData());
    QCOMPARE(valueOf(line, "hrs"), QByteArray("9"));
    QCOMPARE(valueOf(line, "lad"), QByteArray("51"));

    const DecodedReply decoded = DecodeReply(line, QDate(2024, 3, 5));
    QCOMPARE(decoded.kind, DecodedReply::Kind::Position);
    QVERIFY2(decoded.sentence.startsWith("$GPRMC,0905"), decoded.sentence.constData());

    // It said what it did, and a SIGTERM ends it cleanly.
    QTRY_VERIFY_WITH_TIMEOUT((output += broker.readAllStandardOutput()).contains("sent hrs 9"),
                             30000);
    QVERIFY(output.contains("connected from 127.0.0.1"));
    QVERIFY(output.contains("registered"));
    // On Unix, terminate sends SIGTERM. The broker must then exit normally with code 0.
    broker.terminate();
    QVERIFY(broker.waitForFinished(30000));
    QCOMPARE(broker.exitStatus(), QProcess::NormalExit);
    QCOMPARE(broker.exitCode(), 0);
}

void tst_DemoBroker::refusesToStart_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("status"); // 1: it cannot do its work, 2: the command line is wrong

    // "%PORT%" stands for a port that another server holds.
    QTest::newRow("port in use") << QStringList{QStringLiteral("--port"), QStringLiteral("%PORT%")}
                                 << QStringLiteral("in use") << 1;
    // 70000 is above the largest TCP port, 65535.
    QTest::newRow("bad port") << QStringList{QStringLiteral("--port"), QStringLiteral("70000")}
                              << QStringLiteral("--port") << 2;
    // 91 is outside the latitude range of -90 to 90.
    QTest::newRow("bad latitude") << QStringList{QStringLiteral("--lat"), QStringLiteral("91")}
                                  << QStringLiteral("--lat") << 2;
    QTest::newRow("unknown option")
        << QStringList{QStringLiteral("--fly")} << QStringLiteral("fly") << 2;
}

void tst_DemoBroker::refusesToStart()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, message);
    QFETCH(int, status);

    // The holder keeps an ephemeral port busy for the whole row. Only the "port in use" row
    // contains the placeholder, so replaceInStrings leaves the other rows untouched.
    QTcpServer holder;
    QVERIFY(holder.listen(QHostAddress::LocalHost));
    arguments.replaceInStrings(QStringLiteral("%PORT%"), QString::number(holder.serverPort()));

    QProcess broker;
    broker.start(brokerExecutable(), arguments);
    // The broker must exit on its own and normally. A crash would fail the exit-status check.
    QVERIFY(broker.waitForFinished(30000));
    QCOMPARE(broker.exitStatus(), QProcess::NormalExit);
    QCOMPARE(broker.exitCode(), status);
    const QString errors = QString::fromLocal8Bit(broker.readAllStandardError());
    QVERIFY2(errors.contains(message), qPrintable(errors));
}

// QTEST_GUILESS_MAIN uses a core application, since nothing here shows a window.
QTEST_GUILESS_MAIN(tst_DemoBroker)
#include "tst_demobroker.moc"
