// Start-up time and start-up memory. Starts tavrin-startup-probe (the program's own
// start-up, which reports its first paint of the setup window) again and again, timing
// from just before the process is spawned to that paint; then starts the real program
// and reads its resident memory once the setup window stands.
//
//   bench_startup --probe PATH --program PATH --runs N --label TEXT
// Runs in a fresh working directory holding a "setup.cfg"; the platform comes from the
// environment (QT_QPA_PLATFORM, DISPLAY).

#include "bench/BenchSupport.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace {

struct ProbeRun
{
    bool ok = false;
    double toMain = 0;    // ms from spawn to main()
    double toApp = 0;     // ms to the application object built
    double toShown = 0;   // ms to the setup window built, loaded and shown
    double toPainted = 0; // ms to its first paint
    long rssKb = 0;
};

ProbeRun runProbe(const QByteArray &probe)
{
    ProbeRun run;
    int out[2];
    if (::pipe(out) != 0)
        return run;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    char *argv[] = {const_cast<char *>(probe.constData()), nullptr};
    pid_t pid = -1;
    const std::int64_t spawned = MonotonicNs();
    const int error = ::posix_spawn(&pid, probe.constData(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    if (error != 0) {
        ::close(out[0]);
        return run;
    }
    std::string text;
    char buffer[512];
    ssize_t n;
    while ((n = ::read(out[0], buffer, sizeof buffer)) > 0)
        text.append(buffer, size_t(n));
    ::close(out[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);

    long long entered = 0, app = 0, shown = 0, painted = 0;
    long rss = 0;
    if (std::sscanf(text.c_str(), "entered %lld app %lld shown %lld painted %lld rss_kb %ld",
                    &entered, &app, &shown, &painted, &rss) != 5)
        return run;
    auto ms = [spawned](long long t) { return double(t - spawned) / 1e6; };
    run = {true, ms(entered), ms(app), ms(shown), ms(painted), rss};
    return run;
}

// The real program's resident memory once its setup window stands.
std::pair<long, long> programMemory(const QByteArray &program)
{
    char *argv[] = {const_cast<char *>(program.constData()), nullptr};
    pid_t pid = -1;
    if (::posix_spawn(&pid, program.constData(), nullptr, nullptr, argv, environ) != 0)
        return {-1, -1};
    // Well past the start-up time, and settled: the same figure twice in a row.
    ::usleep(1'500'000);
    long rss = ResidentKb(pid);
    for (int i = 0; i < 20; ++i) {
        ::usleep(100'000);
        const long again = ResidentKb(pid);
        if (again == rss)
            break;
        rss = again;
    }
    const long peak = PeakResidentKb(pid);
    ::kill(pid, SIGTERM);
    ::waitpid(pid, nullptr, 0);
    return {rss, peak};
}

} // namespace

int main(int argc, char *argv[])
{
    QByteArray probe, program;
    QString label = QStringLiteral("offscreen");
    int runs = 20;
    for (int i = 1; i + 1 < argc; ++i) {
        const QByteArray arg = argv[i];
        if (arg == "--probe")
            probe = argv[++i];
        else if (arg == "--program")
            program = argv[++i];
        else if (arg == "--runs")
            runs = std::atoi(argv[++i]);
        else if (arg == "--label")
            label = QString::fromLocal8Bit(argv[++i]);
    }
    if (probe.isEmpty() || program.isEmpty()) {
        std::fprintf(stderr, "usage: bench_startup --probe PATH --program PATH [--runs N] "
                             "[--label TEXT]\n");
        return 2;
    }

    QTemporaryDir dir;
    QFile settings(dir.filePath(QStringLiteral("setup.cfg")));
    if (!dir.isValid() || !settings.open(QIODevice::WriteOnly) ||
        settings.write("\"127.0.0.1\",\"1863\",\"1\"\r\n") < 0) {
        std::fprintf(stderr, "bench_startup: cannot prepare a working directory\n");
        return 1;
    }
    settings.close();
    if (!QDir::setCurrent(dir.path()))
        return 1;

    // The first runs fill the page cache with the libraries; a start on a cold cache
    // says more about the disk than about the program.
    for (int i = 0; i < 2; ++i)
        runProbe(probe);
    std::vector<double> toMain, toApp, toShown, toPainted;
    long rssKb = 0;
    for (int i = 0; i < runs; ++i) {
        const ProbeRun run = runProbe(probe);
        if (!run.ok) {
            std::fprintf(stderr, "bench_startup: a probe run failed\n");
            continue;
        }
        toMain.push_back(run.toMain);
        toApp.push_back(run.toApp);
        toShown.push_back(run.toShown);
        toPainted.push_back(run.toPainted);
        rssKb = run.rssKb;
    }
    if (toPainted.empty()) {
        PrintRow(QStringLiteral("Start-up to setup window painted (%1)").arg(label),
                 QStringLiteral("no run succeeded"), QStringLiteral("< 300 ms"), false);
        return 1;
    }
    const double median = Percentile(toPainted, 0.5);
    PrintRow(QStringLiteral("Start-up, spawn → setup window first painted, median of %1 runs (%2)")
                 .arg(toPainted.size())
                 .arg(label),
             QStringLiteral("%1 ms (fastest %2, slowest %3)")
                 .arg(Fixed(median, 1), Fixed(Percentile(toPainted, 0.0), 1),
                      Fixed(Percentile(toPainted, 1.0), 1)),
             QStringLiteral("< 300 ms"), median < 300.0);
    PrintRow(QStringLiteral("  of which: to main() / application object built / window shown "
                            "(medians)"),
             QStringLiteral("%1 / %2 / %3 ms")
                 .arg(Fixed(Percentile(toMain, 0.5), 1), Fixed(Percentile(toApp, 0.5), 1),
                      Fixed(Percentile(toShown, 0.5), 1)));
    const auto [rss, peak] = programMemory(program);
    PrintRow(
        QStringLiteral("Resident memory of tavrin at start-up, setup window shown (%1)").arg(label),
        QStringLiteral("%1 MB (peak %2 MB; the probe: %3 MB at first paint)")
            .arg(Fixed(rss / 1024.0, 1), Fixed(peak / 1024.0, 1), Fixed(rssKb / 1024.0, 1)));
    return 0;
}
