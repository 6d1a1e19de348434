#pragma once

#include "logs/LogReader.h"
#include "logs/TrackPoint.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QTime>

#include <memory>
#include <optional>

// A log's times are whole minutes: a position sentence's seconds are always 00. Records
// come one poll period apart, some 55 to a minute, so a reader that keeps one position per
// time (gpsbabel, gpsd) would merge a minute's records into one. These give each record of
// a minute a moment of its own.

// Where a minute of records stands in its log. The first minute of a longer log was cut
// off by the start of the recording, so its records end at the minute change; every other
// minute starts at it, the last one too, and so does a log of one minute.
enum class MinuteInLog { First, Other };

// The most records a minute holds one poll period apart.
inline constexpr qsizetype kRecordsPerMinute = 56;

// The moments past the minute, in milliseconds, of `count` records logged in one minute,
// in their order: one poll period (1.08 s) apart, the first minute's last record one
// period before the minute change (the first minute starts at the minute when its records
// would not fit before); more than kRecordsPerMinute records share the minute evenly. All
// are hundredths of a second, as an NMEA time has them, and below 60 000.
QList<int> RecordMilliseconds(qsizetype count, MinuteInLog where);
// The moment of record `index` (from 0) of those.
int RecordMillisecond(qsizetype count, MinuteInLog where, qsizetype index);

// The flight's time line, record by record: the minute a record's logged time stands for.
// A record's date is the recording computer's local date, so only the first record's date
// is taken; from there the day turns when the time of day goes back by more than 12 hours
// (the simulator's midnight). A date that changes while the time runs on (the computer's
// clock was set, or its midnight came at another hour than the simulator's) adds no day,
// and a time of day that goes back by 12 hours or less is a clock set back: the time line
// goes back with it.
class MinuteLine
{
public:
    // The minute of a record logged at `logged`, on the time line (UTC), given the records
    // before it in their order.
    QDateTime minuteOf(const QDateTime &logged);

private:
    QDate m_day;     // the time line's date of the record last added
    QTime m_lastTod; // its time of day
};

// Turns a log's records, in their order, into points at their own moments: the minute of
// each record on the flight's time line, plus its moment in that minute
// (RecordMilliseconds). A minute's records are held until the next minute begins, or
// until finish(), and then handed to `take` with their times.
//
// The time line follows the simulator's clock (MinuteLine).
class RecordTimeline
{
public:
    explicit RecordTimeline(TakeLoggedPoint take);

    // One record, its time as logged. False once `take` has asked to stop.
    bool add(const TrackPoint &point, const QString &sentence, const QString &altitude);
    // Hands over the minute still held: the last, which starts at its minute.
    bool finish();
    // Minutes that held more than kRecordsPerMinute records, spread over their minute.
    qint64 spreadMinutes() const { return m_spreadMinutes; }

private:
    struct Record
    {
        TrackPoint point;
        QString sentence;
        QString altitude;
    };

    bool release(MinuteInLog where);

    TakeLoggedPoint m_take;
    MinuteLine m_line;
    QDateTime m_minute;
    QList<Record> m_held;
    bool m_firstMinute = true;
    bool m_stopped = false;
    qint64 m_spreadMinutes = 0;
};

// ReadLoggedPoints with each point at its own moment (RecordTimeline); the reading's
// spreadMinutes says how many minutes had their records spread. On a damaged log the
// points read before the damage are handed over all the same.
LogReading ReadTimedRecords(const QString &path, const TakeLoggedPoint &take);
// The same without the text of the records.
LogReading ReadTimedPoints(const QString &path,
                           const std::function<bool(const TrackPoint &)> &take);

// Each record's own moment for a log read record by record from its start, as a playback
// reads it, with the moments RecordTimeline gives the same records. A record's moment
// depends on how many records its minute holds, so a reader of its own runs ahead through
// the log to the end of the minute being given moments. It keeps no record, only what each
// one ahead is (a point or not, the first of a minute or not), and never runs more than
// kMostCounted records ahead, so a log of any size takes the same memory and no log, however
// made, is read through at once.
class RecordMoments
{
public:
    // A minute's records are counted ahead over at most this many records (beyond it a
    // minute's moments would repeat their hundredths anyway). Where a minute goes on past
    // them, with records of its own or records that hold no position, the rest of it is
    // counted as a minute of its own whose records all get the minute's last hundredth, so
    // its times never go back.
    static constexpr qsizetype kMostCounted = 6000;

    explicit RecordMoments(const QString &path);
    ~RecordMoments();
    RecordMoments(const RecordMoments &) = delete;
    RecordMoments &operator=(const RecordMoments &) = delete;

    // The moment of the log's next record: nothing for a record that holds no readable
    // position (ReadTrackPoint), nor past where the log cannot be read.
    std::optional<QDateTime> next();

private:
    // The records of one minute in a row, up to kMostCounted records from its first.
    struct Minute
    {
        QDateTime minute;
        qsizetype count = 0;    // records with a position
        qsizetype span = 0;     // records of any kind from its first on
        bool closed = false;    // its last record has been read ahead
        bool followed = false;  // another minute, or more of this one, comes after it
        bool continued = false; // it goes on a minute cut at kMostCounted records
    };
    // A record read ahead and not yet given its moment.
    enum class Ahead : quint8 { NoPoint, InMinute, FirstOfMinute };

    // Reads one record ahead. False at the end of the log or where it cannot be read.
    bool readAhead();

    std::unique_ptr<LogReader> m_reader;
    MinuteLine m_line;
    QList<Minute> m_minutes; // the minute being given moments, and those read ahead
    QList<Ahead> m_ahead;    // a queue; m_aheadFrom is its front
    qsizetype m_aheadFrom = 0;
    bool m_ended = false;

    qsizetype m_index = 0; // of the record last given a moment, in its minute
    MinuteInLog m_where = MinuteInLog::First;
    bool m_started = false;
};
