#pragma once

#include <QString>

// The file-name part of a chosen path: the text after its last path separator
// ("\" and "/" on Windows, "/" elsewhere), or the whole path when it holds none.
QString FileNamePart(const QString &path);

// Starts a recording into `path` (closing every open file first). On success the
// program-wide LogFileName and LogFileNo name the open, emptied log; on failure no
// recording is active and `error` says why.
bool StartLogRecording(const QString &path, QString *error = nullptr);

// Appends one log record, the sentence line and the altitude line, while a log is
// being recorded; does nothing otherwise. Both lines reach the system in one write,
// so a crash never leaves half a record. When the write fails the recording stops,
// what was written stays a valid log, and `error` says why; the result is false.
bool AppendLogRecord(const QString &sentence, const QString &altitude, QString *error = nullptr);

// Records one position of a broker connection while a log is being recorded. Returns the
// notice the user must see when the recording had to stop, empty text otherwise.
QString RecordPosition(const QByteArray &sentence, const QByteArray &altitude);
