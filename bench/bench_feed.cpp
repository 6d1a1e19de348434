// The live feed against a broker in another process: poll timing, reply-to-serial
// latency and processor time while polling (`polls`), and resident memory while a broker
// floods the link with replies (`flood`). With --window the link runs inside the real
// client window (offscreen platform), otherwise alone.
//
//   bench_feed polls --seconds 600 [--window]
//   bench_feed flood --replies 1000000 [--window]

#include "bench/BenchSupport.h"

#include "feed/BrokerLink.h"
#include "feed/SerialChannel.h"
#include "state/Module1.h"
#include "tests/TestSupport.h"
#include "ui/FrmClient.h"
#include "ui/PlatformServices.h"
#include "ui/WindowRegistry.h"

#include <QApplication>
#include <QCoreApplication>
#include <QTimer>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

// The expected poll period, set against the gaps between poll requests as the broker saw them
// arrive.
constexpr double kPollMs = 1080.0;

struct Options
{
    QString mode;
    double seconds = 600;
    long replies = 1'000'000;
    bool window = false;
};

// The mode is always the first argument. Flags are read from the second argument on, and a flag
// that needs a value is ignored when it comes last.
Options parse(int argc, char *argv[])
{
    Options options;
    if (argc > 1)
        options.mode = QString::fromLatin1(argv[1]);
    for (int i = 2; i < argc; ++i) {
        const QByteArray arg = argv[i];
        if (arg == "--seconds" && i + 1 < argc)
            options.seconds = std::atof(argv[++i]);
        else if (arg == "--replies" && i + 1 < argc)
            options.replies = std::atol(argv[++i]);
        else if (arg == "--window")
            options.window = true;
    }
    return options;
}

// The application object, and a link that is either the client window's or a bare one.
struct Feed
{
    std::unique_ptr<QCoreApplication> app;
    std::unique_ptr<BrokerLink> bareLink;
    BrokerLink *link = nullptr;

    // A window needs QApplication for its widgets, and the bare link needs only QCoreApplication.
    // The serial-device function ignores the port number and always returns the pty's path. Port 1
    // here matches the port handed to setSerialPort for the bare link.
    Feed(int &argc, char *argv[], bool window, const QString &serialDevice, qint16 port)
    {
        if (window)
            app = std::make_unique<QApplication>(argc, argv);
        else
            app = std::make_unique<QCoreApplication>(argc, argv);
        Platform().serialDevice = [serialDevice](int) { return serialDevice; };
        Module1::CommPortNumber = 1;
        Module1::BrokerHost = QStringLiteral("127.0.0.1");
        Module1::BrokerPort = port;
        if (window) {
            link = &ShowClientWindow()->link();
        } else {
            // For the bare link, the order is the serial port first, then polling, then the
            // connection to the broker.
            bareLink = std::make_unique<BrokerLink>();
            link = bareLink.get();
            link->setSerialPort(1, Platform().serialDevice);
            link->startPolling();
            link->connectToBroker(Module1::BrokerHost, Module1::BrokerPort);
        }
    }
};

QString where(bool window)
{
    return window ? QStringLiteral("client window") : QStringLiteral("link alone");
}

int runPolls(int argc, char *argv[], const Options &options)
{
    // The pty and the broker are set up before Feed builds the application object, because the
    // broker's child process must be forked before Qt starts its threads.
    PtyPair pty;
    BrokerPlan plan;
    plan.mode = BrokerPlan::Mode::AnswerPolls;
    plan.replies = FlightReplies(4096);
    plan.ptyMaster = pty.master();
    BrokerProcess broker;
    if (!pty.isValid() || !broker.start(plan)) {
        std::fprintf(stderr, "bench_feed: cannot start the broker or the pseudo-terminal\n");
        return 1;
    }

    Feed feed(argc, argv, options.window, pty.devicePath(), broker.port());
    std::vector<std::int64_t> handed, shown;
    // Room for 65,536 entries. At one sentence per 1.08 s, the default 600 s needs about 556, so
    // the vectors are not reallocated during the run.
    handed.reserve(1 << 16);
    shown.reserve(1 << 16);
    // Connected after the window's own slot: the time at which the text box has been set.
    QObject::connect(feed.link, &BrokerLink::statusTextChanged, feed.link,
                     [&] { shown.push_back(MonotonicNs()); });
    std::int64_t cpuStart = 0, wallStart = 0, cpuEnd = 0, wallEnd = 0;
    std::vector<long> faults; // pages read back from the disk, counted at each sentence
    faults.reserve(1 << 16);
    const double stolenBefore = StolenMs();
    QObject::connect(feed.link, &BrokerLink::sentenceSent, feed.link, [&] {
        handed.push_back(MonotonicNs());
        faults.push_back(MajorFaults());
        // The processor and wall clocks start at the first sentence, so start-up and connecting
        // are left out of the share printed below.
        if (handed.size() == 1) {
            cpuStart = ProcessCpuNs();
            wallStart = MonotonicNs();
        }
    });
    // The run ends after the requested seconds. The end readings are taken here, before the event
    // loop stops.
    QTimer::singleShot(int(options.seconds * 1000), feed.app.get(), [&] {
        cpuEnd = ProcessCpuNs();
        wallEnd = MonotonicNs();
        QCoreApplication::quit();
    });
    QCoreApplication::exec();
    const BrokerRecord record = broker.finish();

    const QString label = where(options.window);
    // At least three polls give at least two periods to compare. At least two sentences give a
    // processor window that is not empty.
    if (record.polls.size() < 3 || handed.size() < 2) {
        std::fprintf(stderr, "bench_feed: too few polls (%zu) or sentences (%zu)\n",
                     record.polls.size(), handed.size());
        return 1;
    }

    // Poll timing, as the broker saw the requests arrive.
    std::vector<double> periods, deviations;
    for (size_t i = 1; i < record.polls.size(); ++i) {
        // Periods are in milliseconds. For example, polls 1,080,400,000 ns apart give a period of
        // 1080.4 ms and a deviation of 0.4 ms.
        const double period = double(record.polls[i] - record.polls[i - 1]) / 1e6;
        periods.push_back(period);
        deviations.push_back(std::fabs(period - kPollMs));
    }
    const size_t n = periods.size();
    const double mean = Mean(periods);
    size_t within = 0;
    for (double d : deviations)
        within += d <= 5.0 ? 1 : 0;
    const double withinShare = 100.0 * double(within) / double(n);
    // Drift is the whole span less n periods of 1080 ms. For example, 556 periods spanning 600,482
    // ms against 600,480 ms give a drift of 2 ms.
    const double drift =
        double(record.polls.back() - record.polls.front()) / 1e6 - double(n) * kPollMs;
    PrintRow(QStringLiteral("Poll period, mean of %1 periods (%2)").arg(n).arg(label),
             QStringLiteral("%1 ms").arg(Fixed(mean, 3)), QStringLiteral("1080 ± 0.5 ms"),
             std::fabs(mean - kPollMs) <= 0.5);
    PrintRow(QStringLiteral("Poll periods within 5 ms of 1080 ms (%1)").arg(label),
             QStringLiteral("%1 % (p99 off by %2 ms, worst %3 ms)")
                 .arg(Fixed(withinShare, 2), Fixed(Percentile(deviations, 0.99), 3),
                      Fixed(Percentile(deviations, 1.0), 3)),
             QStringLiteral("≥ 99 %"), withinShare >= 99.0);
    PrintRow(
        QStringLiteral("Poll drift: last poll against first + %1 × 1080 ms (%2)").arg(n).arg(label),
        QStringLiteral("%1 ms").arg(Fixed(drift, 3)),
        QStringLiteral("none (within one period's 5 ms)"), std::fabs(drift) <= 5.0);

    // Latency: broker's send() to the sentence handed to the serial port, and to the
    // sentence's line end read at the far end of the pseudo-terminal.
    const size_t pairs = std::min(record.repliesSent.size(), handed.size());
    std::vector<double> latency, onLine;
    for (size_t i = 0; i < pairs; ++i)
        latency.push_back(double(handed[i] - record.repliesSent[i]) / 1e6);
    for (size_t i = 0; i < std::min(pairs, record.lineArrivals.size()); ++i)
        onLine.push_back(double(record.lineArrivals[i] - record.repliesSent[i]) / 1e6);
    const double median = Percentile(latency, 0.5);
    const double p99 = Percentile(latency, 0.99);
    PrintRow(QStringLiteral("Latency, broker send → sentence handed to serial port, median "
                            "(%1 replies, %2)")
                 .arg(pairs)
                 .arg(label),
             QStringLiteral("%1 ms").arg(Fixed(median, 3)), QStringLiteral("< 0.2 ms"),
             median < 0.2);
    // Replies after which pages of the program had to be read back from the disk: code
    // the system dropped from memory while the program slept between polls.
    int slow = 0, slowPagedIn = 0, pagedIn = 0;
    // Starts at the second pair, because each reply's fault count is compared with the count at
    // the reply before it. A rise means pages were read back from the disk between the two. A
    // latency of 2 ms or more counts as slow.
    for (size_t i = 1; i < pairs; ++i) {
        const bool paged = faults[i] > faults[i - 1];
        pagedIn += paged ? 1 : 0;
        if (latency[i] >= 2.0) {
            ++slow;
            slowPagedIn += paged ? 1 : 0;
        }
    }
    PrintRow(QStringLiteral("Latency, same, 99th percentile"),
             QStringLiteral("%1 ms (worst %2 ms)")
                 .arg(Fixed(p99, 3), Fixed(Percentile(latency, 1.0), 3)),
             QStringLiteral("< 2 ms"), p99 < 2.0);
    PrintRow(QStringLiteral("  replies of 2 ms or more: all / just after pages of the program "
                            "were read back from the disk (as were %1 of all replies)")
                 .arg(pagedIn),
             QStringLiteral("%1 / %2").arg(slow).arg(slowPagedIn));
    // Before the serial port, the sentence is shown: the share of that step in the latency.
    std::vector<double> showing;
    for (size_t i = 0; i < std::min(pairs, shown.size()); ++i)
        showing.push_back(double(shown[i] - record.repliesSent[i]) / 1e6);
    // The shown times are collected in both modes, but they are printed only for the window.
    if (options.window) {
        PrintRow(QStringLiteral("  of which: broker send → sentence shown (text box set), "
                                "median / p99"),
                 QStringLiteral("%1 / %2 ms")
                     .arg(Fixed(Percentile(showing, 0.5), 3), Fixed(Percentile(showing, 0.99), 3)));
    }
    if (!onLine.empty()) {
        PrintRow(QStringLiteral("Latency, broker send → line end read on the pty, median / p99"),
                 QStringLiteral("%1 / %2 ms")
                     .arg(Fixed(Percentile(onLine, 0.5), 3), Fixed(Percentile(onLine, 0.99), 3)));
    }

    // Processor time of this process, from the first sentence to the end.
    const double cpuShare = 100.0 * double(cpuEnd - cpuStart) / double(wallEnd - wallStart);
    PrintRow(QStringLiteral("Processor, connected and polling (%1)").arg(label),
             QStringLiteral("%1 % of one core (%2 s in %3 s)")
                 .arg(Fixed(cpuShare, 3), Fixed(double(cpuEnd - cpuStart) / 1e9, 3),
                      Fixed(double(wallEnd - wallStart) / 1e9, 0)),
             QStringLiteral("< 0.2 %"), cpuShare < 0.2);
    PrintRow(QStringLiteral("  meanwhile: pages of the program read back from the disk / "
                            "processor time the host took from this machine"),
             QStringLiteral("%1 pages / %2 ms")
                 .arg(faults.empty() ? 0L : faults.back() - faults.front())
                 .arg(Fixed(StolenMs() - stolenBefore, 0)));
    // Fewer lines on the pty than paired sentences means some sentences handed to the serial port
    // never reached the far end.
    if (record.linesOnPty < qint64(pairs))
        std::fprintf(stderr, "bench_feed: only %lld of %zu sentences reached the pty\n",
                     static_cast<long long>(record.linesOnPty), pairs);
    return 0;
}

int runFlood(int argc, char *argv[], const Options &options)
{
    PtyPair pty;
    BrokerPlan plan;
    plan.mode = BrokerPlan::Mode::Flood;
    plan.replies = FlightReplies(4096);
    plan.floodCount = options.replies;
    plan.ptyMaster = pty.master();
    // The flood uses only line and byte counts, so no arrival time is kept for each line.
    plan.stampLines = false;
    BrokerProcess broker;
    if (!pty.isValid() || !broker.start(plan)) {
        std::fprintf(stderr, "bench_feed: cannot start the broker or the pseudo-terminal\n");
        return 1;
    }

    Feed feed(argc, argv, options.window, pty.devicePath(), broker.port());
    // Memory is sampled only after a tenth of the replies, with at least one. For example,
    // 1,000,000 replies give a warm-up of 100,000, and 5 replies give 1.
    const long warmUp = std::max(1L, options.replies / 10);
    long sentences = 0; // replies decoded and shown; the serial line may drop some
    long handed = 0;
    long warmKb = 0, endKb = 0, lowKb = 0, highKb = 0;
    std::int64_t warmAt = 0, endAt = 0;
    // Sentences handed to the serial port are counted apart from the sentences shown, since the
    // serial line may drop some of them.
    QObject::connect(feed.link, &BrokerLink::sentenceSent, feed.link, [&] { ++handed; });
    QObject::connect(feed.link, &BrokerLink::statusTextChanged, feed.link, [&] {
        ++sentences;
        if (sentences < warmUp)
            return;
        // Memory is sampled every 10,000 sentences, and also at the warm-up and at the last reply.
        // A lowKb of 0 means no sample yet, so the first sample sets it.
        if (sentences % 10000 == 0 || sentences == warmUp || sentences == options.replies) {
            const long kb = ResidentKb();
            lowKb = lowKb == 0 ? kb : std::min(lowKb, kb);
            highKb = std::max(highKb, kb);
            if (sentences == warmUp) {
                warmKb = kb;
                warmAt = MonotonicNs();
            }
            // The last reply takes the end reading and stops the loop. If it never comes, the
            // timer below stops the run instead.
            if (sentences == options.replies) {
                endKb = kb;
                endAt = MonotonicNs();
                QCoreApplication::quit();
            }
        }
    });
    // However slow the machine, a stalled flood must end the run.
    QTimer::singleShot(900'000, feed.app.get(), [] { QCoreApplication::quit(); });
    QCoreApplication::exec();
    // The peak is read in this process right after the loop, before the broker is stopped.
    const long peakKb = PeakResidentKb();
    const BrokerRecord record = broker.finish();

    const QString label = where(options.window);
    // A run cut short by the timer is reported as a failed row and exits with 1.
    if (sentences < options.replies) {
        PrintRow(
            QStringLiteral("Memory across %1 flooded replies (%2)").arg(options.replies).arg(label),
            QStringLiteral("run stopped after %1 sentences").arg(sentences),
            QStringLiteral("< 1 MB growth"), false);
        return 1;
    }
    const double growthMb = double(endKb - warmKb) / 1024.0;
    PrintRow(QStringLiteral("Resident memory across %1 flooded replies (%2): growth from "
                            "reply %3 to the last")
                 .arg(options.replies)
                 .arg(label)
                 .arg(warmUp),
             QStringLiteral("%1 MB (%2 → %3 MB; range %4–%5 MB; peak %6 MB)")
                 .arg(Fixed(growthMb, 2), Fixed(warmKb / 1024.0, 1), Fixed(endKb / 1024.0, 1),
                      Fixed(lowKb / 1024.0, 1), Fixed(highKb / 1024.0, 1),
                      Fixed(peakKb / 1024.0, 1)),
             QStringLiteral("< 1 MB growth"), growthMb < 1.0);
    // The rate counts only replies after the warm-up. For example, 900,000 replies over 45 s give
    // 20,000 replies/s.
    const double rate = double(options.replies - warmUp) / (double(endAt - warmAt) / 1e9);
    PrintRow(QStringLiteral("Flood throughput, broker → reply decoded and shown (%1)").arg(label),
             QStringLiteral("%1 replies/s; %2 sentences queued on the serial line, %3 reached "
                            "the pty, the rest dropped while the line was behind")
                 .arg(Fixed(rate, 0))
                 .arg(handed)
                 .arg(record.linesOnPty));
    return 0;
}

} // namespace

// An unknown or missing mode prints the usage and returns 2, apart from the 1 used for a failed
// run.
int main(int argc, char *argv[])
{
    const Options options = parse(argc, argv);
    if (options.mode == QLatin1String("polls"))
        return runPolls(argc, argv, options);
    if (options.mode == QLatin1String("flood"))
        return runFlood(argc, argv, options);
    std::fprintf(stderr, "usage: bench_feed polls --seconds S [--window]\n"
                         "       bench_feed flood --replies N [--window]\n");
    return 2;
}
