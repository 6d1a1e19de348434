#include "app/TavrinCommandLine.h"

#include <QCommandLineParser>

namespace {

const QString kProgram = QStringLiteral("tavrin");

} // namespace

NetworkOutputSettings TavrinOptions::appliedTo(NetworkOutputSettings settings) const
{
    if (tcpPort) {
        settings.tcpEnabled = *tcpPort != 0;
        if (*tcpPort != 0)
            settings.tcpPort = *tcpPort;
    }
    if (udpHost) {
        settings.udpEnabled = true;
        settings.udpHost = *udpHost;
        settings.udpPort = udpPort;
    }
    if (noGga)
        settings.ggaEnabled = false;
    if (serialStandard)
        settings.serialStandard = true;
    return settings;
}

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
    parser.addOptions({tcpPort, udp, noGga, serialStandard});
    if (std::optional<CommandLineAnswer> answer = ReadCommonOptions(parser, kProgram, arguments))
        return *answer;
    if (std::optional<CommandLineAnswer> answer = RefuseArguments(parser, kProgram))
        return *answer;

    TavrinOptions options;
    if (parser.isSet(tcpPort)) {
        bool ok = false;
        const int port = parser.value(tcpPort).toInt(&ok);
        if (!ok || port < 0 || port > 65535)
            return UsageError(
                kProgram, QStringLiteral("--tcp-port wants a port from 1 to 65535, or 0 for off"));
        options.tcpPort = port;
    }
    if (parser.isSet(udp)) {
        const std::optional<std::pair<QString, int>> target = UdpTargetFromText(parser.value(udp));
        if (!target)
            return UsageError(kProgram, QStringLiteral("--udp wants host:port, e.g. "
                                                       "192.168.1.255:10110 or [::1]:10110"));
        options.udpHost = target->first;
        options.udpPort = target->second;
    }
    options.noGga = parser.isSet(noGga);
    options.serialStandard = parser.isSet(serialStandard);
    return options;
}

NetworkOutputSettings NetworkOutputForThisRun(const TavrinOptions &options, const QString &path)
{
    return options.appliedTo(LoadNetworkOutputSettings(path));
}
