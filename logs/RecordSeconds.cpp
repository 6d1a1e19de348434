/*
 * Gives each record of a log whose times are whole minutes its own moment within its minute.
 * RecordMillisecond lays out a minute's records from how many it holds, and MinuteLine turns
 * logged times into minutes on one time line. RecordTimeline holds a whole minute's records and
 * then hands them on with their times. RecordMoments answers record by record instead, counting
 * each minute ahead with a reader of its own. Both use the same two rules, and both lay out a
 * minute as First only when another minute follows it.
 */
#include "logs/RecordSeconds.h"

#include "feed/BrokerLink.h"

#include <algorithm>

namespace {

constexpr int kMinuteMs = 60000;
constexpr int kHundredthMs = 10;
constexpr int kPeriodMs = int(BrokerLink::kPollPeriod.count());
constexpr int kHalfDayMs = 12 * 3600 * 1000;

} // namespace

int RecordMillisecond(qsizetype count, MinuteInLog where, qsizetype index)
{
    // Over the limit the minute is shared evenly. With 100 records, index 99 gets 99 * 6000 / 100
    // = 5940 hundredths, which is 59 400 ms.
    if (count > kRecordsPerMinute) {
        // Rounded down to the hundredth: distinct as long as a minute holds at most 6000.
        return int(index * (kMinuteMs / kHundredthMs) / count) * kHundredthMs;
    }
    // This is the room left in the minute after count periods. With a 1080 ms period and 55
    // records it is 600, so a first minute runs from 600 to 58 920, one period short of the minute
    // change. With 56 records it is negative, so a first minute starts at 0 as well.
    const qsizetype fromEnd = kMinuteMs - count * kPeriodMs;
    const int start = where == MinuteInLog::First && fromEnd > 0 ? int(fromEnd) : 0;
    return start + int(index) * kPeriodMs;
}

QList<int> RecordMilliseconds(qsizetype count, MinuteInLog where)
{
    QList<int> moments;
    moments.reserve(count);
    for (qsizetype i = 0; i < count; ++i)
        moments.append(RecordMillisecond(count, where, i));
    return moments;
}

QDateTime MinuteLine::minuteOf(const QDateTime &logged)
{
    const QTime tod = logged.time();
    // Only the first record's date is taken; every later day comes from counting.
    if (!m_day.isValid())
        m_day = logged.date();
    else if (tod.msecsTo(m_lastTod) > kHalfDayMs)
        m_day = m_day.addDays(1);
    m_lastTod = tod;
    // Seconds and milliseconds are dropped here; the record's moment is added when its minute is
    // released.
    return QDateTime(m_day, QTime(tod.hour(), tod.minute()), Qt::UTC);
}

RecordTimeline::RecordTimeline(TakeLoggedPoint take)
    : m_take(std::move(take))
{}

bool RecordTimeline::add(const TrackPoint &point, const QString &sentence, const QString &altitude)
{
    if (m_stopped)
        return false;
    const QDateTime minute = m_line.minuteOf(point.time);
    // Any change of minute, forward or back, releases the held minute. Only the first minute
    // released is laid out as First, so a log of one minute goes out as Other from finish().
    if (!m_held.isEmpty() && minute != m_minute) {
        const MinuteInLog where = m_firstMinute ? MinuteInLog::First : MinuteInLog::Other;
        m_firstMinute = false;
        if (!release(where))
            return false;
    }
    m_minute = minute;
    m_held.append({point, sentence, altitude});
    return true;
}

bool RecordTimeline::finish()
{
    if (m_stopped)
        return false;
    return m_held.isEmpty() || release(MinuteInLog::Other);
}

bool RecordTimeline::release(MinuteInLog where)
{
    if (m_held.size() > kRecordsPerMinute)
        ++m_spreadMinutes;
    const QList<int> moments = RecordMilliseconds(m_held.size(), where);
    for (qsizetype i = 0; i < m_held.size() && !m_stopped; ++i) {
        Record &record = m_held[i];
        record.point.time = m_minute.addMSecs(moments[i]);
        // The loop ends at the first false from take. The records after it are dropped by the
        // clear below.
        m_stopped = !m_take(record.point, record.sentence, record.altitude);
    }
    m_held.clear();
    return !m_stopped;
}

LogReading ReadTimedRecords(const QString &path, const TakeLoggedPoint &take)
{
    RecordTimeline timeline(take);
    LogReading reading =
        ReadLoggedPoints(path, [&timeline](const TrackPoint &point, const QString &sentence,
                                           const QString &altitude) {
            return timeline.add(point, sentence, altitude);
        });
    // The last minute is still held in the timeline, so it is handed over here unless the reading
    // has already stopped. A false from take during that minute marks the reading stopped.
    if (!reading.stopped && !timeline.finish())
        reading.stopped = true;
    reading.spreadMinutes = timeline.spreadMinutes();
    return reading;
}

LogReading ReadTimedPoints(const QString &path, const std::function<bool(const TrackPoint &)> &take)
{
    return ReadTimedRecords(path, [&take](const TrackPoint &point, const QString &,
                                          const QString &) { return take(point); });
}

RecordMoments::RecordMoments(const QString &path)
    : m_reader(std::make_unique<LogReader>(path))
{
    // A log that cannot be opened counts as ended, so next() gives nothing.
    m_ended = !m_reader->open();
}

RecordMoments::~RecordMoments() = default;

std::optional<QDateTime> RecordMoments::next()
{
    // When the queue is drained, one record is read; that is all that is needed once its minute is
    // already counted.
    if (m_aheadFrom == m_ahead.size() && !readAhead())
        return std::nullopt;
    const Ahead record = m_ahead[m_aheadFrom++];
    // The emptied queue is reset so that it does not grow with the log.
    if (m_aheadFrom == m_ahead.size()) {
        m_ahead.clear();
        m_aheadFrom = 0;
    }
    // A record without a position gets no moment and does not advance m_index, which matches how
    // Minute::count is kept.
    if (record == Ahead::NoPoint)
        return std::nullopt;
    if (record == Ahead::FirstOfMinute) {
        // The previous minute has given all its records, so the next one becomes the front.
        if (m_started)
            m_minutes.removeFirst();
        m_where = m_started ? MinuteInLog::Other : MinuteInLog::First;
        m_started = true;
        m_index = 0;
        // The minute is counted to its end before its first moment is given.
        while (!m_minutes.front().closed && readAhead()) {
        }
        // Reaching the end of the log also closes the last minute.
        m_minutes.front().closed = true;
    }
    const Minute &current = m_minutes.front();
    // A minute that nothing follows is the log's last or only one, so it is laid out from its
    // start, as RecordTimeline's finish() does.
    const MinuteInLog where = current.followed ? m_where : MinuteInLog::Other;
    // The rest of a minute cut at kMostCounted records gets 59 990 ms for every record, so its
    // times never go back.
    const int moment = current.continued ? kMinuteMs - kHundredthMs
                                         : RecordMillisecond(current.count, where, m_index);
    ++m_index;
    return current.minute.addMSecs(moment);
}

bool RecordMoments::readAhead()
{
    QString sentence;
    QString altitude;
    if (m_ended || !m_reader->next(&sentence, &altitude)) {
        m_ended = true;
        return false;
    }
    // The last minute keeps taking records until a new minute begins or it reaches kMostCounted
    // records.
    const bool open = !m_minutes.isEmpty() && !m_minutes.back().closed;
    const std::optional<QDateTime> logged = ReadTrackPointTime(sentence);
    if (logged) {
        const QDateTime minute = m_line.minuteOf(*logged);
        if (!open || minute != m_minutes.back().minute) {
            // The same minute as the one just closed means it was cut at kMostCounted records and
            // goes on as a continued minute.
            const bool continued = !m_minutes.isEmpty() && minute == m_minutes.back().minute;
            if (!m_minutes.isEmpty()) {
                m_minutes.back().closed = true;
                m_minutes.back().followed = true;
            }
            m_minutes.append({minute, 1, 1, false, false, continued});
            m_ahead.append(Ahead::FirstOfMinute);
            return true;
        }
        ++m_minutes.back().count;
    }
    m_ahead.append(logged ? Ahead::InMinute : Ahead::NoPoint);
    // Records of every kind after a minute's first count toward its span. At kMostCounted the
    // minute closes, which limits how far next() reads ahead.
    if (open && ++m_minutes.back().span >= kMostCounted) {
        m_minutes.back().closed = true;
        m_minutes.back().followed = true;
    }
    return true;
}
