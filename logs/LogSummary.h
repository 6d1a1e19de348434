#pragma once

#include "logs/LogReader.h"

#include <QDateTime>
#include <QString>

#include <limits>

struct TrackPoint;

// Great-circle distance in nautical miles between two positions in decimal degrees.
double GreatCircleNm(double latitude1, double longitude1, double latitude2, double longitude2);

// What a flight adds up to, gathered one track point at a time.
class LogSummary
{
public:
    void add(const TrackPoint &point);

    qint64 points() const { return m_points; }
    QDateTime firstTime() const { return m_firstTime; }
    QDateTime lastTime() const { return m_lastTime; }
    // Milliseconds the flight's time ran forward: the steps between consecutive points,
    // leaving out those where the clock went back.
    qint64 forwardMs() const { return m_forwardMs; }
    // Sum of the great-circle legs between consecutive points.
    double distanceNm() const { return m_distanceNm; }
    // Feet; only when hasAltitude(), since a point may have none.
    double highestFt() const { return m_highest; }
    double lowestFt() const { return m_lowest; }
    bool hasAltitude() const { return m_highest >= m_lowest; }

    double south() const { return m_south; }
    double north() const { return m_north; }
    // Longitudes in -180..180. A track across the 180th meridian has its west edge east
    // of its east edge: the box is the narrower of the two ways round.
    double west() const;
    double east() const;
    bool crossesAntimeridian() const;
    // A longitude on a scale without a jump inside the box: past 180 where the box
    // crosses the 180th meridian.
    double unwrappedLongitude(double longitude) const;

    // The text of `tavrin-log info`, one fact a line.
    QString report(const QString &file, const LogReading &reading) const;

private:
    static constexpr double kNone = std::numeric_limits<double>::quiet_NaN();

    qint64 m_points = 0;
    QDateTime m_firstTime;
    QDateTime m_lastTime;
    qint64 m_forwardMs = 0;
    double m_distanceNm = 0;
    double m_highest = -std::numeric_limits<double>::infinity();
    double m_lowest = std::numeric_limits<double>::infinity();
    double m_south = kNone;
    double m_north = kNone;
    // Edges of the box on -180..180 and on 0..360; the narrower one is the answer.
    double m_west = kNone;
    double m_east = kNone;
    double m_west360 = kNone;
    double m_east360 = kNone;
    double m_lastLatitude = 0;
    double m_lastLongitude = 0;
};

// Reads the whole log at `path` into `summary`.
LogReading SummarizeLog(const QString &path, LogSummary *summary);
