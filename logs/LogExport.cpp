/*
 * Exports a log to GPX, KML, CSV, NMEA or a PNG picture, with the format taken from a name or an
 * extension. ExportLog refuses to replace the log itself and writes straight into an existing
 * device. Otherwise it writes through a QSaveFile that is committed only on success and cancelled
 * on failure. exportTo picks the writer; each path reads the log through a callback that writes a
 * point and returns false to stop on a write error, or when the shared ProgressCount is cancelled.
 * Results carry the reading's counts and fault, or a write error with the system's reason.
 */
#include "logs/LogExport.h"

#include "logs/LogSummary.h"
#include "logs/NmeaTrackWriter.h"
#include "logs/RecordSeconds.h"
#include "logs/TrackPicture.h"
#include "logs/TrackPoint.h"
#include "logs/TrackWriter.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QSaveFile>

namespace {

const QString kCreator = QStringLiteral("Tavrin " TAVRIN_VERSION);

// A result with only an error: ok stays false and every count is zero.
ExportResult failed(const QString &error)
{
    ExportResult result;
    result.error = error;
    return result;
}

// The counts of a reading, and its fault as the error.
ExportResult resultOf(const LogReading &reading)
{
    ExportResult result;
    // ok follows whether the reading got through the whole log; a fault sets the error, but the
    // counts still tell how far it came.
    result.ok = reading.complete();
    result.written = reading.points;
    result.skipped = reading.skipped;
    result.firstSkipped = reading.firstSkipped;
    if (reading.fault)
        result.error = reading.fault->message();
    return result;
}

QString writeError(const QString &name, QFileDevice &file)
{
    // When the system takes only part of a write (a disk that fills up), Qt keeps no reason
    // for it and says "Unknown error". The output is given up by now, so one more write
    // goes out, and the system then says why: "No space left on device".
    if (file.isOpen()) {
        file.write("\n");
        file.flush();
    }
    return QStringLiteral("%1: cannot be written: %2").arg(name, file.errorString());
}

// Counts the points read and asks `progress` whether to go on; remembers a no.
class ProgressCount
{
public:
    // Holds a reference, so the ExportProgress must outlive the count; in exportTo both last for
    // the whole export.
    explicit ProgressCount(const ExportProgress &progress)
        : m_progress(progress)
    {}

    bool goOn()
    {
        // Counted before asking, so the first call passes 1, and one count serves both picture
        // readings, which makes them run on from one to the other. Once cancelled it stays
        // cancelled even if the callback later says yes.
        ++m_points;
        // An empty function means no callback, which never cancels.
        if (m_progress && !m_progress(m_points))
            m_cancelled = true;
        return !m_cancelled;
    }
    bool cancelled() const { return m_cancelled; }

private:
    const ExportProgress &m_progress;
    qint64 m_points = 0;
    bool m_cancelled = false;
};

ExportResult cancelledResult()
{
    // A cancel is reported as a failure, so ExportLog cancels its QSaveFile and nothing is kept.
    ExportResult result = failed(QStringLiteral("the export was cancelled"));
    result.cancelled = true;
    return result;
}

// The counts of a text export, or its failed write. What is still held back goes out now,
// while a failure can be told with its reason.
ExportResult textResult(const LogReading &reading, QFileDevice &out, const QString &outName,
                        bool writerFailed)
{
    ExportResult result = resultOf(reading);
    // A cancel has been handled before this is called, so a stopped reading here came from a
    // failed write in the callback; a failing flush counts the same.
    if (reading.stopped || writerFailed || !out.flush()) {
        result.ok = false;
        result.error = writeError(outName, out);
    }
    return result;
}

ExportResult exportText(const QString &logPath, QFileDevice &out, const QString &outName,
                        ExportFormat format, ProgressCount &count)
{
    // Anything other than GPX and KML gets the CSV writer; PNG and NMEA were taken by exportTo
    // first.
    std::unique_ptr<TrackWriter> writer;
    if (format == ExportFormat::Gpx)
        writer = MakeGpxWriter(&out, kCreator);
    else if (format == ExportFormat::Kml)
        writer = MakeKmlWriter(&out);
    else
        writer = MakeCsvWriter(&out);

    writer->begin(QFileInfo(logPath).fileName());
    const LogReading reading = ReadTimedPoints(logPath, [&](const TrackPoint &point) {
        writer->add(point);
        // A full disk stops the export at once rather than at the end.
        return out.error() == QFileDevice::NoError && !writer->failed() && count.goOn();
    });
    // Checked before finish, so a cancelled export writes no closing part.
    if (count.cancelled())
        return cancelledResult();
    // finish still runs after a fault in the log, so the text is closed before the result reports
    // that fault.
    writer->finish();
    return textResult(reading, out, outName, writer->failed());
}

ExportResult exportNmea(const QString &logPath, QFileDevice &out, const QString &outName,
                        ProgressCount &count)
{
    NmeaTrackWriter writer(&out);
    const LogReading reading = ReadTimedRecords(
        logPath, [&](const TrackPoint &point, const QString &sentence, const QString &altitude) {
            writer.add(point, sentence, altitude);
            return out.error() == QFileDevice::NoError && !writer.failed() && count.goOn();
        });
    if (count.cancelled())
        return cancelledResult();
    return textResult(reading, out, outName, writer.failed());
}

ExportResult exportPicture(const QString &logPath, QFileDevice &out, const QString &outName,
                           ProgressCount &count)
{
    // Checked before anything is read, so such a run fails at once; qobject_cast gives null under
    // a plain QCoreApplication.
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return failed(QStringLiteral("drawing a picture needs a QGuiApplication"));
    LogSummary summary;
    // The first reading only gathers the summary, which the picture needs for its bounds before
    // any point can be drawn.
    const LogReading first = ReadTimedPoints(logPath, [&](const TrackPoint &point) {
        summary.add(point);
        return count.goOn();
    });
    if (count.cancelled())
        return cancelledResult();
    // A fault or stop in the first reading ends the export with its counts, and the second reading
    // is not tried.
    if (!first.complete())
        return resultOf(first);

    TrackPicture picture(summary, QFileInfo(logPath).fileName());
    const LogReading second = ReadTimedPoints(logPath, [&](const TrackPoint &point) {
        picture.add(point);
        return count.goOn();
    });
    if (count.cancelled())
        return cancelledResult();
    ExportResult result = resultOf(second);
    if (!result.ok)
        return result;
    // Saving and flushing give no reason of their own, so writeError asks the device for one; the
    // reading's counts are dropped with the failure.
    if (!picture.finish().save(&out, "PNG") || !out.flush())
        return failed(writeError(outName, out));
    return result;
}

ExportResult exportTo(const QString &logPath, QFileDevice &out, const QString &outName,
                      ExportFormat format, const ExportProgress &progress)
{
    ProgressCount count(progress);
    if (format == ExportFormat::Png)
        return exportPicture(logPath, out, outName, count);
    if (format == ExportFormat::Nmea)
        return exportNmea(logPath, out, outName, count);
    return exportText(logPath, out, outName, format, count);
}

} // namespace

std::optional<ExportFormat> FormatForPath(const QString &path)
{
    // Only the last extension counts: "track.gpx.csv" is CSV, and a name without one gives no
    // format.
    return FormatNamed(QFileInfo(path).suffix());
}

std::optional<ExportFormat> FormatNamed(const QString &name)
{
    // Lower-cased first, so "GPX" and "Gpx" both match.
    const QString lower = name.toLower();
    if (lower == QLatin1String("gpx"))
        return ExportFormat::Gpx;
    if (lower == QLatin1String("kml"))
        return ExportFormat::Kml;
    if (lower == QLatin1String("csv"))
        return ExportFormat::Csv;
    if (lower == QLatin1String("png"))
        return ExportFormat::Png;
    if (lower == QLatin1String("nmea"))
        return ExportFormat::Nmea;
    return std::nullopt;
}

QString ExportFileFilters()
{
    return QStringLiteral("GPS Exchange Format (*.gpx);;Google Earth KML (*.kml);;"
                          "Comma-separated values (*.csv);;PNG picture (*.png);;"
                          "NMEA 0183 sentences (*.nmea)");
}

QString ExportResult::message() const
{
    if (!ok)
        return error;
    // e.g. 1 point and 3 skipped gives "1 track point written. 3 records were skipped: they are
    // not readable positions."; a failed result shows only its error.
    QString text = written == 1 ? QStringLiteral("1 track point written.")
                                : QStringLiteral("%1 track points written.").arg(written);
    if (skipped == 1)
        text += QStringLiteral(" 1 record was skipped: it is not a readable position.");
    else if (skipped > 1)
        text += QStringLiteral(" %1 records were skipped: they are not readable positions.")
                    .arg(skipped);
    return text;
}

ExportResult ExportLog(const QString &logPath, const QString &outPath,
                       const ExportProgress &progress)
{
    const std::optional<ExportFormat> format = FormatForPath(outPath);
    if (!format)
        return failed(QStringLiteral("%1: unknown format: the name must end in .gpx, .kml, "
                                     ".csv, .png or .nmea")
                          .arg(outPath));
    return ExportLog(logPath, outPath, *format, progress);
}

ExportResult ExportLog(const QString &logPath, QFileDevice &out, const QString &outName,
                       ExportFormat format)
{
    // No progress callback is given, so this export cannot be cancelled.
    return exportTo(logPath, out, outName, format, {});
}

ExportResult ExportLog(const QString &logPath, const QString &outPath, ExportFormat format,
                       const ExportProgress &progress)
{
    const QFileInfo logInfo(logPath);
    // canonicalFilePath follows links, so a link to the log is caught too. It is empty for a path
    // that does not exist, and the exists check keeps a missing log from matching a missing
    // output.
    if (logInfo.exists() && logInfo.canonicalFilePath() == QFileInfo(outPath).canonicalFilePath())
        return failed(QStringLiteral("%1: the export would replace the log itself").arg(outPath));

    // A device or a pipe has nothing to be replaced: it is written to as it is, and never
    // swapped for a file of its name.
    const QFileInfo target(outPath);
    if (target.exists() && !target.isFile() && !target.isDir()) {
        QFile out(outPath);
        if (!out.open(QIODevice::WriteOnly))
            return failed(writeError(outPath, out));
        // A device cannot be rolled back: what was written before a failure stays.
        return exportTo(logPath, out, outPath, format, progress);
    }

    // Written beside the target and renamed over it only when everything went well.
    QSaveFile out(outPath);
    if (!out.open(QIODevice::WriteOnly))
        return failed(writeError(outPath, out));
    ExportResult result = exportTo(logPath, out, outPath, format, progress);
    if (!result.ok) {
        // Discards the file written beside the target, so a failed or cancelled export leaves the
        // target as it was.
        out.cancelWriting();
        return result;
    }
    // commit renames the finished file over the target; if that fails, a good result becomes an
    // error but keeps its counts.
    if (!out.commit()) {
        result.ok = false;
        result.error = writeError(outPath, out);
    }
    return result;
}
