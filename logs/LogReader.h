#pragma once

#include "logs/RecordFiles.h"

#include <QList>
#include <QString>

#include <functional>
#include <optional>

struct TrackPoint;

// What stops a log from being read: the file, the line of it, and what is wrong there.
struct LogFault
{
    QString file;
    qint64 line = 0; // 0 when the fault is about the whole file
    QString what;

    // "flight.log, line 7: the log ends inside a record"
    QString message() const;
};

// Reads a log record by record: two record lines, the position sentence and then its
// altitude. One field is held at a time, so a log of any size is read in constant memory.
// The reader keeps a file table of its own and leaves the program's table alone.
class LogReader
{
public:
    explicit LogReader(const QString &path);
    ~LogReader();
    LogReader(const LogReader &) = delete;
    LogReader &operator=(const LogReader &) = delete;

    bool open();
    // The next record; false at the end of the log or on a fault (then fault() is set).
    bool next(QString *sentence, QString *altitude);

    // The first line of the record last read, counting from 1.
    qint64 line() const { return 2 * m_records - 1; }
    qint64 records() const { return m_records; }
    const std::optional<LogFault> &fault() const { return m_fault; }

private:
    bool fail(qint64 line, const QString &what);

    static constexpr int kFileNo = 1;

    QString m_path;
    RecordFileTable m_files;
    qint64 m_records = 0;
    std::optional<LogFault> m_fault;
};

// A record left out because its sentence is not a position that can be read.
struct SkippedRecord
{
    qint64 line = 0;
    QString why;
};

// How reading a whole log went.
struct LogReading
{
    static constexpr qsizetype kSkippedKept = 10;

    qint64 records = 0;
    qint64 points = 0;
    qint64 skipped = 0;
    QList<SkippedRecord> firstSkipped; // the first kSkippedKept, for messages
    std::optional<LogFault> fault;     // the log is damaged, or could not be read on
    bool stopped = false;              // `take` asked to stop
    qint64 spreadMinutes = 0; // minutes of too many records to be 1.08 s apart (RecordTimeline)

    bool complete() const { return !fault && !stopped; }
};

// Reads the log at `path` and hands each readable position to `take`, in order; records
// that are not a readable position are counted and skipped. Reading stops at the first
// fault, or when `take` returns false.
LogReading ReadTrackPoints(const QString &path,
                           const std::function<bool(const TrackPoint &)> &take);

// The same, with each point the text of its record as logged: the sentence and the
// altitude, for a format that copies them.
using TakeLoggedPoint =
    std::function<bool(const TrackPoint &, const QString &sentence, const QString &altitude)>;
LogReading ReadLoggedPoints(const QString &path, const TakeLoggedPoint &take);
