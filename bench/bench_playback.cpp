// Log playback: processor time while a playback waits in Delay (`delay`), the busy wait
// it replaces (`busywait`), and a large log at speed 256 (`biglog`): memory, the work of
// each step and the period of paced steps.
//
//   bench_playback delay --seconds 60
//   bench_playback busywait --seconds 10
//   bench_playback biglog --megabytes 1024 --dir /tmp --paced-seconds 60

#include "bench/BenchSupport.h"

#include "feed/ReplyDecoder.h"
#include "feed/SerialChannel.h"
#include "logs/LogPlayback.h"
#include "logs/RecordFiles.h"
#include "tests/TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QTimer>

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/statvfs.h>
#include <time.h>
#include <unistd.h>

namespace {

// The serial device the players open, set once the rig is up.
SerialDeviceNaming g_serialDevice;

using namespace std::chrono_literals;

// Defaults used when a flag is absent; dir falls back to Qt's temporary path.
struct Options
{
    QString mode;
    double seconds = 60;
    long megabytes = 1024;
    QString dir = QDir::tempPath();
    double pacedSeconds = 60;
};

Options parse(int argc, char *argv[])
{
    Options options;
    if (argc > 1)
        options.mode = QString::fromLatin1(argv[1]);
    // Stopping at argc - 1 means a flag in last place, which has no value, is never examined; each
    // recognised flag consumes the next argument.
    for (int i = 2; i + 1 < argc; ++i) {
        const QByteArray arg = argv[i];
        if (arg == "--seconds")
            options.seconds = std::atof(argv[++i]);
        else if (arg == "--megabytes")
            options.megabytes = std::atol(argv[++i]);
        else if (arg == "--dir")
            options.dir = QString::fromLocal8Bit(argv[++i]);
        else if (arg == "--paced-seconds")
            options.pacedSeconds = std::atof(argv[++i]);
    }
    return options;
}

// Log records of the demo flight as the recorder writes them: sentence line, altitude line.
QByteArray recordBlock(int records)
{
    // Each reply becomes two record lines, the sentence then the altitude, so the block holds 2 ×
    // records lines.
    QByteArray block;
    for (const QByteArray &reply : FlightReplies(records)) {
        const DecodedReply decoded = DecodeReply(reply);
        block += RecordFileTable::RecordLine({QString::fromLatin1(decoded.sentence)});
        block += RecordFileTable::RecordLine({QString::fromLatin1(decoded.altitude)});
    }
    return block;
}

// Writes whole blocks until the log holds at least `bytes`; the number of records.
long writeLog(const QString &path, qint64 bytes)
{
    // A chunk of whole blocks, at least 4 MiB, is written repeatedly. The file therefore ends on a
    // chunk boundary and can exceed bytes by up to one chunk, while the record count stays exact.
    constexpr int kBlockRecords = 4096;
    const QByteArray block = recordBlock(kBlockRecords);
    QByteArray chunk;
    while (chunk.size() < 4 * 1024 * 1024)
        chunk += block;
    // For example, a 1 MiB block gives a 4 MiB chunk of 4 blocks, which is 16384 records.
    const long recordsPerChunk = long(chunk.size() / block.size()) * kBlockRecords;
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0)
        return -1;
    long records = 0;
    // A short or failed write returns -1 and leaves the partial file for the caller to remove.
    // After the loop, fdatasync writes the data out so its cached pages are clean and forgetCached
    // can drop them.
    for (qint64 written = 0; written < bytes; written += chunk.size()) {
        if (::write(fd, chunk.constData(), size_t(chunk.size())) != chunk.size()) {
            ::close(fd);
            return -1;
        }
        records += recordsPerChunk;
    }
    ::fdatasync(fd);
    ::close(fd);
    return records;
}

// Drops the log from the page cache, so that it is read from the disk as a log recorded
// long ago would be.
void forgetCached(const QString &path)
{
    // An offset and length of 0 cover the whole file; a file that cannot be opened is silently
    // left as it is.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY);
    if (fd < 0)
        return;
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    ::close(fd);
}

// A pseudo-terminal pair whose master end is drained by a BrokerProcess. start points
// g_serialDevice at the slave, so it must run before any player takes the naming.
struct PlaybackRig
{
    PtyPair pty;
    BrokerProcess drain; // reads the serial line at the far end

    bool start(bool stampLines)
    {
        BrokerPlan plan;
        plan.listen = false;
        plan.ptyMaster = pty.master();
        plan.stampLines = stampLines;
        if (!pty.isValid() || !drain.start(plan))
            return false;
        const QString device = pty.devicePath();
        // The naming ignores its int argument and always returns this pty's path.
        g_serialDevice = [device](int) { return device; };
        return true;
    }
};

// Gaps between consecutive times in milliseconds: n times give n - 1 periods, and fewer than two
// give none.
std::vector<double> periodsMs(const std::vector<std::int64_t> &times)
{
    std::vector<double> periods;
    for (size_t i = 1; i < times.size(); ++i)
        periods.push_back(double(times[i] - times[i - 1]) / 1e6);
    return periods;
}

// Largest absolute distance from target; for example, periods of 999 and 1001.5 against 1000 give
// 1.5. An empty list gives 0.
double worstOff(const std::vector<double> &periods, double target)
{
    double worst = 0;
    for (double p : periods)
        worst = std::max(worst, std::fabs(p - target));
    return worst;
}

// The first sentencePlayed starts the processor clock, and the steps+1-th stops it and quits, so
// exactly steps intervals are measured. For example, --seconds 60 waits for 61 plays.
int runDelay(int argc, char *argv[], const Options &options)
{
    PlaybackRig rig;
    if (!rig.start(true)) {
        std::fprintf(stderr, "bench_playback: cannot start the pseudo-terminal\n");
        return 1;
    }
    QCoreApplication app(argc, argv);
    const QString path = QDir(options.dir).filePath(QStringLiteral("tavrin-bench-delay.log"));
    const int steps = int(std::lround(options.seconds));
    {
        QFile file(path);
        // steps + 2 records is one more than the plays awaited.
        if (!file.open(QIODevice::WriteOnly) || file.write(recordBlock(steps + 2)) < 0)
            return 1;
    }

    LogPlayer player;

    player.channel().setDeviceNaming(g_serialDevice);
    if (!player.open(path, 1)) {
        std::fprintf(stderr, "bench_playback: %s\n", qPrintable(player.errorString()));
        return 1;
    }
    std::vector<std::int64_t> played;
    std::int64_t cpuStart = 0, cpuEnd = 0;
    QObject::connect(&player, &LogPlayer::sentencePlayed, &player, [&] {
        played.push_back(MonotonicNs());
        if (played.size() == 1)
            cpuStart = ProcessCpuNs();
        if (played.size() == size_t(steps) + 1) {
            cpuEnd = ProcessCpuNs();
            QCoreApplication::quit();
        }
    });
    player.play(1);
    QCoreApplication::exec();
    // The player stops before the drain is finished, so nothing more is written to the pty after
    // its count is taken.
    player.stop();
    const BrokerRecord record = rig.drain.finish();
    QFile::remove(path);

    // The wall span runs from the first to the last play stamp, the same span the processor clocks
    // cover.
    const double wall = double(played.back() - played.front());
    const double share = 100.0 * double(cpuEnd - cpuStart) / wall;
    PrintRow(
        QStringLiteral("Processor, playback at speed 1 waiting in Delay (%1 steps)").arg(steps),
        QStringLiteral("%1 % of one core (%2 s in %3 s)")
            .arg(Fixed(share, 3), Fixed(double(cpuEnd - cpuStart) / 1e9, 3), Fixed(wall / 1e9, 0)),
        QStringLiteral("< 0.5 %"), share < 0.5);
    // Periods between sentences reaching the far end of the pty; at speed 1 they should be 1000
    // ms.
    const std::vector<double> periods = periodsMs(record.lineArrivals);
    if (!periods.empty()) {
        PrintRow(QStringLiteral("Step period at speed 1, sentences on the pty: mean, worst"),
                 QStringLiteral("%1 ms, %2 ms off")
                     .arg(Fixed(Mean(periods), 3), Fixed(worstOff(periods, 1000.0), 3)),
                 QStringLiteral("1000 ± 2 ms"), worstOff(periods, 1000.0) <= 2.0);
    }
    return 0;
}

int runBusyWait(int argc, char *argv[], const Options &options)
{
    QCoreApplication app(argc, argv);
    // The wait as it first stood: let pending events run until the clock has passed.
    const std::int64_t cpuStart = ProcessCpuNs();
    const std::int64_t start = MonotonicNs();
    const std::int64_t end = start + std::int64_t(options.seconds * 1e9);
    while (MonotonicNs() < end)
        QCoreApplication::processEvents();
    const double share = 100.0 * double(ProcessCpuNs() - cpuStart) / double(MonotonicNs() - start);
    PrintRow(QStringLiteral("For comparison: busy wait letting events run for %1 s")
                 .arg(options.seconds),
             QStringLiteral("%1 % of one core").arg(Fixed(share, 1)));
    return 0;
}

// Snapshot taken at each step of a flat-out run; the difference between two snapshots is one
// step's cost.
struct StepMark
{
    std::int64_t wall = 0;
    // Read from the thread's processor clock.
    std::int64_t cpu = 0; // this thread's processor time
    long blocked = 0;     // waits for something, such as the disk (voluntary switches)
    long preempted = 0;   // times another process took the processor (involuntary switches)
    long pagedIn = 0;     // pages of code or data read back from the disk (major faults)
};

struct FlatOut
{
    std::vector<StepMark> steps; // filled in advance, so that recording adds no memory
    // Marks stored so far, the one taken before play included.
    size_t count = 0;
    double seconds = 0;
    // Time stolen by the host during the run, as the change in StolenMs across it.
    double stolenMs = 0;
    long openedKb = 0, step100Kb = 0, endKb = 0, highKb = 0;
    // True only when the player finished with Outcome::Done.
    bool done = false;
};

// Thread-level counters and clock, so work of other threads is not charged to the steps; processor
// time becomes tv_sec × 1e9 + tv_nsec nanoseconds.
StepMark markNow()
{
    rusage usage{};
    ::getrusage(RUSAGE_THREAD, &usage);
    timespec cpu{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpu);
    return {MonotonicNs(), std::int64_t(cpu.tv_sec) * 1'000'000'000 + cpu.tv_nsec, usage.ru_nvcsw,
            usage.ru_nivcsw, usage.ru_majflt};
}

// Plays the whole log at speed 256 with no wait between steps: each step is read,
// checked, sent and reported, then a zero wait goes round the event loop once.
FlatOut playFlatOut(const QString &path, long records, bool cold)
{
    constexpr qint16 kSpeed = 256;
    FlatOut run;
    if (cold)
        forgetCached(path);
    // Room for one step per 256 records plus 16 spare marks. For example, 1,000,000 records give
    // 3906 + 16 = 3922; marks past the end are not stored.
    run.steps.assign(size_t(records / kSpeed) + 16, StepMark{});
    LogPlayer player;
    player.channel().setDeviceNaming(g_serialDevice);
    player.setPace(PlaybackPace{0ms, 0ms});
    if (!player.open(path, 1)) {
        std::fprintf(stderr, "bench_playback: %s\n", qPrintable(player.errorString()));
        return run;
    }
    run.openedKb = ResidentKb();
    const std::int64_t start = MonotonicNs();
    const double stolenBefore = StolenMs();
    // The mark taken before play lets step 1 be measured from the start.
    run.steps[run.count++] = markNow();
    QObject::connect(&player, &LogPlayer::sentencePlayed, &player, [&] {
        if (run.count < run.steps.size())
            run.steps[run.count++] = markNow();
        // n is the number of steps played so far; memory is sampled at step 100 and at every
        // 1000th step.
        const size_t n = run.count - 1;
        if (n % 1000 == 0 || n == 100) {
            const long kb = ResidentKb();
            run.highKb = std::max(run.highKb, kb);
            if (n == 100)
                run.step100Kb = kb;
        }
    });
    QObject::connect(&player, &LogPlayer::finished, &player, [&](LogPlayer::Outcome outcome) {
        run.done = outcome == LogPlayer::Outcome::Done;
        run.endKb = ResidentKb();
        QCoreApplication::quit();
    });
    player.play(kSpeed);
    QCoreApplication::exec();
    run.seconds = double(MonotonicNs() - start) / 1e9;
    run.stolenMs = StolenMs() - stolenBefore;
    // Trims the spare marks so that steps holds only those taken.
    run.steps.resize(run.count);
    return run;
}

// Each pair of consecutive marks is one step's wall and thread processor time. Steps of 2 ms or
// more are counted, and the first 20 are printed. One of these steps is counted under every
// counter that rose during it, so it can fall into several categories.
void printWork(const QString &how, const FlatOut &run)
{
    std::vector<double> work, cpu;
    int over = 0, overPagedIn = 0, overBlocked = 0, overPreempted = 0;
    for (size_t i = 1; i < run.steps.size(); ++i) {
        const StepMark &a = run.steps[i - 1];
        const StepMark &b = run.steps[i];
        const double ms = double(b.wall - a.wall) / 1e6;
        work.push_back(ms);
        cpu.push_back(double(b.cpu - a.cpu) / 1e6);
        if (ms < 2.0)
            continue;
        if (over < 20)
            std::fprintf(stderr,
                         "bench_playback: step %zu took %.3f ms, %.3f ms of it on the "
                         "processor; %ld pages read back, %ld waits, %ld preemptions\n",
                         i, ms, double(b.cpu - a.cpu) / 1e6, b.pagedIn - a.pagedIn,
                         b.blocked - a.blocked, b.preempted - a.preempted);
        ++over;
        overPagedIn += b.pagedIn > a.pagedIn ? 1 : 0;
        overBlocked += b.blocked > a.blocked ? 1 : 0;
        overPreempted += b.preempted > a.preempted ? 1 : 0;
    }
    const double worst = Percentile(work, 1.0);
    PrintRow(QStringLiteral("Work of one step at speed 256, %1, flat out (%2 steps in %3 s): "
                            "median / p99 / p99.9 / worst")
                 .arg(how)
                 .arg(work.size())
                 .arg(Fixed(run.seconds, 1)),
             QStringLiteral("%1 / %2 / %3 / %4 ms")
                 .arg(Fixed(Percentile(work, 0.5), 3), Fixed(Percentile(work, 0.99), 3),
                      Fixed(Percentile(work, 0.999), 3), Fixed(worst, 3)),
             QStringLiteral("< 2 ms"), !work.empty() && worst < 2.0);
    PrintRow(QStringLiteral("  steps of 2 ms or more: all / pages read back from the disk / "
                            "waited otherwise / preempted by another process; processor time "
                            "the host took from this machine meanwhile"),
             QStringLiteral("%1 / %2 / %3 / %4; %5 ms")
                 .arg(over)
                 .arg(overPagedIn)
                 .arg(overBlocked)
                 .arg(overPreempted)
                 .arg(Fixed(run.stolenMs, 0)));
    PrintRow(QStringLiteral("  processor time of one step, same run: median / worst"),
             QStringLiteral("%1 / %2 ms")
                 .arg(Fixed(Percentile(cpu, 0.5), 3), Fixed(Percentile(cpu, 1.0), 3)),
             QStringLiteral("< 2 ms"), !cpu.empty() && Percentile(cpu, 1.0) < 2.0);
}

// Free space must cover the log, a quarter more and 1 GiB; for example, 1024 MB needs 2304 MB. The
// run then writes the log, plays it paced from cold, plays it flat out cold and then warm, and
// reports.
int runBigLog(int argc, char *argv[], const Options &options)
{
    const qint64 bytes = qint64(options.megabytes) * 1024 * 1024;
    struct statvfs disk
    {
    };
    if (::statvfs(QFile::encodeName(options.dir).constData(), &disk) != 0 ||
        qint64(disk.f_bavail) * qint64(disk.f_frsize) < bytes + bytes / 4 + (1LL << 30)) {
        PrintRow(QStringLiteral("Playback of a %1 MB log").arg(options.megabytes),
                 QStringLiteral("not run: too little free disk in %1").arg(options.dir),
                 QStringLiteral("—"), false);
        return 1;
    }
    PlaybackRig rig;
    if (!rig.start(true)) {
        std::fprintf(stderr, "bench_playback: cannot start the pseudo-terminal\n");
        return 1;
    }
    QCoreApplication app(argc, argv);
    const QString path = QDir(options.dir).filePath(QStringLiteral("tavrin-bench-big.log"));
    // The destructor deletes the log on every return from here on.
    struct Remove
    {
        QString path;
        ~Remove() { QFile::remove(path); }
    } removeLog{path};

    const std::int64_t writeStart = MonotonicNs();
    const long records = writeLog(path, bytes);
    if (records < 0) {
        std::fprintf(stderr, "bench_playback: cannot write %s\n", qPrintable(path));
        return 1;
    }
    const double sizeMb = double(QFileInfo(path).size()) / (1024.0 * 1024.0);
    std::fprintf(stderr, "bench_playback: wrote %.0f MB (%ld records) in %.1f s\n", sizeMb, records,
                 double(MonotonicNs() - writeStart) / 1e9);
    constexpr qint16 kSpeed = 256;

    // Paced, as the user sees it: one step a second from the start of a cold log.
    forgetCached(path);
    // pacedSeconds + 1 plays give pacedSeconds periods. The player is scoped so it is gone before
    // the flat-out runs open their own.
    std::vector<std::int64_t> paced;
    {
        LogPlayer player;
        player.channel().setDeviceNaming(g_serialDevice);
        if (!player.open(path, 1)) {
            std::fprintf(stderr, "bench_playback: %s\n", qPrintable(player.errorString()));
            return 1;
        }
        const size_t steps = size_t(std::lround(options.pacedSeconds)) + 1;
        QObject::connect(&player, &LogPlayer::sentencePlayed, &player, [&] {
            paced.push_back(MonotonicNs());
            if (paced.size() == steps)
                QCoreApplication::quit();
        });
        player.play(kSpeed);
        QCoreApplication::exec();
        player.stop();
    }

    // Flat out through the whole log, first cold again, then from the page cache.
    const FlatOut cold = playFlatOut(path, records, true);
    // Follows the cold run directly, so the pages the cold run read can still be in the cache.
    const FlatOut warm = playFlatOut(path, records, false);
    const BrokerRecord record = rig.drain.finish();

    const bool done = cold.done && warm.done;
    // Measured from step 100 to the end of the cold run, leaving out what opening and the first
    // steps allocate.
    const double growthMb = double(cold.endKb - cold.step100Kb) / 1024.0;
    PrintRow(QStringLiteral("Playback of a %1 MB log (%2 records) at speed 256: resident memory "
                            "after open / step 100 / end")
                 .arg(Fixed(sizeMb, 0))
                 .arg(records),
             QStringLiteral("%1 / %2 / %3 MB (highest sampled %4 MB; %5)")
                 .arg(Fixed(cold.openedKb / 1024.0, 1), Fixed(cold.step100Kb / 1024.0, 1),
                      Fixed(cold.endKb / 1024.0, 1), Fixed(cold.highKb / 1024.0, 1),
                      done ? QStringLiteral("played to the end")
                           : QStringLiteral("did not end normally")),
             QStringLiteral("constant"), done && std::fabs(growthMb) < 1.0);
    printWork(QStringLiteral("cold log from the disk"), cold);
    printWork(QStringLiteral("log in the page cache"), warm);

    const std::vector<double> periods = periodsMs(paced);
    if (!periods.empty()) {
        const double off = worstOff(periods, 1000.0);
        PrintRow(QStringLiteral("Step period at speed 256, paced, cold log (%1 steps): mean, worst")
                     .arg(periods.size()),
                 QStringLiteral("%1 ms, %2 ms off").arg(Fixed(Mean(periods), 3), Fixed(off, 3)),
                 QStringLiteral("1000 ± 2 ms"), off <= 2.0);
    }
    // Every sentence sent by the three players is compared with the lines the drain saw; a
    // shortfall is only printed.
    const size_t sent = paced.size() + cold.steps.size() + warm.steps.size();
    if (record.linesOnPty < qint64(sent))
        std::fprintf(stderr, "bench_playback: %lld of %zu sentences reached the pty\n",
                     static_cast<long long>(record.linesOnPty), sent);
    return 0;
}

} // namespace

// Dispatches on the mode; an unknown or missing mode prints the usage and returns 2.
int main(int argc, char *argv[])
{
    const Options options = parse(argc, argv);
    if (options.mode == QLatin1String("delay"))
        return runDelay(argc, argv, options);
    if (options.mode == QLatin1String("busywait"))
        return runBusyWait(argc, argv, options);
    if (options.mode == QLatin1String("biglog"))
        return runBigLog(argc, argv, options);
    std::fprintf(stderr, "usage: bench_playback delay --seconds S\n"
                         "       bench_playback busywait --seconds S\n"
                         "       bench_playback biglog --megabytes M --dir D --paced-seconds S\n");
    return 2;
}
