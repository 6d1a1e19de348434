#pragma once

#include "feed/PositionSentence.h"

#include <QDateTime>
#include <QString>
#include <QStringView>

#include <cmath>
#include <limits>
#include <optional>

// One record of a log as a position: where, when, how fast and how high.
struct TrackPoint
{
    static constexpr double kUnknown = std::numeric_limits<double>::quiet_NaN();

    QDateTime time;              // UTC
    double latitude = 0;         // degrees, north positive
    double longitude = 0;        // degrees, east positive
    double speed = kUnknown;     // knots over the ground
    double track = kUnknown;     // degrees true, as logged
    double variation = kUnknown; // degrees, east positive
    double altitude = kUnknown;  // feet, as logged

    bool hasSpeed() const { return !std::isnan(speed); }
    bool hasTrack() const { return !std::isnan(track); }
    bool hasVariation() const { return !std::isnan(variation); }
    bool hasAltitude() const { return !std::isnan(altitude); }
};

constexpr double kMetresPerSecondPerKnot = 1852.0 / 3600.0;

// Reads the sentence and altitude text of one log record. Time, date, latitude and
// longitude must be readable, or there is no point (and `why` says what is wrong); speed,
// track, variation and altitude are kUnknown when they are not numbers (SentenceNumber).
std::optional<TrackPoint> ReadTrackPoint(QStringView sentence, QStringView altitude,
                                         QString *why = nullptr);
// The logged time of a record whose sentence ReadTrackPoint reads as a point (the altitude
// plays no part in that), or nothing: a record's place on a log's time line, for a fraction
// of the work.
std::optional<QDateTime> ReadTrackPointTime(QStringView sentence);
