#pragma once

#include "logs/LogReader.h"

#include <QList>
#include <QString>

#include <functional>
#include <optional>

enum class ExportFormat { Gpx, Kml, Csv, Png };

// The format an output file's extension asks for (.gpx, .kml, .csv, .png, any case).
std::optional<ExportFormat> FormatForPath(const QString &path);
// Filters for a save dialog, one per format, GPX first.
QString ExportFileFilters();

// How an export went.
struct ExportResult
{
    bool ok = false;
    bool cancelled = false; // the progress callback asked to stop; nothing was written
    QString error;      // when not ok: names the file, the line and what is wrong
    qint64 written = 0; // track points written
    qint64 skipped = 0; // records that are not a readable position
    QList<SkippedRecord> firstSkipped;

    // One paragraph for a message box: the error, or what was written and skipped.
    QString message() const;
};

// Writes the log at `logPath` to `outPath` in the format its extension names. GPX, KML
// and CSV are written as the log is read; the picture reads the log twice, once for its
// bounds and once to draw. Nothing is left at `outPath` unless the export succeeds; a
// file already there is replaced only then. A device there is written to, never replaced.
// A failed write is named with the system's reason. The picture needs a QGuiApplication.
// `progress`, when given, is called after each track point with the points read so far
// (the picture's two readings count on from one to the other); returning false cancels
// the export as a failure would. The export keeps to its own files and may run on any
// thread.
using ExportProgress = std::function<bool(qint64 pointsRead)>;
ExportResult ExportLog(const QString &logPath, const QString &outPath,
                       const ExportProgress &progress = {});
