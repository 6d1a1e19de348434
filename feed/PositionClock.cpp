#include "feed/PositionClock.h"

#include <QElapsedTimer>

#include <algorithm>
#include <cstdlib>
#include <memory>

namespace {

constexpr int kMinutesPerDay = 24 * 60;

} // namespace

ComputerClock SystemComputerClock()
{
    auto timer = std::make_shared<QElapsedTimer>();
    timer->start();
    return {[timer] { return timer->elapsed(); }, [] { return QDateTime::currentDateTimeUtc(); }};
}

QDateTime NearestUtcDateTime(QTime time, const QDateTime &utcNow)
{
    const QDateTime now = utcNow.toUTC();
    QDateTime nearest;
    qint64 nearestDistance = 0;
    for (const int days : {-1, 0, 1}) {
        const QDateTime candidate(now.date().addDays(days), time, Qt::UTC);
        const qint64 distance = std::abs(now.msecsTo(candidate));
        if (!nearest.isValid() || distance < nearestDistance) {
            nearest = candidate;
            nearestDistance = distance;
        }
    }
    return nearest;
}

PositionClock::PositionClock(ComputerClock clock)
    : m_clock(std::move(clock))
{}

QDateTime PositionClock::timeOf(QTime simulatorMinute)
{
    const qint64 now = m_clock.monotonicMs();
    const int minuteOfDay = simulatorMinute.hour() * 60 + simulatorMinute.minute();
    const int forward = (minuteOfDay - m_minuteOfDay + kMinutesPerDay) % kMinutesPerDay;

    if (!m_started || forward >= kMinutesPerDay / 2) {
        // The first position, or the simulator's clock went back: a reloaded flight, a
        // clock set back. Its date is found afresh.
        const QDateTime utcNow = m_clock.utcNow();
        const QDateTime start =
            NearestUtcDateTime(QTime(simulatorMinute.hour(), simulatorMinute.minute()), utcNow);
        m_lastTime = 0;
        startAgain(start.toMSecsSinceEpoch(), now, utcNow.toMSecsSinceEpoch());
    } else if (forward > 1) {
        // A jump forward: the date runs on with the simulator's clock.
        startAgain(m_minuteStart + forward * kMinuteMs, now, m_clock.utcNow().toMSecsSinceEpoch());
    } else if (forward == 1) {
        const qint64 minuteStart = m_minuteStart + kMinuteMs;
        const qint64 estimate = m_anchorTime + (now - m_anchorAt);
        // The change happened since the last reply; after a reply missing, it is taken
        // to be no longer ago than kLongestLag.
        if (!m_changeSeen || m_ahead || estimate < minuteStart - kLongestLag.count())
            anchor(std::min(now, m_lastReply + kLongestLag.count()), minuteStart);
        m_changeSeen = true;
        m_minuteStart = minuteStart;
    }
    m_minuteOfDay = minuteOfDay;
    m_lastReply = now;

    qint64 time = m_anchorTime + (now - m_anchorAt);
    if (time < m_minuteStart - kLongestLag.count()) {
        // Far behind a simulator whose clock runs fast: this minute has begun at least.
        anchor(now, m_minuteStart);
        time = m_minuteStart;
    }
    m_ahead = time >= m_minuteStart + kMinuteMs;
    if (m_ahead)
        time = std::max(m_lastTime, m_minuteStart + kHeldSeconds.count());
    time = std::max(time, m_lastTime);
    m_lastTime = time;
    return QDateTime::fromMSecsSinceEpoch(time, Qt::UTC);
}

void PositionClock::startAgain(qint64 minuteStart, qint64 now, qint64 utcNow)
{
    m_started = true;
    m_changeSeen = false;
    m_ahead = false;
    m_minuteStart = minuteStart;
    // The computer's seconds when its clock is in the simulator's minute, else 0. Taken
    // kLongestLag behind, for a simulator a little behind the computer: a time that starts
    // ahead would have to hold at 59.9 before the minute changes.
    const qint64 intoMinute = utcNow - minuteStart;
    const qint64 seconds = intoMinute >= 0 && intoMinute < kMinuteMs
                               ? std::max<qint64>(0, intoMinute - kLongestLag.count())
                               : 0;
    m_anchorAt = now;
    m_anchorTime = minuteStart + seconds;
}

void PositionClock::anchor(qint64 at, qint64 minuteStart)
{
    m_anchorAt = at;
    m_anchorTime = minuteStart;
}
