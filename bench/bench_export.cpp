// Exporting logs: the time to turn a large log into GPX (and, for comparison, KML, CSV
// and a picture), and the peak memory of the export, which must not grow with the log.
//
//   bench_export --records 1000000 --dir /tmp

#include "bench/BenchSupport.h"

#include "demo/DemoBrokerFlight.h"
#include "feed/ReplyDecoder.h"
#include "logs/LogExport.h"
#include "logs/RecordFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>

namespace {

constexpr double kPollSeconds = 1.08;
constexpr qsizetype kChunkBytes = 4 * 1024 * 1024;
// The smaller log whose export the large one's is set against.
constexpr long kSmallRecords = 100000;

struct Options
{
    long records = 1000000;
    QString dir = QDir::tempPath();
};

// Reads the options in pairs of flag and value; the loop stops one short of the end, so a flag
// given last with no value after it is ignored, and an unknown argument is skipped as if it were a
// flag.
Options parse(int argc, char *argv[])
{
    Options options;
    for (int i = 1; i + 1 < argc; ++i) {
        const QByteArray arg = argv[i];
        if (arg == "--records")
            options.records = std::atol(argv[++i]);
        else if (arg == "--dir")
            options.dir = QString::fromLocal8Bit(argv[++i]);
    }
    return options;
}

// The demo broker's flight as the recorder logs it, one poll period a record, written a
// chunk at a time so that the log never sits in memory.
bool writeLog(const QString &path, long records)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    // The flight starts from a default state and the date is fixed, so every run writes the same
    // logs for the same record count.
    DemoBrokerFlight flight{DemoBrokerFlight::State{}};
    const QDate date(2024, 3, 5);
    QByteArray chunk;
    for (long i = 0; i < records; ++i) {
        const DecodedReply decoded = DecodeReply(flight.reply(), date);
        // Each record is two lines, the decoded sentence and then its altitude, each built by
        // RecordLine.
        chunk += RecordFileTable::RecordLine({QString::fromLatin1(decoded.sentence)});
        chunk += RecordFileTable::RecordLine({QString::fromLatin1(decoded.altitude)});
        flight.advance(kPollSeconds);
        // A chunk goes to the file once it reaches 4 MiB, and the last record always flushes what
        // is left. With zero records the loop never runs and the file is left empty.
        if (chunk.size() >= kChunkBytes || i + 1 == records) {
            if (file.write(chunk) != chunk.size())
                return false;
            chunk.clear();
        }
    }
    return file.flush();
}

// Sets the peak resident memory (VmHWM) back to what is resident now, so the next
// reading is the peak of what comes after.
void resetPeak()
{
    std::ofstream("/proc/self/clear_refs") << "5";
}

struct Export
{
    bool ok = false;
    double seconds = 0;
    double cpuSeconds = 0;
    long baseKb = 0;
    long peakKb = 0;
    double outMb = 0;
    QString error;
};

Export measure(const QString &log, const QString &out)
{
    Export run;
    // The peak is reset before the base is read, so peakKb covers only the export and whatever was
    // resident at its start.
    resetPeak();
    run.baseKb = ResidentKb();
    const std::int64_t start = MonotonicNs();
    const std::int64_t cpu = ProcessCpuNs();
    const ExportResult result = ExportLog(log, out);
    run.seconds = double(MonotonicNs() - start) / 1e9;
    run.cpuSeconds = double(ProcessCpuNs() - cpu) / 1e9;
    run.peakKb = PeakResidentKb();
    run.ok = result.ok;
    run.error = result.error;
    // The output's size is read before the file is removed, and the file is removed even when the
    // export failed. This lets every call reuse the same output path.
    run.outMb = double(QFileInfo(out).size()) / (1024.0 * 1024.0);
    QFile::remove(out);
    return run;
}

QString mb(long kb)
{
    return Fixed(double(kb) / 1024.0, 1);
}

} // namespace

int main(int argc, char *argv[])
{
    const Options options = parse(argc, argv);
    // QGuiApplication needs a platform plugin, and offscreen lets it start without a display. A
    // platform already set in the environment is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);

    const QDir dir(options.dir);
    const QString small = dir.filePath(QStringLiteral("tavrin-bench-export-small.log"));
    const QString large = dir.filePath(QStringLiteral("tavrin-bench-export-large.log"));
    // The destructor removes both logs on every return from main, including the error returns
    // below.
    struct Remove
    {
        QStringList paths;
        ~Remove()
        {
            for (const QString &path : paths)
                QFile::remove(path);
        }
    } remove{{small, large}};

    const std::int64_t writeStart = MonotonicNs();
    // The small log is written first; if it fails, the large one is never written.
    if (!writeLog(small, kSmallRecords) || !writeLog(large, options.records)) {
        std::fprintf(stderr, "bench_export: cannot write the logs in %s\n",
                     qPrintable(options.dir));
        return 1;
    }
    const double largeMb = double(QFileInfo(large).size()) / (1024.0 * 1024.0);
    std::fprintf(stderr, "bench_export: wrote %ld + %ld records (%.0f MB) in %.1f s\n",
                 kSmallRecords, options.records, largeMb, double(MonotonicNs() - writeStart) / 1e9);

    const Export gpxSmall = measure(small, dir.filePath(QStringLiteral("tavrin-bench.gpx")));
    const Export gpx = measure(large, dir.filePath(QStringLiteral("tavrin-bench.gpx")));
    if (!gpxSmall.ok || !gpx.ok) {
        // Reports the error of whichever export failed, or the large log's error if both failed.
        std::fprintf(stderr, "bench_export: %s\n", qPrintable(gpx.ok ? gpxSmall.error : gpx.error));
        return 1;
    }
    PrintRow(QStringLiteral("Export of a %1-record log (%2 MB) to GPX: time (processor)")
                 .arg(options.records)
                 .arg(Fixed(largeMb, 0)),
             QStringLiteral("%1 s (%2 s); %3 records/s; %4 MB written")
                 .arg(Fixed(gpx.seconds, 2), Fixed(gpx.cpuSeconds, 2))
                 .arg(qint64(double(options.records) / gpx.seconds))
                 .arg(Fixed(gpx.outMb, 0)));
    // Growth is the difference of the two peaks. For example, peaks of 60.0 and 60.5 MB give 0.5
    // MB, under the 1 MB bound, so the row is met. The ratio printed with it uses integer
    // division: 1,000,000 / 100,000 gives 10.
    const double growthMb = double(gpx.peakKb - gpxSmall.peakKb) / 1024.0;
    PrintRow(QStringLiteral("  peak resident memory of the export, %1 / %2 records (before it: "
                            "%3 MB)")
                 .arg(kSmallRecords)
                 .arg(options.records)
                 .arg(mb(gpx.baseKb)),
             QStringLiteral("%1 / %2 MB (%3 MB more for %4× the records)")
                 .arg(mb(gpxSmall.peakKb), mb(gpx.peakKb), Fixed(growthMb, 1))
                 .arg(options.records / kSmallRecords),
             QStringLiteral("constant (< 1 MB more)"), std::fabs(growthMb) < 1.0);

    // Each comparison format exports the large log to its own file name, and only the time and
    // peak are printed, with no target.
    for (const char *format : {"kml", "csv", "png"}) {
        const Export run =
            measure(large, dir.filePath(QStringLiteral("tavrin-bench.") + QLatin1String(format)));
        PrintRow(QStringLiteral("  for comparison, the same log to %1: time (processor); peak "
                                "resident memory")
                     .arg(QString::fromLatin1(format).toUpper()),
                 run.ok ? QStringLiteral("%1 s (%2 s); %3 MB")
                              .arg(Fixed(run.seconds, 2), Fixed(run.cpuSeconds, 2), mb(run.peakKb))
                        : QStringLiteral("failed: %1").arg(run.error));
    }
    return 0;
}
