// Writes the log of a made-up flight, the way Tavrin records one: each reply of the demo
// broker's wording goes through the real decoder. The README's picture is drawn from it.
//
//   tavrin_demo_log <log file>

#include "demo/DemoBrokerFlight.h"
#include "feed/ReplyDecoder.h"
#include "logs/RecordFiles.h"

#include <QDate>
#include <QFile>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <vector>

namespace {

struct Waypoint
{
    double latitude;
    double longitude;
};

// Off a runway near Bristol, round the Cotswolds and over the Chilterns to a field
// north-east of London.
const std::vector<Waypoint> kRoute{
    {51.3827, -2.7191}, {51.5200, -2.3000}, {51.8900, -2.1700}, {52.1900, -1.6000},
    {52.0500, -0.9500}, {51.7800, -0.6200}, {51.9000, -0.1500}, {51.8850, 0.2350},
};

// Simulated seconds per loop step; it scales the turn limit (3 × 1.08 = 3.24 degrees per step),
// the speed gain, the distance flown and the climb or descent.
constexpr double kPollSeconds = 1.08;
constexpr double kCruiseFeet = 8500;
constexpr double kFieldFeet = 350;
constexpr double kClimbFpm = 1100;
constexpr double kDescentFpm = 700;
constexpr double kCruiseKnots = 165;
constexpr double kTurnDegreesPerSecond = 3;
constexpr double kArrivedNm = 0.6;
// 9 × 3600 + 12 × 60 = 33120 seconds, the clock time of the first record.
constexpr double kStartSecondsOfDay = 9 * 3600 + 12 * 60;
const QDate kDate(2024, 6, 14);

double radians(double degrees)
{
    return degrees * std::numbers::pi / 180.0;
}

double degrees(double radians)
{
    return radians * 180.0 / std::numbers::pi;
}

// Flat-earth bearing and distance: the legs are short.
double bearingTo(const DemoBrokerFlight::State &s, const Waypoint &w)
{
    const double north = w.latitude - s.latitude;
    // A degree of longitude shrinks by cos(latitude), so the east offset is scaled to match
    // north's degrees before taking the angle.
    const double east = (w.longitude - s.longitude) * std::cos(radians(s.latitude));
    // atan2(east, north) gives degrees clockwise from north in (-180, 180]; adding 360 and taking
    // fmod maps it to [0, 360), e.g. -90 becomes 270.
    return std::fmod(degrees(std::atan2(east, north)) + 360.0, 360.0);
}

double nmTo(double latitude, double longitude, const Waypoint &w)
{
    const double north = w.latitude - latitude;
    const double east = (w.longitude - longitude) * std::cos(radians(latitude));
    // One degree of latitude is 60 nautical miles, so the flat distance in degrees times 60 gives
    // miles.
    return std::hypot(north, east) * 60.0;
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: tavrin_demo_log <log file>\n");
        return 2;
    }
    QFile log(QFile::decodeName(argv[1]));
    if (!log.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        std::fprintf(stderr, "tavrin_demo_log: %s\n", qPrintable(log.errorString()));
        return 1;
    }

    DemoBrokerFlight::State s;
    s.latitude = kRoute.front().latitude;
    s.longitude = kRoute.front().longitude;
    s.altitude = kFieldFeet;
    s.groundSpeed = 0;
    s.secondsOfDay = kStartSecondsOfDay;
    // Starting on the bearing to the first leg's end means the first step needs no turn.
    s.track = bearingTo(s, kRoute[1]);

    long records = 0;
    // `next` advances only on arrival, so the loop ends once the last waypoint has been reached.
    for (size_t next = 1; next < kRoute.size();) {
        s.variation = DemoBrokerFlight::variationAt(s.latitude, s.longitude);
        const QByteArray reply =
            DemoBrokerFlight::join(DemoBrokerFlight::fields(s, DemoBrokerFlight::pollNames()));
        // Each record is one decoded reply written as two lines, sentence then altitude; `records`
        // counts replies, not lines.
        const DecodedReply decoded = DecodeReply(reply, kDate);
        log.write(RecordFileTable::RecordLine({QString::fromLatin1(decoded.sentence)}));
        log.write(RecordFileTable::RecordLine({QString::fromLatin1(decoded.altitude)}));
        ++records;

        // Turn towards the next waypoint at a standard rate.
        double turn = std::remainder(bearingTo(s, kRoute[next]) - s.track, 360.0);
        turn = std::clamp(turn, -kTurnDegreesPerSecond * kPollSeconds,
                          kTurnDegreesPerSecond * kPollSeconds);
        s.track = std::fmod(s.track + turn + 360.0, 360.0);

        // Gains 4.32 knots a step from standstill, reaching 165 after 39 steps.
        s.groundSpeed = std::min(kCruiseKnots, s.groundSpeed + 4.0 * kPollSeconds);
        // At 165 knots each step covers 165 × 1.08 / 3600 ≈ 0.0495 nm.
        const double nm = s.groundSpeed * kPollSeconds / 3600.0;
        s.latitude += nm / 60.0 * std::cos(radians(s.track));
        // This uses the latitude already moved this step.
        s.longitude += nm / 60.0 * std::sin(radians(s.track)) / std::cos(radians(s.latitude));
        s.secondsOfDay += kPollSeconds;

        double remainingNm = nmTo(s.latitude, s.longitude, kRoute[next]);
        for (size_t i = next; i + 1 < kRoute.size(); ++i)
            remainingNm += nmTo(kRoute[i].latitude, kRoute[i].longitude, kRoute[i + 1]);
        // The 60-knot floor keeps the time estimate bounded during the slow early steps.
        const double minutesLeft = remainingNm / std::max(s.groundSpeed, 60.0) * 60.0;
        // Descends once the height above the field is more than 700 ft a minute can lose in the
        // time left, e.g. 2000 ft with 2 minutes left (1400 ft) descends; otherwise it climbs
        // towards cruise.
        if (s.altitude - kFieldFeet > minutesLeft * kDescentFpm)
            s.altitude = std::max(kFieldFeet, s.altitude - kDescentFpm * kPollSeconds / 60.0);
        else
            s.altitude = std::min(kCruiseFeet, s.altitude + kClimbFpm * kPollSeconds / 60.0);

        if (nmTo(s.latitude, s.longitude, kRoute[next]) < kArrivedNm)
            ++next;
    }
    if (!log.flush()) {
        std::fprintf(stderr, "tavrin_demo_log: %s\n", qPrintable(log.errorString()));
        return 1;
    }
    std::printf("%ld records\n", records);
    return 0;
}
