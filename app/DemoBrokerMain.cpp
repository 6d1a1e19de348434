// tavrin-demo-broker: answers Tavrin's polls with a made-up flight, for trying the
// program without a simulator and for testing the broker link against awkward peers.

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDateTime>
#include <QHostAddress>
#include <QRegularExpression>
#include <QSocketNotifier>

#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <optional>

#include <sys/socket.h>
#include <unistd.h>

#include "app/DemoBrokerServer.h"

namespace {

constexpr quint16 kDefaultPort = 1863;
constexpr int kBadOptionsExit = 1;
constexpr int kCannotListenExit = 2;

int g_signalPipe[2] = {-1, -1};

void forwardSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write(g_signalPipe[1], &byte, 1);
}

// SIGINT and SIGTERM become a normal quit of the event loop, so open sockets are closed
// and the exit status is 0.
bool quitOnSignals(QCoreApplication &app)
{
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, g_signalPipe) != 0)
        return false;
    auto *notifier = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, &app);
    QObject::connect(notifier, &QSocketNotifier::activated, &app, [&app] {
        char byte;
        [[maybe_unused]] const auto read = ::read(g_signalPipe[0], &byte, 1);
        SayLine(QStringLiteral("stopping on signal"));
        app.quit();
    });
    struct sigaction action = {};
    action.sa_handler = forwardSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    return ::sigaction(SIGINT, &action, nullptr) == 0 &&
           ::sigaction(SIGTERM, &action, nullptr) == 0;
}

[[noreturn]] void failOptions(const QString &message)
{
    std::fprintf(stderr, "%s: %s\n", qPrintable(QCoreApplication::applicationName()),
                 qPrintable(message));
    std::fprintf(stderr, "Try '%s --help' for the options.\n",
                 qPrintable(QCoreApplication::applicationName()));
    std::exit(kBadOptionsExit);
}

double numberOption(const QCommandLineParser &parser, const QString &name, double low, double high)
{
    bool ok = false;
    const double value = parser.value(name).toDouble(&ok);
    if (!ok || !std::isfinite(value) || value < low || value > high)
        failOptions(QStringLiteral("--%1 wants a number from %2 to %3, not \"%4\"")
                        .arg(name)
                        .arg(low)
                        .arg(high)
                        .arg(parser.value(name)));
    return value;
}

int countOption(const QCommandLineParser &parser, const QString &name, int low)
{
    bool ok = false;
    const int value = parser.value(name).toInt(&ok);
    if (!ok || value < low)
        failOptions(QStringLiteral("--%1 wants a whole number of at least %2, not \"%3\"")
                        .arg(name)
                        .arg(low)
                        .arg(parser.value(name)));
    return value;
}

std::optional<int> secondsOfDay(const QString &hoursMinutes)
{
    static const QRegularExpression pattern(QStringLiteral("^(\\d{1,2}):(\\d{2})$"));
    const QRegularExpressionMatch match = pattern.match(hoursMinutes);
    if (!match.hasMatch())
        return std::nullopt;
    const int hours = match.captured(1).toInt();
    const int minutes = match.captured(2).toInt();
    if (hours > 23 || minutes > 59)
        return std::nullopt;
    return hours * 3600 + minutes * 60;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("tavrin-demo-broker"));
    QCoreApplication::setApplicationVersion(QString::fromLatin1(DemoBrokerServer::kVersion));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Demo data broker for Tavrin: serves a simulated flight to clients that poll it."));
    parser.addHelpOption();
    parser.addVersionOption();
    const DemoBrokerFlight::State defaults;
    parser.addOptions({
        {QStringLiteral("address"), QStringLiteral("Address to listen on (default 127.0.0.1)."),
         QStringLiteral("ip"), QStringLiteral("127.0.0.1")},
        {QStringLiteral("port"),
         QStringLiteral("TCP port to listen on (default 1863; 0 takes any free one)."),
         QStringLiteral("port"), QString::number(kDefaultPort)},
        {QStringLiteral("lat"),
         QStringLiteral("Start latitude, degrees, north positive (default 51.47)."),
         QStringLiteral("degrees"), QString::number(defaults.latitude)},
        {QStringLiteral("lon"),
         QStringLiteral("Start longitude, degrees, east positive (default -0.4543)."),
         QStringLiteral("degrees"), QString::number(defaults.longitude)},
        {QStringLiteral("heading"), QStringLiteral("Initial track, degrees true (default 270)."),
         QStringLiteral("degrees"), QString::number(defaults.track)},
        {QStringLiteral("speed"), QStringLiteral("Ground speed, knots (default 250)."),
         QStringLiteral("knots"), QString::number(defaults.groundSpeed)},
        {QStringLiteral("altitude"),
         QStringLiteral("Start altitude, feet (default 3500); the flight climbs to %1 ft or stays "
                        "level if higher.")
             .arg(DemoBrokerFlight::kLowestCruiseAltitude),
         QStringLiteral("feet"), QString::number(defaults.altitude)},
        {QStringLiteral("start-time"),
         QStringLiteral("UTC time of day to start at (default: now)."), QStringLiteral("hh:mm")},
        {QStringLiteral("time-scale"),
         QStringLiteral("Simulated seconds per real second (default 1)."), QStringLiteral("factor"),
         QStringLiteral("1")},
        {QStringLiteral("fragment"),
         QStringLiteral("Split each reply into N writes, %1 ms apart.")
             .arg(DemoBrokerServer::kFragmentPause.count()),
         QStringLiteral("N")},
        {QStringLiteral("join"), QStringLiteral("Answer every two polls with one write.")},
        {QStringLiteral("damage-every"),
         QStringLiteral("Damage every Nth reply (its lam value becomes x1y)."),
         QStringLiteral("N")},
        {QStringLiteral("drop-after"), QStringLiteral("Close each connection after N replies."),
         QStringLiteral("N")},
        {QStringLiteral("verbose"), QStringLiteral("Also print the lines that are ignored.")},
        {QStringLiteral("quiet"), QStringLiteral("Do not print each reply sent.")},
    });
    parser.process(app); // exits on --help, --version and unknown options
    if (!parser.positionalArguments().isEmpty())
        failOptions(
            QStringLiteral("unexpected argument \"%1\"").arg(parser.positionalArguments().first()));

    QHostAddress address;
    if (!address.setAddress(parser.value(QStringLiteral("address"))))
        failOptions(QStringLiteral("--address wants an IP address such as 127.0.0.1, not \"%1\"")
                        .arg(parser.value(QStringLiteral("address"))));
    bool portOk = false;
    const quint16 port = parser.value(QStringLiteral("port")).toUShort(&portOk);
    if (!portOk)
        failOptions(QStringLiteral("--port wants a number from 0 to 65535, not \"%1\"")
                        .arg(parser.value(QStringLiteral("port"))));

    DemoBrokerFlight::State start;
    start.latitude = numberOption(parser, QStringLiteral("lat"), -90, 90);
    start.longitude = numberOption(parser, QStringLiteral("lon"), -180, 180);
    start.track = numberOption(parser, QStringLiteral("heading"), 0, 360);
    start.groundSpeed = numberOption(parser, QStringLiteral("speed"), 0, 5000);
    start.altitude = numberOption(parser, QStringLiteral("altitude"), -1500, 100000);
    if (parser.isSet(QStringLiteral("start-time"))) {
        const std::optional<int> seconds = secondsOfDay(parser.value(QStringLiteral("start-time")));
        if (!seconds)
            failOptions(QStringLiteral("--start-time wants hh:mm, such as 09:05, not \"%1\"")
                            .arg(parser.value(QStringLiteral("start-time"))));
        start.secondsOfDay = *seconds;
    } else {
        start.secondsOfDay = QDateTime::currentDateTimeUtc().time().msecsSinceStartOfDay() / 1000.0;
    }

    DemoBrokerOptions options;
    options.timeScale = numberOption(parser, QStringLiteral("time-scale"), 0, 1e6);
    if (parser.isSet(QStringLiteral("fragment")))
        options.fragments = countOption(parser, QStringLiteral("fragment"), 1);
    options.join = parser.isSet(QStringLiteral("join"));
    if (parser.isSet(QStringLiteral("damage-every")))
        options.damageEvery = countOption(parser, QStringLiteral("damage-every"), 1);
    if (parser.isSet(QStringLiteral("drop-after")))
        options.dropAfter = countOption(parser, QStringLiteral("drop-after"), 1);
    options.verbose = parser.isSet(QStringLiteral("verbose"));
    options.quiet = parser.isSet(QStringLiteral("quiet"));

    if (!quitOnSignals(app)) {
        std::perror("tavrin-demo-broker: cannot catch signals");
        return kCannotListenExit;
    }

    DemoBrokerServer server(start, options);
    if (!server.listen(address, port)) {
        std::fprintf(stderr, "tavrin-demo-broker: cannot listen on %s port %u: %s\n",
                     qPrintable(address.toString()), unsigned(port),
                     qPrintable(server.errorString()));
        return kCannotListenExit;
    }
    SayLine(QStringLiteral("Tavrin Demo Broker %1 listening on %2 port %3")
                .arg(QString::fromLatin1(DemoBrokerServer::kVersion), address.toString())
                .arg(server.port()));

    return app.exec();
}
