#pragma once

#include "logs/LogReader.h"

#include <QList>
#include <QString>

#include <functional>
#include <optional>

class QFileDevice;

enum class ExportFormat { Gpx, Kml, Csv, Png, Nmea };

// The format an output file's extension asks for (.gpx, .kml, .csv, .png, .nmea, any case).
std::optional<ExportFormat> FormatForPath(const QString &path);
// The format of a name: gpx, kml, csv, png or nmea, any case; the extensions' names.
std::optional<ExportFormat> FormatNamed(const QString &name);
// Filters for a save dialog, one per format, GPX first.
QString ExportFileFilters();

// How an export went.
struct ExportResult
{
    bool ok = false;
    bool cancelled = false; // the progress callback asked to stop; nothing was written
    QString error;          // when not ok: names the file, the line and what is wrong
    qint64 written = 0;     // track points written
    qint64 skipped = 0;     // records that are not a readable position
    QList<SkippedRecord> firstSkipped;

    // One paragraph for a message box: the error, or what was written and skipped.
    QString message() const;
};

// Writes the log at `logPath` to `outPath` in the format its extension names, each record
// at its own moment (RecordTimeline). GPX, KML, CSV and NMEA are written as the log is read,
// a minute at a time; the picture reads
// the log twice, once for its bounds and once to draw. A log without a readable position
// gives an empty track in every format, and a picture that says so. Nothing is left at
// `outPath` unless the export succeeds; a file already there is replaced only then. A
// device there is written to, never replaced. A failed write is named with the system's
// reason. The picture needs a QGuiApplication.
// `progress`, when given, is called after each track point with the points read so far
// (the picture's two readings count on from one to the other); returning false cancels
// the export as a failure would. The export keeps to its own files and may run on any
// thread.
using ExportProgress = std::function<bool(qint64 pointsRead)>;
ExportResult ExportLog(const QString &logPath, const QString &outPath,
                       const ExportProgress &progress = {});
// The same in `format`, whatever the extension of `outPath` says.
ExportResult ExportLog(const QString &logPath, const QString &outPath, ExportFormat format,
                       const ExportProgress &progress = {});
// Writes the log to `out`, open for writing and never replaced, such as standard output:
// what was written before a failure stays written. Errors call the output `outName`.
ExportResult ExportLog(const QString &logPath, QFileDevice &out, const QString &outName,
                       ExportFormat format);
