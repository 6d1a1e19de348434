#include "logs/NmeaTrackWriter.h"

#include "logs/TrackPoint.h"

#include "feed/NmeaSentences.h"
#include "feed/PositionSentence.h"

#include <QIODevice>

namespace {

// hhmmss.ss: the moments of a record are whole hundredths.
QByteArray timeField(const QDateTime &time)
{
    const QTime t = time.time();
    return t.toString(QStringLiteral("hhmmss.")).toLatin1() +
           QByteArray::number(t.msec() / 10).rightJustified(2, '0');
}

// The sentence with another field `index`. The sentence was read as a position, so it
// has all its fields.
QByteArray withField(const QByteArray &sentence, int index, const QByteArray &field)
{
    QList<QByteArray> fields = sentence.split(',');
    fields[index] = field;
    return fields.join(',');
}

} // namespace

NmeaTrackWriter::NmeaTrackWriter(QIODevice *device)
    : m_device(device)
{}

void NmeaTrackWriter::add(const TrackPoint &point, const QString &sentence, const QString &altitude)
{
    // The logged sentence with the record's own time and date.
    QByteArray rmc = withField(sentence.toLatin1(), Rmc::Time, timeField(point.time));
    rmc = withField(rmc, Rmc::Date, point.time.toString(QStringLiteral("ddMMyy")).toLatin1());
    QByteArray lines;
    // The GGA first: readers that take both (gpsbabel) start a fix at its GGA and add the
    // date, speed and track of the RMC that follows.
    if (const std::optional<QByteArray> gga = GgaSentence(rmc, altitude.toLatin1()))
        lines += NmeaLine(*gga);
    lines += NmeaLine(rmc);
    write(lines);
}

void NmeaTrackWriter::write(const QByteArray &bytes)
{
    if (!m_failed && m_device->write(bytes) != bytes.size())
        m_failed = true;
}
