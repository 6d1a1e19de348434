#include "logs/NmeaTrackWriter.h"

#include "logs/TrackPoint.h"

#include "feed/NmeaSentences.h"

#include <QIODevice>

namespace {

QByteArray twoDigits(int value)
{
    return QByteArray::number(value).rightJustified(2, '0');
}

// hhmmss.ss
QByteArray timeField(const QTime &minute, int milliseconds)
{
    const int hundredths = milliseconds / 10;
    return twoDigits(minute.hour()) + twoDigits(minute.minute()) + twoDigits(hundredths / 100) +
           '.' + twoDigits(hundredths % 100);
}

// The sentence with another time field. The sentence was read as a position, so it has
// all its fields.
QByteArray withTime(const QByteArray &sentence, const QByteArray &time)
{
    const qsizetype from = sentence.indexOf(',') + 1;
    const qsizetype to = sentence.indexOf(',', from);
    return sentence.left(from) + time + sentence.mid(to);
}

} // namespace

NmeaTrackWriter::NmeaTrackWriter(QIODevice *device)
    : m_device(device)
{}

void NmeaTrackWriter::add(const TrackPoint &point, const QString &sentence, const QString &altitude)
{
    const QDateTime minute =
        point.time.addMSecs(-point.time.time().msecsSinceStartOfDay() % (60 * 1000));
    if (!m_held.isEmpty() && minute != m_minute) {
        writeMinute(m_firstMinute ? MinuteInLog::First : MinuteInLog::Other);
        m_firstMinute = false;
    }
    m_minute = minute;
    // As the playback sends a logged sentence.
    m_held.append({sentence.toLatin1(), altitude.toLatin1()});
}

void NmeaTrackWriter::finish()
{
    // The last minute, or the only one: it starts at the minute.
    if (!m_held.isEmpty())
        writeMinute(MinuteInLog::Other);
}

void NmeaTrackWriter::writeMinute(MinuteInLog where)
{
    const QList<int> moments = RecordMilliseconds(m_held.size(), where);
    QByteArray lines;
    for (qsizetype i = 0; i < m_held.size(); ++i) {
        const QByteArray rmc = withTime(m_held[i].sentence, timeField(m_minute.time(), moments[i]));
        // The GGA first: readers that take both (gpsbabel) start a fix at its GGA and add
        // the date, speed and track of the RMC that follows.
        if (const std::optional<QByteArray> gga = GgaSentence(rmc, m_held[i].altitude))
            lines += NmeaLine(*gga);
        lines += NmeaLine(rmc);
    }
    m_held.clear();
    write(lines);
}

void NmeaTrackWriter::write(const QByteArray &bytes)
{
    if (!m_failed && m_device->write(bytes) != bytes.size())
        m_failed = true;
}
