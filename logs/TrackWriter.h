#pragma once

#include <QString>

#include <memory>

class QIODevice;
struct TrackPoint;

// Writes a track to a device as the points come, holding none of them: the head on
// begin(), one entry per point, the tail on finish().
class TrackWriter
{
public:
    virtual ~TrackWriter() = default;

    virtual void begin(const QString &title) = 0;
    virtual void add(const TrackPoint &point) = 0;
    virtual void finish() = 0;
    // Some of what was written did not reach the device whole; the device may not know
    // it, as when the system took only part of a write.
    virtual bool failed() const = 0;
};

// GPX 1.1: one track of one segment; speed and course in Garmin's TrackPointExtension,
// which GPX readers know, because GPX 1.1 has no place of its own for them.
std::unique_ptr<TrackWriter> MakeGpxWriter(QIODevice *device, const QString &creator);
// KML 2.2: the flight as a line at its altitude, with a placemark at each end.
std::unique_ptr<TrackWriter> MakeKmlWriter(QIODevice *device);
// CSV: a header row, then one row per point.
std::unique_ptr<TrackWriter> MakeCsvWriter(QIODevice *device);

// A number in plain decimal with at most `decimals` places and no trailing zeros.
QString DecimalText(double value, int decimals);
