/*
 * Simulates the aircraft behind the demo broker and turns its state into broker replies. The
 * constructor normalises the starting state, and each advance() step moves the aircraft along a
 * great circle, climbs it towards cruise, and updates the variation and the UTC clock. fields()
 * then renders the state: positions become whole degrees plus hundred-thousandths of a minute with
 * N/S and E/W letters, and join() spaces the name/value pairs into one line.
 */
#include "demo/DemoBrokerFlight.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

constexpr double kSecondsPerDay = 86400.0;
// Hundred-thousandths of a minute in one degree, the unit of "lam" and "lom".
constexpr qint64 kMinuteUnitsPerDegree = 60 * 100000;

double radians(double degrees)
{
    return degrees * std::numbers::pi / 180.0;
}
double degrees(double radians)
{
    return radians * 180.0 / std::numbers::pi;
}

// std::fmod keeps the sign of value, so negatives are shifted up by one period into [0, period):
// wrapped(-90, 360) gives -90, then 270.
double wrapped(double value, double period)
{
    const double r = std::fmod(value, period);
    return r < 0 ? r + period : r;
}

// Maps any longitude into (-180, 180]. For example 190 becomes wrapped(370, 360) = 10, minus 180 =
// -170; exactly -180 is reported as 180.
double wrappedLongitude(double longitude)
{
    const double l = wrapped(longitude + 180.0, 360.0) - 180.0;
    return l == -180.0 ? 180.0 : l;
}

QByteArray number(qint64 value)
{
    return QByteArray::number(value);
}

// Whole degrees and minute units, with a rounding carry into the degrees so that the
// minutes never reach 60.
std::pair<qint64, qint64> degreesAndMinuteUnits(double angle)
{
    // The sign is dropped here and carried by las/los instead. 0.99999999° is 5999999.94 units,
    // which rounds to 6000000 and so gives {1, 0}, not 0° 60'.
    const qint64 units = std::llround(std::abs(angle) * double(kMinuteUnitsPerDegree));
    return {units / kMinuteUnitsPerDegree, units % kMinuteUnitsPerDegree};
}

// One decimal at most: "-3", "2.5", never "-0".
QByteArray variationText(double variation)
{
    // Rounding to tenths before the zero test makes -0.04 print "0" rather than "-0.0".
    const double tenths = std::round(variation * 10.0);
    if (tenths == 0.0)
        return "0";
    QByteArray text = QByteArray::number(tenths / 10.0, 'f', 1);
    if (text.endsWith(".0"))
        text.chop(2);
    return text;
}

} // namespace

// Cruise is at least 10000 ft, or the starting altitude if that is higher, so the climb never has
// to descend.
DemoBrokerFlight::DemoBrokerFlight(const State &start)
    : m_state(start)
    , m_cruiseAltitude(std::max(start.altitude, kLowestCruiseAltitude))
{
    m_state.longitude = wrappedLongitude(m_state.longitude);
    m_state.track = wrapped(m_state.track, 360.0);
    m_state.secondsOfDay = wrapped(m_state.secondsOfDay, kSecondsPerDay);
    m_state.variation = variationAt(m_state.latitude, m_state.longitude);
}

void DemoBrokerFlight::advance(double seconds)
{
    // Zero or negative steps leave the state, including the clock, untouched.
    if (seconds <= 0)
        return;

    // One nautical mile is one minute of arc of a great circle.
    const double distance = radians(m_state.groundSpeed * seconds / 3600.0 / 60.0);
    // Example distance: 250 kt for 3600 s is 250 nm, or 250/60 ≈ 4.17° of arc.
    const double lat1 = radians(m_state.latitude);
    const double lon1 = radians(m_state.longitude);
    const double course = radians(m_state.track);

    // The clamp keeps rounding from pushing the asin argument outside [-1, 1], which would give
    // NaN.
    const double lat2 =
        std::asin(std::clamp(std::sin(lat1) * std::cos(distance) +
                                 std::cos(lat1) * std::sin(distance) * std::cos(course),
                             -1.0, 1.0));
    const double lon2 = lon1 + std::atan2(std::sin(course) * std::sin(distance) * std::cos(lat1),
                                          std::cos(distance) - std::sin(lat1) * std::sin(lat2));

    // On a great circle the track turns as we go: the new track is the reverse of the
    // bearing back to where we came from.
    if (distance > 0) {
        const double back = std::atan2(std::sin(lon1 - lon2) * std::cos(lat1),
                                       std::cos(lat2) * std::sin(lat1) -
                                           std::sin(lat2) * std::cos(lat1) * std::cos(lon1 - lon2));
        m_state.track = wrapped(degrees(back) + 180.0, 360.0);
    }
    m_state.latitude = degrees(lat2);
    m_state.longitude = wrappedLongitude(degrees(lon2));

    // Climbs at 1500 ft/min up to cruise: 3500 ft after a 60 s step is 5000 ft.
    m_state.altitude =
        std::min(m_cruiseAltitude, m_state.altitude + kClimbFeetPerMinute * seconds / 60.0);
    m_state.variation = variationAt(m_state.latitude, m_state.longitude);
    // Passing midnight wraps the clock back towards 0.
    m_state.secondsOfDay = wrapped(m_state.secondsOfDay + seconds, kSecondsPerDay);
}

const QByteArrayList &DemoBrokerFlight::pollNames()
{
    static const QByteArrayList names{"hrs", "min", "lad", "lam", "las", "lod", "lom",
                                      "los", "gnd", "trk", "var", "alt", "gea"};
    return names;
}

DemoBrokerFlight::Fields DemoBrokerFlight::fields(const State &state, const QByteArrayList &names)
{
    // Fractional seconds are truncated. The hemisphere letters test for a non-zero rounded value,
    // so a latitude of -0.000000001 reports "N".
    const qint64 clock = qint64(state.secondsOfDay);
    const auto [latDegrees, latUnits] = degreesAndMinuteUnits(state.latitude);
    const auto [lonDegrees, lonUnits] = degreesAndMinuteUnits(state.longitude);

    Fields result;
    for (const QByteArray &name : names) {
        QByteArray value;
        // "trk" is in tenths of a degree, taken modulo 3600, so 359.96° rounds to 3600 and is sent
        // as 0.
        if (name == "hrs")
            value = number(clock / 3600 % 24);
        else if (name == "min")
            value = number(clock / 60 % 60);
        else if (name == "lad")
            value = number(latDegrees);
        else if (name == "lam")
            value = number(latUnits);
        else if (name == "las")
            value = state.latitude < 0 && (latDegrees != 0 || latUnits != 0) ? "S" : "N";
        else if (name == "lod")
            value = number(lonDegrees);
        else if (name == "lom")
            value = number(lonUnits);
        else if (name == "los")
            value = state.longitude < 0 && (lonDegrees != 0 || lonUnits != 0) ? "W" : "E";
        else if (name == "gnd")
            value = number(std::llround(state.groundSpeed));
        else if (name == "trk")
            value = number(std::llround(state.track * 10.0) % 3600);
        else if (name == "var")
            value = variationText(state.variation);
        else if (name == "alt")
            value = number(std::llround(state.altitude));
        else if (name == "gea")
            value = state.altitude < kGearUpAltitude ? "1" : "0";
        else
            continue;
        // The output follows the order of names, and a repeated name is answered each time.
        result.append({name, value});
    }
    return result;
}

QByteArray DemoBrokerFlight::join(const Fields &fields)
{
    QByteArray text;
    for (const auto &[name, value] : fields) {
        // A blank goes only between pairs, never before the first one.
        if (!text.isEmpty())
            text += ' ';
        text += name + ' ' + value;
    }
    return text;
}

// Zero along longitude -97 and its multiples of 90°. At the equator and longitude -52, the sine
// term is 1, giving -14°.
double DemoBrokerFlight::variationAt(double latitude, double longitude)
{
    // West over eastern North America and East Asia, east over the western Americas,
    // a few degrees either way over Europe; weaker towards the poles.
    return -14.0 * std::sin(radians(2.0 * (longitude + 97.0))) * std::cos(radians(latitude));
}
