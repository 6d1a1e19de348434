// The command lines of tavrin, tavrin-log and tavrin-demo-broker: what each reading comes
// to, and the one style the three built programs share (exit status, help, version, and
// where each text goes).

#include "app/DemoBrokerCommandLine.h"
#include "app/TavrinCommandLine.h"
#include "app/TavrinLogCommandLine.h"
#include "tests/TestSupport.h"

#include <QFile>
#include <QProcess>
#include <QTest>

#include <functional>

using SettingsChange = std::function<void(NetworkOutputSettings &)>;
using BrokerCheck = std::function<void(const DemoBrokerSettings &)>;
// Every type used as a QTest column is declared to the meta-type system. That includes the
// std::function aliases and the two option types below, which addColumn and QFETCH need.
Q_DECLARE_METATYPE(SettingsChange)
Q_DECLARE_METATYPE(BrokerCheck)
using TabletChange = std::function<void(TabletOutputSettings &)>;
Q_DECLARE_METATYPE(TabletChange)
Q_DECLARE_METATYPE(TavrinLogCommand)
Q_DECLARE_METATYPE(TavrinOptions)

namespace {

// Put in the status column in place of an exit status. The test functions branch on it: such rows
// expect settings back, not an answer.
constexpr int kRuns = -1; // the reading gives settings to run with

QStringList withProgram(const QString &program, const QStringList &arguments)
{
    // Plays the part of argv[0]. The directory is arbitrary, and the expected texts name the
    // program without it.
    return QStringList{QStringLiteral("/usr/lib/somewhere/") + program} + arguments;
}

// The usage error of `program`, exactly as it reaches standard error.
QString usage(const QString &program, const QString &what)
{
    // %1 appears twice. For example, usage("tavrin", "unexpected argument \"com1\"") gives
    // "tavrin: unexpected argument \"com1\"\nTry 'tavrin --help'.\n".
    return QStringLiteral("%1: %2\nTry '%1 --help'.\n").arg(program, what);
}

// What the settings file holds before a run; the options are applied on top of it.
NetworkOutputSettings fromFile()
{
    // Only the TCP fields are set, and every other field keeps its default. The "no options" row
    // expects this value back unchanged.
    NetworkOutputSettings settings;
    settings.tcpEnabled = true;
    settings.tcpPort = 5000;
    return settings;
}

// The answers every program gives the same way, added as rows of a table whose columns
// are arguments, exit status, a start of standard output and all of standard error.
template<typename AddRow> void addCommonRows(const QString &program, AddRow addRow)
{
    // TAVRIN_VERSION is pasted into the literal at compile time. The output column is a prefix, so
    // this checks the whole first line, newline included.
    const QString version = program + QStringLiteral(" " TAVRIN_VERSION "\n");
    addRow("-V", QStringList{"-V"}, int(kExitDone), version, QString());
    addRow("--version", QStringList{"--version"}, int(kExitDone), version, QString());
    addRow("--help", QStringList{"--help"}, int(kExitDone),
           QStringLiteral("Usage: %1 [options]").arg(program), QString());
    // The unknown option is named without its leading dashes, as the message text shows.
    addRow("unknown option", QStringList{"--bogus"}, int(kExitUsage), QString(),
           usage(program, QStringLiteral("Unknown option 'bogus'.")));
}

} // namespace

// Each _data function builds a table, and QtTest runs the test function of the same name once per
// row, with QFETCH reading that row's columns.
class TestCommandLine : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void tavrin_data();
    void tavrin();
    void tavrinIniNotChanged();
    void tabletApps_data();
    void tabletApps();
    void tavrinFeed_data();
    void tavrinFeed();
    void tavrinLog_data();
    void tavrinLog();
    void demoBroker_data();
    void demoBroker();
    void programs_data();
    void programs();
};

void TestCommandLine::tavrin_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("status");
    QTest::addColumn<SettingsChange>("change"); // to the file's settings, when it runs
    QTest::addColumn<QString>("output");        // standard output starts with this
    QTest::addColumn<QString>("errors");        // standard error, all of it

    const QString none;
    // Used by answer rows only to fill the column; it is never called, because those rows return
    // before reaching it.
    const SettingsChange same = [](NetworkOutputSettings &) {};
    const QString program = QStringLiteral("tavrin");
    auto answer = [&](const char *name, const QStringList &arguments, int status,
                      const QString &output, const QString &errors) {
        QTest::newRow(name) << arguments << status << same << output << errors;
    };
    auto runs = [&](const char *name, const QStringList &arguments, SettingsChange change) {
        // Rows that run carry kRuns and empty texts, since the test function checks only the
        // settings for them.
        QTest::newRow(name) << arguments << kRuns << change << none << none;
    };

    runs("no options", {}, same);
    // Port 0 only turns the server off; the file's port of 5000 is left as it was.
    runs("--tcp-port 0 turns the server off", {"--tcp-port", "0"},
         [](NetworkOutputSettings &s) { s.tcpEnabled = false; });
    runs("--tcp-port 2000", {"--tcp-port", "2000"}, [](NetworkOutputSettings &s) {
        s.tcpEnabled = true;
        s.tcpPort = 2000;
    });
    runs("--udp host:port", {"--udp", "192.168.1.255:10111"}, [](NetworkOutputSettings &s) {
        s.udpEnabled = true;
        s.udpHost = QStringLiteral("192.168.1.255");
        s.udpPort = 10111;
    });
    // The brackets are stripped from an IPv6 host: "[::1]:10110" becomes host "::1" and port
    // 10110.
    runs("--udp IPv6 host", {"--udp", "[::1]:10110"}, [](NetworkOutputSettings &s) {
        s.udpEnabled = true;
        s.udpHost = QStringLiteral("::1");
        s.udpPort = 10110;
    });
    runs("--no-gga", {"--no-gga"}, [](NetworkOutputSettings &s) { s.ggaEnabled = false; });
    runs("--serial-standard", {"--serial-standard"},
         [](NetworkOutputSettings &s) { s.serialStandard = true; });

    // Every malformed --udp value, whatever its fault, gets this one message.
    const QString udpWants =
        QStringLiteral("--udp wants host:port, e.g. 192.168.1.255:10110 or [::1]:10110");
    answer("--udp IPv6 host not closed", {"--udp", "[::1"}, kExitUsage, none,
           usage(program, udpWants));
    answer("--udp IPv6 host without port", {"--udp", "[::1]"}, kExitUsage, none,
           usage(program, udpWants));
    answer("--udp without port", {"--udp", "tablet"}, kExitUsage, none, usage(program, udpWants));
    answer("--udp port 0", {"--udp", "tablet:0"}, kExitUsage, none, usage(program, udpWants));
    answer("--udp without host", {"--udp", ":10110"}, kExitUsage, none, usage(program, udpWants));
    answer("--udp port in the host", {"--udp", "tablet:10110:10111"}, kExitUsage, none,
           usage(program, udpWants));
    answer("--udp name in brackets", {"--udp", "[tablet]:10110"}, kExitUsage, none,
           usage(program, udpWants));
    // 70000 is above 65535, so it is refused with the same message as a value that is not a
    // number.
    answer("--tcp-port out of range", {"--tcp-port", "70000"}, kExitUsage, none,
           usage(program, "--tcp-port wants a port from 1 to 65535, or 0 for off"));
    answer("--tcp-port not a number", {"--tcp-port", "ten"}, kExitUsage, none,
           usage(program, "--tcp-port wants a port from 1 to 65535, or 0 for off"));
    answer("argument", {"com1"}, kExitUsage, none, usage(program, "unexpected argument \"com1\""));
    addCommonRows(program, answer);
}

void TestCommandLine::tavrin()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, status);
    QFETCH(SettingsChange, change);
    QFETCH(QString, output);
    QFETCH(QString, errors);

    const CommandLineReading<TavrinOptions> reading =
        ReadTavrinCommandLine(withProgram(QStringLiteral("tavrin"), arguments));
    if (status == kRuns) {
        // The reading's error text is printed if settings are missing, so a wrong refusal names
        // its reason.
        QVERIFY2(reading.settings, qPrintable(reading.answer.errors));
        NetworkOutputSettings expected = fromFile();
        change(expected);
        // The options are applied on top of the file's values, and the whole settings value must
        // equal the file's values with the row's change made.
        QVERIFY(reading.settings->appliedTo(fromFile()) == expected);
        return;
    }
    // Answer rows must give no settings, an exact exit status, output beginning with the expected
    // prefix, and the whole of standard error.
    QVERIFY(!reading.settings);
    QCOMPARE(reading.answer.exitStatus, status);
    QVERIFY2(reading.answer.output.startsWith(output), qPrintable(reading.answer.output));
    QCOMPARE(reading.answer.errors, errors);
}

// The options change this run only: "tavrin.ini" reads the same afterwards.
void TestCommandLine::tavrinIniNotChanged()
{
    ScopedWorkingDir dir;
    const QByteArray before = "[Output]\nTcpEnabled=true\nTcpPort=5000\nGgaEnabled=true\n";
    {
        QFile file(kTavrinIniFileName);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(before);
    }
    const CommandLineReading<TavrinOptions> reading = ReadTavrinCommandLine(
        withProgram(QStringLiteral("tavrin"),
                    {"--tcp-port", "0", "--udp", "[::1]:10110", "--no-gga", "--serial-standard"}));
    QVERIFY(reading.settings);

    // The options take effect for this run: every one of the four settings differs from what the
    // file says.
    const NetworkOutputSettings run = NetworkOutputForThisRun(*reading.settings);
    QVERIFY(!run.tcpEnabled);
    QVERIFY(run.udpEnabled);
    QVERIFY(!run.ggaEnabled);
    QVERIFY(run.serialStandard);
    QFile file(kTavrinIniFileName);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // Byte-for-byte the same as before, so nothing the run used was written back.
    QCOMPARE(file.readAll(), before);
}

// --xgps and --gdl90 turn the tablet apps' outputs on for this run, over what
// "tavrin.ini" says.
void TestCommandLine::tabletApps_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<TabletChange>("change"); // to the file's settings, when it runs
    QTest::addColumn<QString>("errors");
    const QString program = QStringLiteral("tavrin");
    // An empty file column means no ini file is written for that row.
    const QByteArray none;
    QTest::newRow("neither") << QStringList{} << none << TabletChange([](TabletOutputSettings &) {})
                             << QString();
    QTest::newRow("--xgps") << QStringList{"--xgps", "127.0.0.1:49003"} << none
                            << TabletChange([](TabletOutputSettings &s) {
                                   s.xgpsEnabled = true;
                                   s.xgpsHost = QStringLiteral("127.0.0.1");
                                   s.xgpsPort = 49003;
                               })
                            << QString();
    // The file asks for finding. An explicit --gdl90 host turns finding off for this run and takes
    // that host and port instead.
    QTest::newRow("--gdl90 host over finding")
        << QStringList{"--gdl90", "[::1]:4000"}
        << QByteArray("[TabletApps]\nFindForeFlight=true\nCallSign=GABCD\n")
        << TabletChange([](TabletOutputSettings &s) {
               s.gdl90Enabled = true;
               s.findForeFlight = false;
               s.gdl90Host = QStringLiteral("::1");
               s.gdl90Port = 4000;
           })
        << QString();
    // "auto" turns the output on and leaves the destination to finding.
    QTest::newRow("--gdl90 auto") << QStringList{"--gdl90", "auto"} << none
                                  << TabletChange([](TabletOutputSettings &s) {
                                         s.gdl90Enabled = true;
                                         s.findForeFlight = true;
                                     })
                                  << QString();
    // Error rows carry an empty TabletChange. The test returns before calling it, so its emptiness
    // never matters.
    QTest::newRow("--xgps without port")
        << QStringList{"--xgps", "tablet"} << none << TabletChange()
        << usage(program, "--xgps wants host:port, e.g. 255.255.255.255:49002");
    QTest::newRow("--gdl90 nonsense")
        << QStringList{"--gdl90", "automatic"} << none << TabletChange()
        << usage(program, "--gdl90 wants host:port, e.g. 255.255.255.255:4000, or auto");
    QTest::newRow("--gdl90 port 0")
        << QStringList{"--gdl90", "tablet:0"} << none << TabletChange()
        << usage(program, "--gdl90 wants host:port, e.g. 255.255.255.255:4000, or auto");
}

void TestCommandLine::tabletApps()
{
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, file);
    QFETCH(TabletChange, change);
    QFETCH(QString, errors);
    ScopedWorkingDir dir;
    // Only a row that has file text gets a file.
    if (!file.isEmpty())
        WriteWholeFile(kTavrinIniFileName, file);
    const CommandLineReading<TavrinOptions> reading =
        ReadTavrinCommandLine(withProgram(QStringLiteral("tavrin"), arguments));
    if (!errors.isEmpty()) {
        QVERIFY(!reading.settings);
        QCOMPARE(reading.answer.exitStatus, int(kExitUsage));
        QCOMPARE(reading.answer.errors, errors);
        return;
    }
    QVERIFY2(reading.settings, qPrintable(reading.answer.errors));
    // The expectation starts from what the file loads to, and the row's change is then applied to
    // it.
    TabletOutputSettings expected = LoadTabletOutputSettings();
    change(expected);
    QVERIFY(TabletOutputForThisRun(*reading.settings) == expected);
    // For rows with no file, the expected bytes are empty.
    QCOMPARE(ReadWholeFile(kTavrinIniFileName), file); // nothing saved
}

// The options of the broker connection: how it starts, where to, and without a window.
void TestCommandLine::tavrinFeed_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<TavrinOptions>("expected"); // when it runs
    QTest::addColumn<QString>("errors");         // a usage error otherwise

    const QString program = QStringLiteral("tavrin");
    auto runs = [](const char *name, const QStringList &arguments,
                   std::function<void(TavrinOptions &)> change) {
        // Each expected value starts from default options, so a row states only the fields its
        // arguments set.
        TavrinOptions expected;
        change(expected);
        QTest::newRow(name) << arguments << expected << QString();
    };
    auto refused = [&](const char *name, const QStringList &arguments, const char *what) {
        // Refused rows carry default options only to fill the column; only the error text is
        // compared.
        QTest::newRow(name) << arguments << TavrinOptions{} << usage(program, what);
    };

    runs("--reconnect", {"--reconnect"}, [](TavrinOptions &o) { o.reconnect = true; });
    runs("--connect", {"--connect"}, [](TavrinOptions &o) { o.connect = true; });
    runs("--connect to a broker and port",
         {"--connect", "--broker", "sim:1864", "--serial-port", "2"}, [](TavrinOptions &o) {
             o.connect = true;
             o.brokerHost = QStringLiteral("sim");
             o.brokerPort = 1864;
             o.serialPort = 2;
         });
    runs("--headless with a log", {"--headless", "--reconnect", "--log", "a.log"},
         [](TavrinOptions &o) {
             o.headless = true;
             o.reconnect = true;
             o.log = QStringLiteral("a.log");
         });
    runs("--headless to an IPv6 broker", {"--headless", "--broker", "[::1]:1863"},
         [](TavrinOptions &o) {
             o.headless = true;
             o.brokerHost = QStringLiteral("::1");
             o.brokerPort = 1863;
         });
    // The broker port must lie from 1 to 32767, so "sim:40000" below is refused.
    const char *brokerWants = "--broker wants host:port with a port from 1 to 32767, e.g. "
                              "127.0.0.1:1863";
    // --broker, --serial-port and --log are checked against the mode: the first two need --connect
    // or --headless, and --log needs --headless.
    refused("--broker alone", {"--broker", "sim:1863"},
            "--broker is used with --connect or --headless");
    refused("--broker without port", {"--connect", "--broker", "sim"}, brokerWants);
    refused("--broker port too high", {"--connect", "--broker", "sim:40000"}, brokerWants);
    refused("--serial-port alone", {"--serial-port", "1"},
            "--serial-port is used with --connect or --headless");
    // Serial ports are numbered 1 to 4, so 5 is refused.
    refused("--serial-port 5", {"--headless", "--serial-port", "5"},
            "--serial-port wants 1, 2, 3 or 4");
    refused("--log in the window", {"--connect", "--log", "a.log"},
            "--log is used with --headless; in the window, \"&Create a Log\" records");
}

void TestCommandLine::tavrinFeed()
{
    QFETCH(QStringList, arguments);
    QFETCH(TavrinOptions, expected);
    QFETCH(QString, errors);
    const CommandLineReading<TavrinOptions> reading =
        ReadTavrinCommandLine(withProgram(QStringLiteral("tavrin"), arguments));
    if (errors.isEmpty()) {
        QVERIFY2(reading.settings, qPrintable(reading.answer.errors));
        // The whole options value is compared, so a row fails if its arguments set any field the
        // row does not expect.
        QVERIFY(*reading.settings == expected);
        return;
    }
    QVERIFY(!reading.settings);
    QCOMPARE(reading.answer.exitStatus, int(kExitUsage));
    QCOMPARE(reading.answer.errors, errors);
}

void TestCommandLine::tavrinLog_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("status");
    QTest::addColumn<TavrinLogCommand>("command"); // when it runs
    QTest::addColumn<QString>("output");
    QTest::addColumn<QString>("errors");

    const QString none;
    const QString program = QStringLiteral("tavrin-log");
    using Kind = TavrinLogCommand::Kind;
    auto answer = [&](const char *name, const QStringList &arguments, int status,
                      const QString &output, const QString &errors) {
        QTest::newRow(name) << arguments << status << TavrinLogCommand{} << output << errors;
    };
    auto runs = [&](const char *name, const QStringList &arguments, TavrinLogCommand command) {
        QTest::newRow(name) << arguments << kRuns << command << none << none;
    };

    runs("export", {"export", "flight.log", "flight.gpx"},
         {Kind::Export, "flight.log", "flight.gpx"});
    // The extension is matched in upper case too: ".PNG" gives Png.
    runs("export a picture", {"export", "flight.log", "track.PNG"},
         {Kind::Export, "flight.log", "track.PNG", ExportFormat::Png});
    runs("export as NMEA", {"export", "flight.log", "flight.nmea"},
         {Kind::Export, "flight.log", "flight.nmea", ExportFormat::Nmea});
    // --format wins over the extension, and names the format of standard output.
    runs("--format over the extension", {"export", "flight.log", "flight.gpx", "--format", "KML"},
         {Kind::Export, "flight.log", "flight.gpx", ExportFormat::Kml});
    // Both "--format=csv" and "--format csv" are accepted, and options may come before the files.
    runs("--format for a name without extension", {"export", "--format=csv", "flight.log", "out"},
         {Kind::Export, "flight.log", "out", ExportFormat::Csv});
    // "-" stands for standard output, so only --format can name its format.
    runs("standard output", {"export", "flight.log", "-", "--format", "nmea"},
         {Kind::Export, "flight.log", "-", ExportFormat::Nmea});
    answer("standard output without --format", {"export", "flight.log", "-"}, kExitUsage, none,
           usage(program, "-: standard output needs --format to name the format: gpx, kml, csv, "
                          "png or nmea"));
    answer("unknown --format", {"export", "flight.log", "-", "--format", "gpsx"}, kExitUsage, none,
           usage(program, "unknown format 'gpsx': gpx, kml, csv, png or nmea"));
    answer("--format without its value", {"export", "flight.log", "-", "--format"}, kExitUsage,
           none, usage(program, "Missing value after '--format'."));
    answer("--format for info", {"info", "flight.log", "--format", "gpx"}, kExitUsage, none,
           usage(program, "--format is for export only"));
    // Info takes no output, so the output and format stay empty.
    runs("info", {"info", "flight.log"}, {Kind::Info, "flight.log", {}});
    answer("no command", {}, kExitUsage, none, usage(program, "no command given: export or info"));
    answer("unknown command", {"show", "flight.log"}, kExitUsage, none,
           usage(program, "unknown command 'show': export or info"));
    answer("export without output", {"export", "flight.log"}, kExitUsage, none,
           usage(program, "export takes a log and an output file"));
    // An unrecognised extension with no --format is refused; the message lists both ways out.
    answer("export to an unknown format", {"export", "flight.log", "flight.txt"}, kExitUsage, none,
           usage(program, "flight.txt: unknown format: the name must end in .gpx, .kml, .csv, "
                          ".png or .nmea, or --format must name one"));
    answer("info of two logs", {"info", "a.log", "b.log"}, kExitUsage, none,
           usage(program, "info takes one log"));
    addCommonRows(program, answer);
}

void TestCommandLine::tavrinLog()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, status);
    QFETCH(TavrinLogCommand, command);
    QFETCH(QString, output);
    QFETCH(QString, errors);

    const CommandLineReading<TavrinLogCommand> reading =
        ReadTavrinLogCommandLine(withProgram(QStringLiteral("tavrin-log"), arguments));
    if (status == kRuns) {
        QVERIFY2(reading.settings, qPrintable(reading.answer.errors));
        // Kind, files and format must all match the row's command.
        QVERIFY(*reading.settings == command);
        return;
    }
    QVERIFY(!reading.settings);
    QCOMPARE(reading.answer.exitStatus, status);
    QVERIFY2(reading.answer.output.startsWith(output), qPrintable(reading.answer.output));
    QCOMPARE(reading.answer.errors, errors);
}

void TestCommandLine::demoBroker_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("status");
    QTest::addColumn<BrokerCheck>("check"); // of the settings, when it runs
    QTest::addColumn<QString>("output");
    QTest::addColumn<QString>("errors");

    const QString none;
    const QString program = QStringLiteral("tavrin-demo-broker");
    auto answer = [&](const char *name, const QStringList &arguments, int status,
                      const QString &output, const QString &errors) {
        // Answer rows carry an empty BrokerCheck, which is never called because those rows return
        // before using it.
        QTest::newRow(name) << arguments << status << BrokerCheck() << output << errors;
    };
    auto runs = [&](const char *name, const QStringList &arguments, BrokerCheck check) {
        QTest::newRow(name) << arguments << kRuns << check << none << none;
    };

    runs("defaults", {}, [](const DemoBrokerSettings &s) {
        QCOMPARE(s.address, QHostAddress(QHostAddress::LocalHost));
        QCOMPARE(s.port, quint16(1863));
        QVERIFY(s.startsNow);
        // With no --lat, the start latitude is that of a default-constructed flight state.
        QCOMPARE(s.start.latitude, DemoBrokerFlight::State().latitude);
        QCOMPARE(s.options.fragments, 1);
        QVERIFY(!s.options.join);
    });
    runs("flight and misbehaviour",
         {"--address", "::1", "--port", "0", "--lat", "-33.9", "--start-time", "09:05",
          "--fragment", "3", "--join", "--drop-after", "5", "--quiet"},
         [](const DemoBrokerSettings &s) {
             QCOMPARE(s.address, QHostAddress(QHostAddress::LocalHostIPv6));
             // Port 0 is accepted here, unlike --tcp-port, where 0 means off.
             QCOMPARE(s.port, quint16(0));
             QCOMPARE(s.start.latitude, -33.9);
             // Giving --start-time stops the flight from starting now.
             QVERIFY(!s.startsNow);
             // 09:05 comes to 9 × 3600 + 5 × 60 = 32700 seconds into the day.
             QCOMPARE(s.start.secondsOfDay, 9.0 * 3600 + 5 * 60);
             QCOMPARE(s.options.fragments, 3);
             QVERIFY(s.options.join);
             QCOMPARE(s.options.dropAfter, 5);
             QVERIFY(s.options.quiet);
         });
    answer("bad address", {"--address", "localhost"}, kExitUsage, none,
           usage(program, "--address wants an IP address such as 127.0.0.1, not \"localhost\""));
    answer("bad port", {"--port", "70000"}, kExitUsage, none,
           usage(program, "--port wants a number from 0 to 65535, not \"70000\""));
    answer("bad latitude", {"--lat", "91"}, kExitUsage, none,
           usage(program, "--lat wants a number from -90 to 90, not \"91\""));
    // Hours must stay below 24, so "24:00" is refused.
    answer("bad start time", {"--start-time", "24:00"}, kExitUsage, none,
           usage(program, "--start-time wants hh:mm, such as 09:05, not \"24:00\""));
    answer("no fragments", {"--fragment", "0"}, kExitUsage, none,
           usage(program, "--fragment wants a whole number of at least 1, not \"0\""));
    // With two faults, only the first in argument order is reported: --lat, not --lon.
    answer("first fault named", {"--lat", "91", "--lon", "181"}, kExitUsage, none,
           usage(program, "--lat wants a number from -90 to 90, not \"91\""));
    answer("argument", {"fly"}, kExitUsage, none, usage(program, "unexpected argument \"fly\""));
    addCommonRows(program, answer);
}

void TestCommandLine::demoBroker()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, status);
    QFETCH(BrokerCheck, check);
    QFETCH(QString, output);
    QFETCH(QString, errors);

    const CommandLineReading<DemoBrokerSettings> reading =
        ReadDemoBrokerCommandLine(withProgram(QStringLiteral("tavrin-demo-broker"), arguments));
    if (status == kRuns) {
        QVERIFY2(reading.settings, qPrintable(reading.answer.errors));
        // The row's own check runs its comparisons inside this test, so a failure is reported
        // against the row.
        check(*reading.settings);
        return;
    }
    QVERIFY(!reading.settings);
    QCOMPARE(reading.answer.exitStatus, status);
    QVERIFY2(reading.answer.output.startsWith(output), qPrintable(reading.answer.output));
    QCOMPARE(reading.answer.errors, errors);
}

// The built programs, started as from a shell without a display: the status they end
// with, and each text on its own stream.
void TestCommandLine::programs_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("output");
    QTest::addColumn<QString>("errors");

    const QString none;
    // Each pair is the name the texts use and the built program's path, which comes from a
    // compile-time macro.
    const QList<std::pair<QString, QString>> programs = {
        {QStringLiteral("tavrin"), QStringLiteral(TAVRIN_PROGRAM)},
        {QStringLiteral("tavrin-log"), QStringLiteral(TAVRIN_LOG_PROGRAM)},
        {QStringLiteral("tavrin-demo-broker"), QStringLiteral(TAVRIN_DEMO_BROKER_PROGRAM)},
    };
    for (const auto &[name, path] : programs) {
        // The same common rows as the readings get, but each row also carries the program's path.
        // addRow names it, for example, "tavrin -V".
        addCommonRows(name, [&](const char *row, const QStringList &arguments, int status,
                                const QString &output, const QString &errors) {
            QTest::addRow("%s %s", qPrintable(name), row)
                << path << arguments << status << output << errors;
        });
    }
    const QString tavrin = QStringLiteral(TAVRIN_PROGRAM);
    QTest::newRow("tavrin port out of range")
        << tavrin << QStringList{"--tcp-port", "70000"} << int(kExitUsage) << none
        << usage("tavrin", "--tcp-port wants a port from 1 to 65535, or 0 for off");
    // Started with no display, the window program ends with kExitFailed and points to --headless.
    QTest::newRow("tavrin without a display")
        << tavrin << QStringList{} << int(kExitFailed) << none
        << QStringLiteral("tavrin: no display to show the window on (neither DISPLAY nor "
                          "WAYLAND_DISPLAY is set); to run without a window: tavrin --headless\n");
    QTest::newRow("tavrin --broker without --connect")
        << tavrin << QStringList{"--broker", "sim:1863"} << int(kExitUsage) << none
        << usage("tavrin", "--broker is used with --connect or --headless");
    QTest::newRow("tavrin udp without port")
        << tavrin << QStringList{"--udp", "tablet"} << int(kExitUsage) << none
        << usage("tavrin", "--udp wants host:port, e.g. 192.168.1.255:10110 or [::1]:10110");
    QTest::newRow("tavrin-log unknown format")
        << QStringLiteral(TAVRIN_LOG_PROGRAM) << QStringList{"export", "a.log", "a.txt"}
        << int(kExitUsage) << none
        << usage("tavrin-log", "a.txt: unknown format: the name must end in .gpx, .kml, .csv, "
                               ".png or .nmea, or --format must name one");
    QTest::newRow("tavrin-demo-broker bad latitude")
        << QStringLiteral(TAVRIN_DEMO_BROKER_PROGRAM) << QStringList{"--lat", "91"}
        << int(kExitUsage) << none
        << usage("tavrin-demo-broker", "--lat wants a number from -90 to 90, not \"91\"");
}

void TestCommandLine::programs()
{
    QFETCH(QString, program);
    QFETCH(QStringList, arguments);
    QFETCH(int, status);
    QFETCH(QString, output);
    QFETCH(QString, errors);

    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // All three variables are removed, so the window program finds no display and no platform
    // override in its environment.
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        environment.remove(QLatin1String(name));
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    // A program that is still running after 30 s fails the row rather than hanging the run.
    QVERIFY(process.waitForFinished(30000));
    const QString out = QString::fromLocal8Bit(process.readAllStandardOutput());
    const QString err = QString::fromLocal8Bit(process.readAllStandardError());
    // A normal exit is checked before the code, since a crash would leave the exit code
    // meaningless.
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), status);
    // An empty expected output means standard output must be empty. Otherwise it only has to begin
    // with the expected text.
    QVERIFY2(output.isEmpty() ? out.isEmpty() : out.startsWith(output), qPrintable(out));
    // Standard error is compared whole, so each text must come on its own stream and nowhere else.
    QCOMPARE(err, errors);
}

QTEST_GUILESS_MAIN(TestCommandLine)
#include "tst_commandline.moc"
