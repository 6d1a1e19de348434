#include "feed/NmeaSentences.h"

#include "feed/PositionSentence.h"
#include "feed/ReplyDecoder.h"

#include <QList>

#include <array>
#include <cmath>

namespace {

// Further than any aircraft flies: anything beyond is not an altitude, and would not fit
// in the 82 characters a sentence may have.
constexpr double kMaxAltitudeMetres = 1e7;

// The RMC fields a GGA copies.
constexpr std::array kCopiedFields = {Rmc::Time, Rmc::Latitude, Rmc::NorthSouth, Rmc::Longitude,
                                      Rmc::EastWest};

QList<QByteArrayView> splitFields(QByteArrayView sentence)
{
    QList<QByteArrayView> fields;
    qsizetype from = 0;
    for (qsizetype i = 0; i <= sentence.size(); ++i) {
        if (i == sentence.size() || sentence[i] == ',') {
            fields.append(sentence.sliced(from, i - from));
            from = i + 1;
        }
    }
    return fields;
}

// A field copied into another sentence must not carry framing or unprintable bytes.
bool isCopyableField(QByteArrayView field)
{
    return !field.isEmpty() && IsFieldText(field);
}

QByteArray metresFromFeet(QByteArrayView altitudeText)
{
    const std::optional<double> feet = SentenceNumber(altitudeText);
    if (!feet)
        return {};
    const double metres = *feet * kMetresPerFoot;
    if (std::fabs(metres) >= kMaxAltitudeMetres)
        return {};
    // QByteArray writes numbers in the C locale, whatever the user's one is.
    const QByteArray field = QByteArray::number(metres, 'f', 1);
    // A few centimetres below sea level read as sea level, not as "-0.0".
    return field == "-0.0" ? QByteArray("0.0") : field;
}

} // namespace

QByteArray NmeaChecksum(QByteArrayView sentence)
{
    qsizetype from = sentence.startsWith('$') ? 1 : 0;
    quint8 sum = 0;
    for (qsizetype i = from; i < sentence.size() && sentence[i] != '*'; ++i)
        sum ^= quint8(sentence[i]);
    return QByteArray::number(sum, 16).toUpper().rightJustified(2, '0');
}

QByteArray NmeaLine(QByteArrayView sentence)
{
    QByteArray line;
    line.reserve(sentence.size() + 5);
    line.append(sentence);
    line.append('*');
    line.append(NmeaChecksum(sentence));
    line.append("\r\n");
    return line;
}

std::optional<QByteArray> GgaSentence(QByteArrayView rmcSentence, QByteArrayView altitudeText)
{
    if (!rmcSentence.startsWith(kSentenceStart))
        return std::nullopt;
    const QList<QByteArrayView> rmc = splitFields(rmcSentence);
    if (rmc.size() <= Rmc::EastWest || rmc[Rmc::Status] != "A")
        return std::nullopt;
    for (const int field : kCopiedFields) {
        if (!isCopyableField(rmc[field]))
            return std::nullopt;
    }
    if (!IsSideLetter(rmc[Rmc::NorthSouth], kNorthSouth) ||
        !IsSideLetter(rmc[Rmc::EastWest], kEastWest))
        return std::nullopt;

    QByteArray gga = "$GPGGA,";
    for (const int field : kCopiedFields) {
        gga.append(rmc[field]);
        gga.append(',');
    }
    // Fix quality 1 (GPS fix), 8 satellites, HDOP 1.0: what a receiver with a good
    // fix reports; the simulator has no such figures.
    gga.append("1,08,1.0,");
    gga.append(metresFromFeet(altitudeText));
    // Altitude unit, geoid separation (unknown) and its unit, then no differential age
    // or station.
    gga.append(",M,,M,,");
    return gga;
}
