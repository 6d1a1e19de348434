#pragma once

#include <QByteArray>
#include <QString>

class QIODevice;
struct TrackPoint;

// Writes a log as NMEA 0183, as a receiver would have sent it: each record as a GGA
// sentence with the altitude in metres and its RMC sentence, both checksummed and ending
// in CR LF. The sentences are the logged ones with the record's own time and date
// (RecordTimeline) in place of the logged ones.
class NmeaTrackWriter
{
public:
    explicit NmeaTrackWriter(QIODevice *device);

    // One record: its point at its own moment, and its sentence and altitude as logged.
    void add(const TrackPoint &point, const QString &sentence, const QString &altitude);
    // Some of what was written did not reach the device whole.
    bool failed() const { return m_failed; }

private:
    void write(const QByteArray &bytes);

    QIODevice *m_device;
    bool m_failed = false;
};
