#pragma once

#include "logs/RecordSeconds.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

class QIODevice;
struct TrackPoint;

// Writes a log as NMEA 0183, as a receiver would have sent it: each record as a GGA
// sentence with the altitude in metres and its RMC sentence, both checksummed and ending
// in CR LF. The sentences are the logged ones, with seconds given to their time
// (RecordMilliseconds), so one minute's records are held until the next minute begins.
class NmeaTrackWriter
{
public:
    explicit NmeaTrackWriter(QIODevice *device);

    // One record: its point, and its sentence and altitude as logged.
    void add(const TrackPoint &point, const QString &sentence, const QString &altitude);
    // Writes the minute still held.
    void finish();
    // Some of what was written did not reach the device whole.
    bool failed() const { return m_failed; }

private:
    struct Record
    {
        QByteArray sentence;
        QByteArray altitude;
    };

    void writeMinute(MinuteInLog where);
    void write(const QByteArray &bytes);

    QIODevice *m_device;
    QDateTime m_minute; // the whole minute the held records were logged in
    QList<Record> m_held;
    bool m_firstMinute = true;
    bool m_failed = false;
};
