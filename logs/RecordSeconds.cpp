#include "logs/RecordSeconds.h"

#include "feed/BrokerLink.h"

namespace {

constexpr int kMinuteMs = 60000;
constexpr int kHundredthMs = 10;
constexpr int kPeriodMs = int(BrokerLink::kPollPeriod.count());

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
