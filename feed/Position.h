#pragma once

#include <QDate>
#include <QTime>
#include <QtGlobal>

#include <optional>

// One position of the aircraft at full precision, made once from a broker reply; every
// standard output builds its lines from it. Unknown values stay unknown: an output leaves
// their fields empty rather than making a number up.
struct Position
{
    // Angles are counted in the broker's own unit, hundred-thousandths of a minute of arc,
    // so the reply's digits are kept exactly: 51°28.37123' is 51 * 6000000 + 2837123.
    static constexpr qint64 kUnitsPerDegree = 6'000'000;

    QDate date;                                  // UTC
    QTime time;                                  // UTC, to the millisecond
    qint64 latitude = 0;                         // north positive
    qint64 longitude = 0;                        // east positive
    std::optional<double> speedKnots;            // over the ground
    double trackDegrees = 0;                     // true, from 0 up to 360
    std::optional<double> variationDegrees;      // magnetic variation, east positive
    std::optional<double> altitudeFeet;          // above mean sea level
    std::optional<double> geoidSeparationMetres; // the geoid above the WGS 84 ellipsoid
    // The decimals of a minute the angles are written with: four from a reply; a position
    // read back from a logged sentence keeps the fewer it was logged with.
    int minuteDecimals = 4;

    double latitudeDegrees() const { return double(latitude) / kUnitsPerDegree; }
    double longitudeDegrees() const { return double(longitude) / kUnitsPerDegree; }
};
