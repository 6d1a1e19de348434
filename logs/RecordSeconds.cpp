#include "logs/RecordSeconds.h"

#include "feed/BrokerLink.h"

namespace {

constexpr int kMinuteMs = 60000;
constexpr int kHundredthMs = 10;
constexpr int kPeriodMs = int(BrokerLink::kPollPeriod.count());
constexpr int kHalfDayMs = 12 * 3600 * 1000;

} // namespace

QList<int> RecordMilliseconds(qsizetype count, MinuteInLog where)
{
    QList<int> moments;
    moments.reserve(count);
    if (count > kRecordsPerMinute) {
        // Rounded down to the hundredth: distinct as long as a minute holds at most 6000.
        for (qsizetype i = 0; i < count; ++i)
            moments.append(int(i * (kMinuteMs / kHundredthMs) / count) * kHundredthMs);
        return moments;
    }
    const qsizetype fromEnd = kMinuteMs - count * kPeriodMs;
    const int start = where == MinuteInLog::First && fromEnd > 0 ? int(fromEnd) : 0;
    for (qsizetype i = 0; i < count; ++i)
        moments.append(start + int(i) * kPeriodMs);
    return moments;
}

RecordTimeline::RecordTimeline(TakeLoggedPoint take)
    : m_take(std::move(take))
{}

bool RecordTimeline::add(const TrackPoint &point, const QString &sentence, const QString &altitude)
{
    if (m_stopped)
        return false;
    const QTime tod = point.time.time();
    if (!m_day.isValid())
        m_day = point.time.date();
    else if (tod.msecsTo(m_lastTod) > kHalfDayMs)
        m_day = m_day.addDays(1);
    m_lastTod = tod;

    const QDateTime minute(m_day, QTime(tod.hour(), tod.minute()), Qt::UTC);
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
