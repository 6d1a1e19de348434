/*
 * Reads this run's tavrin options with QCommandLineParser into a CommandLine, which appliedTo then
 * lays over the network settings loaded from the ini file. ParseCommandLine ends the process
 * itself. Qt answers --help, --version and unknown options, and usageError exits with status 2 for
 * stray arguments or bad values. Only options actually given change anything, so a setting left
 * off the command line keeps its ini value.
 */
#include "app/CommandLine.h"

#include <QCommandLineParser>
#include <QCoreApplication>

#include <cstdio>
#include <cstdlib>

namespace {

// Prints the message and the help hint on standard error, then exits with the usage status 2 and
// never returns to the caller.
[[noreturn]] void usageError(const QString &message)
{
    std::fprintf(stderr, "tavrin: %s\nTry 'tavrin --help'.\n", qPrintable(message));
    std::exit(2);
}

} // namespace

NetworkOutputSettings CommandLine::appliedTo(NetworkOutputSettings settings) const
{
    // A given port of 0 turns the server off but leaves the port field as it was. For example,
    // --tcp-port 0 over an ini port of 10110 disables TCP and keeps settings.tcpPort at 10110.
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
    // These two flags can only switch GGA off or standard serial output on, so leaving them out
    // never reverses what the ini file says.
    if (noGga)
        settings.ggaEnabled = false;
    if (serialStandard)
        settings.serialStandard = true;
    return settings;
}

CommandLine ParseCommandLine(const QStringList &arguments)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Turns a flight simulator's data broker into NMEA 0183 position "
                       "sentences on a serial port and, when turned on, on the network.\n"
                       "Options override \"tavrin.ini\" for this run and are not saved."));
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption tcpPort(QStringLiteral("tcp-port"),
                                     QStringLiteral("Serve NMEA to TCP clients on <port> "
                                                    "(0 turns the server off)."),
                                     QStringLiteral("port"));
    const QCommandLineOption udp(QStringLiteral("udp"),
                                 QStringLiteral("Send each sentence as a UDP datagram to "
                                                "<host:port> (a broadcast address is fine)."),
                                 QStringLiteral("host:port"));
    const QCommandLineOption noGga(QStringLiteral("no-gga"),
                                   QStringLiteral("Send no GGA (altitude) sentences."));
    const QCommandLineOption serialStandard(
        QStringLiteral("serial-standard"),
        QStringLiteral("Standard NMEA on the serial line too: checksums and GGA sentences."));
    parser.addOptions({tcpPort, udp, noGga, serialStandard});
    parser.process(arguments); // answers --help and --version, refuses unknown options
    if (!parser.positionalArguments().isEmpty())
        usageError(
            QStringLiteral("unexpected argument \"%1\"").arg(parser.positionalArguments().first()));

    CommandLine options;
    if (parser.isSet(tcpPort)) {
        bool ok = false;
        const int port = parser.value(tcpPort).toInt(&ok);
        if (!ok || port < 0 || port > 65535)
            usageError(QStringLiteral("--tcp-port wants a port from 1 to 65535, or 0 for off"));
        options.tcpPort = port;
    }
    if (parser.isSet(udp)) {
        const QString value = parser.value(udp);
        // The last colon splits host from port, so "[::1]:10110" gives host "[::1]" and port 10110
        // before the brackets are stripped. Text with no colon leaves ok false and is refused.
        const qsizetype colon = value.lastIndexOf(QLatin1Char(':'));
        bool ok = false;
        const int port = colon < 0 ? 0 : value.mid(colon + 1).toInt(&ok);
        QString host = colon < 0 ? QString() : value.left(colon);
        if (host.startsWith(QLatin1Char('[')) && host.endsWith(QLatin1Char(']')))
            host = host.mid(1, host.size() - 2); // an IPv6 address written [::1]:10110
        if (!ok || port < 1 || port > 65535 || host.isEmpty())
            usageError(QStringLiteral("--udp wants host:port, e.g. 192.168.1.255:10110"));
        options.udpHost = host;
        options.udpPort = port;
    }
    options.noGga = parser.isSet(noGga);
    options.serialStandard = parser.isSet(serialStandard);
    return options;
}
