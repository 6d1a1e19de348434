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
    if (count > kRecordsPerMinute) {
        // Rounded down to the hundredth: distinct as long as a minute holds at most 6000.
        return int(index * (kMinuteMs / kHundredthMs) / count) * kHundredthMs;
    }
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
    if (!m_day.isValid())
        m_day = logged.date();
    else if (tod.msecsTo(m_lastTod) > kHalfDayMs)
        m_day = m_day.addDays(1);
    m_lastTod = tod;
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
    : m_ahead(std::make_unique<LogReader>(path))
{
    m_aheadFailed = !m_ahead->open();
}

RecordMoments::~RecordMoments() = default;

std::optional<QDateTime> RecordMoments::next(const QString &sentence, const QString &altitude)
{
    const std::optional<TrackPoint> point = ReadTrackPoint(sentence, altitude);
    if (!point)
        return std::nullopt;
    // The minutes are told apart here as they are ahead, so both see the same ones.
    const QDateTime minute = m_line.minuteOf(point->time);
    if (!m_started || minute != m_minute || m_minutes.isEmpty() ||
        m_index >= m_minutes.front().count) {
        if (!m_minutes.isEmpty() && m_started)
            m_minutes.removeFirst();
        m_where = !m_started ? MinuteInLog::First : MinuteInLog::Other;
        m_started = true;
        m_minute = minute;
        m_index = 0;
        countAhead();
    }
    if (m_minutes.isEmpty())
        return std::nullopt;
    const Minute &current = m_minutes.front();
    const MinuteInLog where = current.followed ? m_where : MinuteInLog::Other;
    const int moment = current.continued ? kMinuteMs - kHundredthMs
                                         : RecordMillisecond(current.count, where,
                                                             std::min(m_index, current.count - 1));
    ++m_index;
    return m_minute.addMSecs(moment);
}

void RecordMoments::countAhead()
{
    QString sentence;
    QString altitude;
    while (!m_aheadFailed && (m_minutes.isEmpty() || !m_minutes.front().closed)) {
        if (!m_ahead->next(&sentence, &altitude)) {
            // The end of the log, or where it cannot be read on: the playback stops there too.
            if (m_minutes.isEmpty())
                m_aheadFailed = true;
            else
                m_minutes.back().closed = true;
            break;
        }
        const std::optional<TrackPoint> point = ReadTrackPoint(sentence, altitude);
        if (!point)
            continue;
        const QDateTime minute = m_aheadLine.minuteOf(point->time);
        if (!m_minutes.isEmpty() && minute == m_aheadMinute &&
            m_minutes.back().count < kMostCounted) {
            ++m_minutes.back().count;
            continue;
        }
        const bool continued = !m_minutes.isEmpty() && minute == m_aheadMinute;
        if (!m_minutes.isEmpty()) {
            m_minutes.back().closed = true;
            m_minutes.back().followed = true;
        }
        m_minutes.append({1, false, false, continued});
        m_aheadMinute = minute;
    }
}
