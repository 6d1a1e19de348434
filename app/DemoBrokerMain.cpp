// tavrin-demo-broker: answers Tavrin's polls with a made-up flight, for trying the
// program without a simulator and for testing the broker link against awkward peers.

#include <QCoreApplication>
#include <QDateTime>
#include <QSocketNotifier>

#include <csignal>
#include <cstdio>

#include <sys/socket.h>
#include <unistd.h>

#include "app/DemoBrokerCommandLine.h"
#include "app/DemoBrokerServer.h"

namespace {

const QString kProgram = QStringLiteral("tavrin-demo-broker");

// Holds both ends of a Unix socket pair. The signal handler writes to the second end, and a socket
// notifier in the event loop reads from the first.
int g_signalPipe[2] = {-1, -1};

// Only writes one byte, a call allowed in a signal handler. The write's result is ignored because
// nothing useful can be done about it there.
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
    // SA_RESTART lets system calls interrupted by the signal resume instead of failing.
    action.sa_flags = SA_RESTART;
    return ::sigaction(SIGINT, &action, nullptr) == 0 &&
           ::sigaction(SIGTERM, &action, nullptr) == 0;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(kProgram);
    QCoreApplication::setApplicationVersion(QStringLiteral(TAVRIN_VERSION));

    const CommandLineReading<DemoBrokerSettings> reading =
        ReadDemoBrokerCommandLine(QCoreApplication::arguments());
    if (!reading.settings)
        return GiveAnswer(reading.answer);
    DemoBrokerSettings settings = *reading.settings;
    // Without --start-time the flight starts at the current UTC time of day, taken in milliseconds
    // and divided by 1000.0. For example, 12:00:00.500 gives 43200.5.
    if (settings.startsNow)
        settings.start.secondsOfDay =
            QDateTime::currentDateTimeUtc().time().msecsSinceStartOfDay() / 1000.0;

    // Signals are hooked before the server listens, so a failure exits with status 1 before any
    // port is taken.
    if (!quitOnSignals(app)) {
        std::perror("tavrin-demo-broker: cannot catch signals");
        return kExitFailed;
    }

    DemoBrokerServer server(settings.start, settings.options);
    if (!server.listen(settings.address, settings.port)) {
        std::fprintf(stderr, "tavrin-demo-broker: cannot listen on %s port %u: %s\n",
                     qPrintable(settings.address.toString()), unsigned(settings.port),
                     qPrintable(server.errorString()));
        return kExitFailed;
    }
    // server.port() reports the port actually bound, which differs from the setting when --port 0
    // let the system choose.
    SayLine(QStringLiteral("Tavrin Demo Broker %1 listening on %2 port %3")
                .arg(QString::fromLatin1(DemoBrokerServer::kVersion), settings.address.toString())
                .arg(server.port()));

    return app.exec();
}
