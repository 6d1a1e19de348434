/*
 * Parses tavrin's command line into TavrinOptions and lays those options over settings loaded from
 * the ini file, for one run only. ReadTavrinCommandLine declares every option and lets the shared
 * helpers answer first. It then checks each value in turn and returns a usage error at the first
 * bad one. The two appliedTo overloads copy only what an option names onto a settings value taken
 * by copy, so every other loaded setting passes through unchanged. NetworkOutputForThisRun and
 * TabletOutputForThisRun join the two steps: load, then apply.
 */
#include "app/TavrinCommandLine.h"

#include <QCommandLineParser>

namespace {

// Name handed to the common option reading and put before each usage error.
const QString kProgram = QStringLiteral("tavrin");

} // namespace

// Only options that were given change anything. --tcp-port 0 turns the server off but leaves the
// loaded port as it was; --tcp-port 10110 turns the server on at 10110.
NetworkOutputSettings TavrinOptions::appliedTo(NetworkOutputSettings settings) const
{
    if (tcpPort) {
        settings.tcpEnabled = *tcpPort != 0;
        if (*tcpPort != 0)
            settings.tcpPort = *tcpPort;
    }
    // --udp always turns UDP output on, and host and port are set together because
    // ReadTavrinCommandLine fills udpPort only alongside udpHost.
    if (udpHost) {
        settings.udpEnabled = true;
        settings.udpHost = *udpHost;
        settings.udpPort = udpPort;
    }
    // Both flags push one way only: without --no-gga or --serial-standard the file's value stands.
    // So the command line can turn GGA off and standard serial on, but never the reverse.
    if (noGga)
        settings.ggaEnabled = false;
    if (serialStandard)
        settings.serialStandard = true;
    return settings;
}

// Applies the XGPS and GDL 90 options to the loaded tablet settings in the same manner, touching
// only what was asked for.
TabletOutputSettings TavrinOptions::appliedTo(TabletOutputSettings settings) const
{
    if (xgpsHost) {
        settings.xgpsEnabled = true;
        settings.xgpsHost = *xgpsHost;
        settings.xgpsPort = xgpsPort;
    }
    // An explicit GDL 90 host takes precedence over auto and turns the ForeFlight search off, so
    // datagrams go to that host. Auto turns the search on and keeps whatever host and port the
    // file holds.
    if (gdl90Host) {
        settings.gdl90Enabled = true;
        settings.findForeFlight = false;
        settings.gdl90Host = *gdl90Host;
        settings.gdl90Port = gdl90Port;
    } else if (gdl90Auto) {
        settings.gdl90Enabled = true;
        settings.findForeFlight = true;
    }
    return settings;
}

// Builds the parser, checks each value and collects the result. A bad value ends the reading at
// once with a usage error, so at most one error is reported per run.
CommandLineReading<TavrinOptions> ReadTavrinCommandLine(const QStringList &arguments)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Turns a flight simulator's data broker into NMEA 0183 position "
                       "sentences on a serial port and, when turned on, on the network.\n"
                       "Options override \"tavrin.ini\" for this run and are not saved."));
    const QCommandLineOption tcpPort(QStringLiteral("tcp-port"),
                                     QStringLiteral("Serve NMEA to TCP clients on <port> "
                                                    "(0 turns the server off)."),
                                     QStringLiteral("port"));
    const QCommandLineOption udp(QStringLiteral("udp"),
                                 QStringLiteral("Send each sentence as a UDP datagram to "
                                                "<host:port> (a broadcast address is fine; "
                                                "an IPv6 address in brackets, [::1]:10110)."),
                                 QStringLiteral("host:port"));
    const QCommandLineOption noGga(QStringLiteral("no-gga"),
                                   QStringLiteral("Send no GGA (altitude) sentences."));
    const QCommandLineOption serialStandard(
        QStringLiteral("serial-standard"),
        QStringLiteral("Standard NMEA on the serial line too: checksums and GGA sentences."));
    const QCommandLineOption xgps(QStringLiteral("xgps"),
                                  QStringLiteral("Send XGPS datagrams for tablet apps "
                                                 "(ForeFlight, Garmin Pilot) to <host:port>, "
                                                 "e.g. 255.255.255.255:49002."),
                                  QStringLiteral("host:port"));
    const QCommandLineOption gdl90(QStringLiteral("gdl90"),
                                   QStringLiteral("Send GDL 90 for tablet apps to <host:port>, "
                                                  "e.g. 255.255.255.255:4000, or with \"auto\" "
                                                  "to the ForeFlight apps found on the "
                                                  "network."),
                                   QStringLiteral("host:port|auto"));
    const QCommandLineOption reconnect(
        QStringLiteral("reconnect"),
        QStringLiteral("Reconnect to the broker automatically: a broker that cannot be "
                       "reached, or is lost, is tried again until it answers."));
    const QCommandLineOption connectNow(
        QStringLiteral("connect"),
        QStringLiteral("Press \"Connect to Broker\" at start, with the settings of "
                       "\"setup.cfg\"."));
    const QCommandLineOption broker(QStringLiteral("broker"),
                                    QStringLiteral("With --connect or --headless: the broker at "
                                                   "<host:port> instead of the one in "
                                                   "\"setup.cfg\", which is left as it is."),
                                    QStringLiteral("host:port"));
    const QCommandLineOption serialPort(QStringLiteral("serial-port"),
                                        QStringLiteral("With --connect or --headless: serial "
                                                       "port <n> (1 to 4) instead of the one in "
                                                       "\"setup.cfg\"."),
                                        QStringLiteral("n"));
    const QCommandLineOption headless(
        QStringLiteral("headless"),
        QStringLiteral("No window and no display: connect, send sentences to the serial "
                       "port and every output, report on standard error. SIGINT or SIGTERM "
                       "ends it."));
    const QCommandLineOption log(QStringLiteral("log"),
                                 QStringLiteral("With --headless: record the sentences to "
                                                "<file>; an existing file is kept and "
                                                "<file>-2, <file>-3... is used instead."),
                                 QStringLiteral("file"));
    // Every option must be on the parser before ReadCommonOptions is handed it.
    parser.addOptions({tcpPort, udp, noGga, serialStandard, xgps, gdl90, reconnect, connectNow,
                       broker, serialPort, headless, log});
    // Either helper may settle the run with its own answer, which is returned before any option
    // value is read.
    if (std::optional<CommandLineAnswer> answer = ReadCommonOptions(parser, kProgram, arguments))
        return *answer;
    if (std::optional<CommandLineAnswer> answer = RefuseArguments(parser, kProgram))
        return *answer;

    TavrinOptions options;
    if (parser.isSet(tcpPort)) {
        bool ok = false;
        const int port = parser.value(tcpPort).toInt(&ok);
        // The check admits 0 to 65535, with 0 kept as the off value that appliedTo understands.
        // Text such as "abc" fails toInt and gets the usage error.
        if (!ok || port < 0 || port > 65535)
            return UsageError(
                kProgram, QStringLiteral("--tcp-port wants a port from 1 to 65535, or 0 for off"));
        options.tcpPort = port;
    }
    if (parser.isSet(udp)) {
        // The same host:port reading serves --udp, --xgps, --gdl90 and --broker; only the error
        // text differs.
        const std::optional<std::pair<QString, int>> target = HostAndPortFromText(parser.value(udp));
        if (!target)
            return UsageError(kProgram, QStringLiteral("--udp wants host:port, e.g. "
                                                       "192.168.1.255:10110 or [::1]:10110"));
        options.udpHost = target->first;
        options.udpPort = target->second;
    }
    if (parser.isSet(xgps)) {
        const std::optional<std::pair<QString, int>> target = HostAndPortFromText(parser.value(xgps));
        if (!target)
            return UsageError(kProgram, QStringLiteral("--xgps wants host:port, e.g. "
                                                       "255.255.255.255:49002"));
        options.xgpsHost = target->first;
        options.xgpsPort = target->second;
    }
    // "auto" is tested on the raw text before the parsed result is used, so it never reaches the
    // host:port error. Any other text must parse as host:port.
    if (parser.isSet(gdl90)) {
        const QString value = parser.value(gdl90);
        const std::optional<std::pair<QString, int>> target = HostAndPortFromText(value);
        if (value == QLatin1String("auto")) {
            options.gdl90Auto = true;
        } else if (!target) {
            return UsageError(kProgram, QStringLiteral("--gdl90 wants host:port, e.g. "
                                                       "255.255.255.255:4000, or auto"));
        } else {
            options.gdl90Host = target->first;
            options.gdl90Port = target->second;
        }
    }
    // Plain switches need no checking; an absent one stays false.
    options.noGga = parser.isSet(noGga);
    options.serialStandard = parser.isSet(serialStandard);
    options.reconnect = parser.isSet(reconnect);
    options.connect = parser.isSet(connectNow);
    options.headless = parser.isSet(headless);
    // --broker and --serial-port only replace setup.cfg values for a connection this run makes, so
    // either is refused without --connect or --headless.
    const bool connects = options.connect || options.headless;
    if (parser.isSet(broker)) {
        if (!connects)
            return UsageError(kProgram, QStringLiteral("--broker is used with --connect or "
                                                       "--headless"));
        const std::optional<std::pair<QString, int>> address = HostAndPortFromText(parser.value(broker));
        // brokerPort is a qint16, whose largest value is 32767, so a port such as 40000 is refused
        // here instead of being cast to a wrong value below.
        if (!address || address->second > 32767)
            return UsageError(kProgram, QStringLiteral("--broker wants host:port with a port "
                                                       "from 1 to 32767, e.g. 127.0.0.1:1863"));
        options.brokerHost = address->first;
        options.brokerPort = qint16(address->second);
    }
    if (parser.isSet(serialPort)) {
        if (!connects)
            return UsageError(kProgram, QStringLiteral("--serial-port is used with --connect "
                                                       "or --headless"));
        bool ok = false;
        const int port = parser.value(serialPort).toInt(&ok);
        // Only the numbers 1 to 4 are accepted; "0", "5" or non-numeric text is a usage error.
        if (!ok || port < 1 || port > 4)
            return UsageError(kProgram, QStringLiteral("--serial-port wants 1, 2, 3 or 4"));
        options.serialPort = qint16(port);
    }
    // --log needs --headless. An empty name is refused here; picking an unused file name is left
    // to the headless run.
    if (parser.isSet(log)) {
        if (!options.headless)
            return UsageError(kProgram, QStringLiteral("--log is used with --headless; in the "
                                                       "window, \"&Create a Log\" records"));
        if (parser.value(log).isEmpty())
            return UsageError(kProgram, QStringLiteral("--log wants a file name"));
        options.log = parser.value(log);
    }
    // The filled options convert to a successful CommandLineReading.
    return options;
}

// Loads the network settings from path, then lays this run's options over the loaded value.
NetworkOutputSettings NetworkOutputForThisRun(const TavrinOptions &options, const QString &path)
{
    return options.appliedTo(LoadNetworkOutputSettings(path));
}

// Loads the tablet settings from path, then lays the XGPS and GDL 90 options over the loaded
// value.
TabletOutputSettings TabletOutputForThisRun(const TavrinOptions &options, const QString &path)
{
    return options.appliedTo(LoadTabletOutputSettings(path));
}
