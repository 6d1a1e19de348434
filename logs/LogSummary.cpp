/*
 * Gathers a flight's figures from track points and formats them as report text. LogSummary::add
 * takes the points in log order. The first point seeds the times and the bounding box. Each later
 * point adds its forward time step and the great-circle leg from the previous point, and widens
 * the box. The box is kept on both the -180..180 and the 0..360 scales, and the narrower of the
 * two decides west, east and whether the track crosses the 180th meridian. SummarizeLog feeds
 * every point of a log through add.
 */
#include "logs/LogSummary.h"

#include "logs/RecordSeconds.h"
#include "logs/TrackPoint.h"

#include <QStringList>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

// The mean radius of the earth, 6371.0088 km, in nautical miles of 1852 m.
constexpr double kEarthRadiusNm = 6371008.8 / 1852.0;

double radians(double degrees)
{
    return degrees * std::numbers::pi / 180.0;
}

double on360(double longitude)
{
    // Moves western longitudes onto 180..360, so -170 becomes 190 and 0..180 is left alone; on180
    // undoes this.
    return longitude < 0 ? longitude + 360.0 : longitude;
}

double on180(double longitude)
{
    return longitude > 180.0 ? longitude - 360.0 : longitude;
}

QString latitudeText(double latitude)
{
    return QStringLiteral("%1° %2")
        .arg(std::abs(latitude), 0, 'f', 4)
        .arg(latitude < 0 ? 'S' : 'N');
}

QString longitudeText(double longitude)
{
    return QStringLiteral("%1° %2")
        .arg(std::abs(longitude), 0, 'f', 4)
        .arg(longitude < 0 ? 'W' : 'E');
}

// To the hundredth, as the exports write a record's moment.
QString timeText(const QDateTime &time)
{
    // Dividing the milliseconds by 10 truncates them, so 12:00:01.239 is written as "12:00:01.23".
    return time.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.")) +
           QString::number(time.time().msec() / 10).rightJustified(2, QLatin1Char('0')) +
           QStringLiteral(" UTC");
}

QString spanText(qint64 seconds)
{
    // The sign is split off so hours, minutes and seconds come from the magnitude: -3725 s gives
    // "-1 h 02 min 05 s".
    const QString sign = seconds < 0 ? QStringLiteral("-") : QString();
    seconds = std::abs(seconds);
    return QStringLiteral("%1%2 h %3 min %4 s")
        .arg(sign)
        .arg(seconds / 3600)
        .arg(seconds / 60 % 60, 2, 10, QLatin1Char('0'))
        .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

} // namespace

double GreatCircleNm(double latitude1, double longitude1, double latitude2, double longitude2)
{
    // Haversine: well conditioned for the short legs between consecutive records.
    const double dLat = radians(latitude2 - latitude1);
    const double dLon = radians(longitude2 - longitude1);
    const double a = std::pow(std::sin(dLat / 2), 2) + std::cos(radians(latitude1)) *
                                                           std::cos(radians(latitude2)) *
                                                           std::pow(std::sin(dLon / 2), 2);
    // Clamping keeps the square root and asin inside their domains when rounding pushes `a` just
    // outside 0..1.
    return 2 * kEarthRadiusNm * std::asin(std::sqrt(std::clamp(a, 0.0, 1.0)));
}

void LogSummary::add(const TrackPoint &point)
{
    // The first point seeds every bound, because south, north and the longitude edges start as NaN
    // and cannot be compared until then.
    if (m_points == 0) {
        m_firstTime = point.time;
        m_south = m_north = point.latitude;
        m_west = m_east = point.longitude;
        m_west360 = m_east360 = on360(point.longitude);
    } else {
        // A step where the clock went back counts as zero, so forwardMs never shrinks; the
        // distance leg still counts.
        m_forwardMs += std::max<qint64>(m_lastTime.msecsTo(point.time), 0);
        m_distanceNm +=
            GreatCircleNm(m_lastLatitude, m_lastLongitude, point.latitude, point.longitude);
        m_south = std::min(m_south, point.latitude);
        m_north = std::max(m_north, point.latitude);
        m_west = std::min(m_west, point.longitude);
        m_east = std::max(m_east, point.longitude);
        m_west360 = std::min(m_west360, on360(point.longitude));
        m_east360 = std::max(m_east360, on360(point.longitude));
    }
    // The altitude bounds start at -inf and +inf, so hasAltitude() stays false until some point
    // carries an altitude.
    if (point.hasAltitude()) {
        m_highest = std::max(m_highest, point.altitude);
        m_lowest = std::min(m_lowest, point.altitude);
    }
    m_lastTime = point.time;
    m_lastLatitude = point.latitude;
    m_lastLongitude = point.longitude;
    ++m_points;
}

bool LogSummary::crossesAntimeridian() const
{
    // Points at 170 and -170 span 340 degrees on -180..180 but only 20 on 0..360 (170 to 190), so
    // the track crosses the meridian, and west() gives 170 while east() gives -170.
    return m_east360 - m_west360 < m_east - m_west;
}

double LogSummary::west() const
{
    return crossesAntimeridian() ? on180(m_west360) : m_west;
}

double LogSummary::east() const
{
    return crossesAntimeridian() ? on180(m_east360) : m_east;
}

double LogSummary::unwrappedLongitude(double longitude) const
{
    return crossesAntimeridian() ? on360(longitude) : longitude;
}

QString LogSummary::report(const QString &file, const LogReading &reading) const
{
    QStringList lines;
    auto line = [&lines](const char *label, const QString &value) {
        // The negative field width left-justifies each label in 14 characters, so the values line
        // up in one column.
        lines.append(QStringLiteral("%1 %2").arg(QLatin1String(label), -14).arg(value));
    };
    line("Log:", file);
    line("Records:",
         QStringLiteral("%1 (%2, %3 skipped)")
             .arg(reading.records)
             .arg(reading.points == 1 ? QStringLiteral("1 position")
                                      : QStringLiteral("%1 positions").arg(reading.points))
             .arg(reading.skipped));
    // With no readable point the times and the box are still unset, so the report ends after the
    // counts.
    if (m_points == 0) {
        line("Positions:", QStringLiteral("none readable"));
        return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
    }
    line("First:", timeText(m_firstTime));
    line("Last:", timeText(m_lastTime));
    const qint64 spanMs = m_firstTime.msecsTo(m_lastTime);
    // Rounds to the nearest second with halves going away from zero: 1500 ms gives 2 s and -1500
    // ms gives -2 s.
    const qint64 span = spanMs >= 0 ? (spanMs + 500) / 1000 : -((500 - spanMs) / 1000);
    line("Time span:",
         spanMs >= 0 ? spanText(span) : spanText(span) + QStringLiteral(" (the clock went back)"));
    // One minute gets a singular sentence; a count of 0 adds no Spread line.
    if (reading.spreadMinutes == 1)
        line("Spread:", QStringLiteral("1 minute holds more than %1 records; they share it evenly")
                            .arg(kRecordsPerMinute));
    else if (reading.spreadMinutes > 1)
        line("Spread:", QStringLiteral("%1 minutes hold more than %2 records; each minute's "
                                       "records share it evenly")
                            .arg(reading.spreadMinutes)
                            .arg(kRecordsPerMinute));
    line("Distance:", QStringLiteral("%1 nm").arg(m_distanceNm, 0, 'f', 1));
    if (hasAltitude()) {
        line("Highest:", QStringLiteral("%1 ft").arg(m_highest, 0, 'f', 0));
        line("Lowest:", QStringLiteral("%1 ft").arg(m_lowest, 0, 'f', 0));
    } else {
        line("Altitude:", QStringLiteral("none readable"));
    }
    line("South, north:", latitudeText(m_south) + QStringLiteral(", ") + latitudeText(m_north));
    line("West, east:", longitudeText(west()) + QStringLiteral(", ") + longitudeText(east()));
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

LogReading SummarizeLog(const QString &path, LogSummary *summary)
{
    // The callback always returns true, so only a fault ends the reading early.
    return ReadTimedPoints(path, [summary](const TrackPoint &point) {
        summary->add(point);
        return true;
    });
}
