#pragma once

#include <QDateTime>
#include <QTime>
#include <QtGlobal>

#include <chrono>
#include <functional>

// The computer's clock as the feed reads it: a count of milliseconds that only goes
// forward, and the UTC date and time. Tests give their own.
struct ComputerClock
{
    std::function<qint64()> monotonicMs;
    std::function<QDateTime()> utcNow;
};

// The system's steady clock and its UTC time.
ComputerClock SystemComputerClock();

// The moment of the simulator's time of day `time` on the UTC date that puts it nearest to
// `utcNow`: 23:59 just after midnight UTC is yesterday's. Of two equally near, the earlier.
QDateTime NearestUtcDateTime(QTime time, const QDateTime &utcNow);

// Gives each position its own UTC time from the simulator's hour and minute, with seconds
// that run on the computer's clock:
// - Until the simulator's minute has been seen to change, the seconds start from the
//   computer's own less kLongestLag when its UTC minute is the simulator's, else from 0.
// - The first reply of a new minute is second 0 of it (or, after a reply missing, no more
//   than kLongestLag after the last reply of the old minute); from then on the time runs
//   on the computer's clock, so successive times are as far apart as the replies.
// - A time never shows 60 seconds: a simulator that is paused or slowed holds at 59.9
//   seconds until its minute changes, and the time starts from that change again.
// - A time never goes back, unless the simulator's clock does; then, or when it jumps
//   forward by more than a minute, the estimate starts again as at the start.
class PositionClock
{
public:
    // At most this far behind the simulator once its minute has been seen to change.
    static constexpr std::chrono::milliseconds kLongestLag{1100};
    // Where a time is held while the simulator's minute has not changed yet.
    static constexpr std::chrono::milliseconds kHeldSeconds{59900};

    explicit PositionClock(ComputerClock clock = SystemComputerClock());

    // The UTC date and time of a position that the simulator stamps `simulatorMinute`
    // (its seconds are not read), taken now.
    QDateTime timeOf(QTime simulatorMinute);

private:
    static constexpr qint64 kMinuteMs = 60'000;

    void startAgain(qint64 minuteStart, qint64 now, qint64 utcNow);
    void anchor(qint64 at, qint64 minuteStart);

    ComputerClock m_clock;
    bool m_started = false;
    int m_minuteOfDay = 0;     // the simulator's last hour and minute, 0 to 1439
    qint64 m_minuteStart = 0;  // UTC ms of the start of that minute
    qint64 m_lastReply = 0;    // monotonic ms of the last position
    bool m_changeSeen = false; // the simulator's minute has been seen to change
    bool m_ahead = false;      // the estimate ran past the simulator's minute
    qint64 m_anchorAt = 0;     // monotonic ms at which the estimate was...
    qint64 m_anchorTime = 0;   // ...this UTC ms
    qint64 m_lastTime = 0;     // UTC ms of the last time given
};
