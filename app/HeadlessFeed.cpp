/*
 * Runs tavrin without a window. RunHeadless works out the broker, the broker port and the serial
 * port from the options and the saved setup, and can start a log under an unused name. It then
 * wires the network and tablet outputs into a BrokerLink and enters the event loop. Progress and
 * faults go to standard error as single lines, and FaultLine reports a lasting fault once when it
 * starts and once when it clears. The stop-signal, failed-connection, lost-connection and
 * unopened-serial-port endings all go through one stop step, which closes the port, the files and
 * the connection before exiting with a status.
 */
#include "app/HeadlessFeed.h"

#include "feed/BrokerLink.h"
#include "feed/NetworkOutput.h"
#include "feed/TabletOutput.h"
#include "logs/LogRecording.h"
#include "logs/RecordFiles.h"
#include "logs/SetupSettings.h"
#include "settings/TavrinIni.h"
#include "state/Module1.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSocketNotifier>

#include <csignal>
#include <cstdio>
#include <functional>
#include <memory>

#ifdef Q_OS_UNIX
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace {

void say(const QString &line)
{
    // Written to standard error in the local 8-bit encoding and flushed, so each line shows at
    // once even when the stream is buffered.
    std::fputs((line + QLatin1Char('\n')).toLocal8Bit().constData(), stderr);
    std::fflush(stderr);
}

#ifdef Q_OS_UNIX
int g_signalPipe[2] = {-1, -1};

// Only writes one byte to the socket pair, a call allowed in a signal handler. The notifier on the
// other end does the real work in the event loop.
void signalArrived(int)
{
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write(g_signalPipe[0], &byte, 1);
}
#endif

// SIGINT and SIGTERM, seen from the event loop: a signal only writes one byte to a pipe,
// and onStop runs as a step of its own, so nothing is closed in the middle of another
// step. Elsewhere than on Unix the system's own handling stays.
class StopSignals
{
public:
    std::function<void()> onStop;

    StopSignals()
    {
#ifdef Q_OS_UNIX
        // If the socket pair cannot be made, no handler is installed and m_notifier stays empty.
        // isWatching reports this so the caller can give up.
        if (::socketpair(AF_UNIX, SOCK_STREAM, 0, g_signalPipe) != 0)
            return;
        m_notifier = std::make_unique<QSocketNotifier>(g_signalPipe[1], QSocketNotifier::Read);
        QObject::connect(m_notifier.get(), &QSocketNotifier::activated, m_notifier.get(), [this] {
            char byte = 0;
            [[maybe_unused]] const auto got = ::read(g_signalPipe[1], &byte, 1);
            m_notifier->setEnabled(false); // a second signal finds the feed stopped
            if (onStop)
                onStop();
        });
        std::signal(SIGINT, signalArrived);
        std::signal(SIGTERM, signalArrived);
#endif
    }
    ~StopSignals()
    {
#ifdef Q_OS_UNIX
        if (!m_notifier)
            return;
        // Default handlers are put back before the pair is closed, so a late signal no longer
        // writes to a closed descriptor.
        std::signal(SIGINT, SIG_DFL);
        std::signal(SIGTERM, SIG_DFL);
        m_notifier.reset();
        ::close(g_signalPipe[0]);
        ::close(g_signalPipe[1]);
#endif
    }
    StopSignals(const StopSignals &) = delete;
    StopSignals &operator=(const StopSignals &) = delete;

#ifdef Q_OS_UNIX
    bool isWatching() const
    {
        return m_notifier != nullptr;
    }

private:
    std::unique_ptr<QSocketNotifier> m_notifier;
#else
    // Without Unix there is nothing to set up, so it always reports watching.
    bool isWatching() const
    {
        return true;
    }
#endif
};

// One lasting fault: said when it starts and when it is over, not on every repeat.
class FaultLine
{
public:
    explicit FaultLine(QString over)
        : m_over(std::move(over))
    {}
    // Repeats of the same text are silent. A new non-empty text is said, and an empty one says the
    // recovery line. For example, "down", "down", "" print "down" and then the recovery line,
    // while an empty first call says nothing.
    void set(const QString &text)
    {
        if (text == m_text)
            return;
        if (!text.isEmpty())
            say(text);
        else
            say(m_over);
        m_text = text;
    }

private:
    QString m_over;
    QString m_text;
};

} // namespace

QString UnusedLogName(const QString &path)
{
    // A free path is used as given. Otherwise "-2", "-3" and so on go before the last extension,
    // so "flight.log" becomes "flight-2.log" when only "flight.log" exists. A name whose only dot
    // is its first character, like ".log", gets the number at its end.
    if (!QFileInfo::exists(path))
        return path;
    const QFileInfo file(path);
    const QString name = file.fileName();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    const QString stem = dot > 0 ? name.left(dot) : name;
    const QString extension = dot > 0 ? name.mid(dot) : QString();
    const QString folder = path.left(path.size() - name.size());
    for (int n = 2;; ++n) {
        const QString candidate = folder + stem + QStringLiteral("-%1").arg(n) + extension;
        if (!QFileInfo::exists(candidate))
            return candidate;
    }
}

int RunHeadless(const TavrinOptions &options)
{
    // The broker and port as "Connect to Broker" would take them, the options in place.
    const std::optional<SetupSettings> saved = ReadSetupSettings();
    // The command-line value wins over the saved one. With neither, the host stays empty and the
    // check below refuses to run.
    QString host = options.brokerHost.value_or(saved ? saved->host : QString());
    std::optional<qint16> port = options.brokerPort;
    if (!port && saved)
        port = PortNumberFromText(saved->port);
    if (host.trimmed().isEmpty() || !port || *port < 1) {
        say(QStringLiteral("tavrin: no broker to connect to: \"%1\" holds none; give "
                           "--broker HOST:PORT")
                .arg(kSettingsFileName));
        return kExitUsage;
    }
    // The saved serial port is used only when it reads as 1 to 4; otherwise port 1 is the default.
    qint16 serialPort = 1;
    if (options.serialPort)
        serialPort = *options.serialPort;
    else if (saved && saved->serialPort.toInt() >= 1 && saved->serialPort.toInt() <= 4)
        serialPort = qint16(saved->serialPort.toInt());
    Module1::BrokerHost = host;
    Module1::BrokerPort = *port;
    Module1::CommPortNumber = serialPort;
    const QString broker = QStringLiteral("%1:%2").arg(host).arg(*port);

    // Signals are watched before the log is started, so a failure here leaves no log file behind.
    StopSignals signals;
    if (!signals.isWatching()) {
        say(QStringLiteral("tavrin: cannot watch for SIGINT and SIGTERM"));
        return kExitFailed;
    }

    if (options.log) {
        const QString path = UnusedLogName(*options.log);
        QString error;
        if (!StartLogRecording(path, &error)) {
            say(QStringLiteral("tavrin: the log %1 cannot be created: %2")
                    .arg(QDir::toNativeSeparators(path), error));
            return kExitFailed;
        }
        // Both paths are named when the log had to go under a new name, so the user can find it.
        if (path == *options.log)
            say(QStringLiteral("recording to %1").arg(QDir::toNativeSeparators(path)));
        else
            say(QStringLiteral("recording to %1 (%2 exists and is kept)")
                    .arg(QDir::toNativeSeparators(path), QDir::toNativeSeparators(*options.log)));
    }

    NetworkOutput network;
    FaultLine networkFault(QStringLiteral("network output working again"));
    // The fault signal is connected before apply, and the fault is read again after it.
    // FaultLine's same-text check keeps a fault already reported during apply from being said
    // twice.
    QObject::connect(&network, &NetworkOutput::faultChanged, &network,
                     [&](const QString &text) { networkFault.set(text); });
    network.apply(NetworkOutputForThisRun(options));
    networkFault.set(network.fault());
    TabletOutput tablets;
    FaultLine tabletFault(QStringLiteral("tablet apps' output working again"));
    QObject::connect(&tablets, &TabletOutput::faultChanged, &tablets,
                     [&](const QString &text) { tabletFault.set(text); });
    tablets.apply(TabletOutputForThisRun(options));
    tabletFault.set(tablets.fault());
    if (tablets.isOn())
        say(tablets.destinations());

    BrokerLink link;
    link.setSerialPort(serialPort, ConfiguredSerialDevice);
    link.setRecorder(RecordPosition);
    link.setNetworkOutput(&network);
    link.addOutput(&tablets);
    link.setReconnect(options.reconnect || LoadBrokerSettings().reconnect);

    // Ends the feed: the port and the log closed, then the connection.
    auto stop = [&](int status) {
        link.closeSerial();
        CloseAllFiles();
        link.closeConnection();
        // This makes the QCoreApplication::exec call at the end return this status.
        QCoreApplication::exit(status);
    };
    signals.onStop = [&] {
        say(QStringLiteral("stopped"));
        stop(kExitDone);
    };
    QObject::connect(&link, &BrokerLink::connected, &link,
                     [&] { say(QStringLiteral("connected to %1").arg(broker)); });
    QString waiting;
    // Only the start of a wait is said, and further texts during the same wait are kept silently.
    // An empty text marks the wait as over, so the next wait is said again.
    QObject::connect(&link, &BrokerLink::brokerWaitChanged, &link, [&](const QString &text) {
        if (waiting.isEmpty() && !text.isEmpty())
            say(text);
        waiting = text;
    });
    // A failed first connection and a lost connection both end the run with status 1 through stop.
    QObject::connect(&link, &BrokerLink::connectionFailed, &link, [&](int number) {
        say(QStringLiteral("tavrin: cannot reach the broker at %1 (WinSock error %2); "
                           "--reconnect keeps trying")
                .arg(broker)
                .arg(number));
        stop(kExitFailed);
    });
    QObject::connect(&link, &BrokerLink::connectionError, &link, [&](int number) {
        say(QStringLiteral("tavrin: the broker at %1 is lost (WinSock error %2); "
                           "--reconnect keeps trying")
                .arg(broker)
                .arg(number));
        stop(kExitFailed);
    });
    // The first empty serial fault is taken as the port having opened. A fault before that ends
    // the run with status 1. Later faults go through serialFault, whose recovery line repeats the
    // port line.
    bool serialOpened = false;
    const QString serialLine = QStringLiteral("serial port %1: %2")
                                   .arg(serialPort)
                                   .arg(ConfiguredSerialDevice(serialPort));
    FaultLine serialFault(serialLine);
    QObject::connect(&link, &BrokerLink::serialFaultChanged, &link, [&](const QString &text) {
        if (!serialOpened && text.isEmpty()) {
            serialOpened = true;
            say(serialLine);
            return;
        }
        if (!serialOpened) {
            say(QStringLiteral("tavrin: ") + text);
            stop(kExitFailed);
            return;
        }
        serialFault.set(text);
    });
    QObject::connect(&link, &BrokerLink::logFaultChanged, &link,
                     [&](const QString &text) { say(text); });

    link.startPolling();
    link.connectToBroker(host, *port);
    return QCoreApplication::exec();
}
