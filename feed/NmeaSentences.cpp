#include "feed/NmeaSentences.h"

#include "feed/PositionSentence.h"
#include "feed/ReplyDecoder.h"

#include <QList>

#include <algorithm>
#include <array>
#include <cmath>

namespace {

// Further than any aircraft flies: anything beyond is not an altitude, and would not fit
// in the 82 characters a sentence may have.
constexpr double kMaxAltitudeMetres = 1e7;

// The RMC fields a GGA copies.
constexpr std::array kCopiedFields = {Rmc::Time, Rmc::Latitude, Rmc::NorthSouth, Rmc::Longitude,
                                      Rmc::EastWest};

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

// A number with `decimals` places in the C locale; a negative that rounds to zero is zero.
QByteArray fixed(double value, int decimals)
{
    QByteArray text = QByteArray::number(value, 'f', decimals);
    if (text.startsWith('-') && text.count('0') == text.size() - 2)
        text.remove(0, 1);
    return text;
}

QByteArray optionalFixed(std::optional<double> value, int decimals)
{
    return value ? fixed(*value, decimals) : QByteArray();
}

QByteArray digits(qint64 n, int width)
{
    return QByteArray::number(n).rightJustified(width, '0');
}

// hhmmss.ss, the hundredths cut rather than rounded so that a time never shows 60 seconds.
QByteArray timeText(QTime time)
{
    return digits(time.hour(), 2) + digits(time.minute(), 2) + digits(time.second(), 2) + '.' +
           digits(time.msec() / 10, 2);
}

QByteArray dateText(QDate date)
{
    return digits(date.day(), 2) + digits(date.month(), 2) +
           digits((date.year() % 100 + 100) % 100, 2);
}

// "ddmm.mmmm,N" or "dddmm.mmmm,W": ten-thousandths of a minute (or `decimals` places, 0 to 4),
// rounded from the angle's hundred-thousandths with ties to even. Whole degrees are a
// multiple of every such step, so rounding the whole angle carries minutes that reach 60
// into the degrees by itself.
QByteArray angleFields(qint64 units, int degreeWidth, SideLetters sides, int decimals)
{
    decimals = std::clamp(decimals, 0, 4);
    qint64 step = 1;
    for (int i = decimals; i < 5; ++i)
        step *= 10;
    const qint64 magnitude = units < 0 ? -units : units;
    qint64 steps = magnitude / step;
    const qint64 rest = magnitude % step;
    if (2 * rest > step || (2 * rest == step && steps % 2 == 1))
        ++steps;
    const qint64 perDegree = Position::kUnitsPerDegree / step;
    const qint64 perMinute = perDegree / 60;
    const qint64 minutes = steps % perDegree;
    QByteArray text = digits(steps / perDegree, degreeWidth) + digits(minutes / perMinute, 2);
    if (decimals > 0)
        text += '.' + digits(minutes % perMinute, decimals);
    return text + ',' + (units < 0 ? sides.negative : sides.positive);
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
    const QList<QByteArrayView> rmc = SentenceFields(rmcSentence);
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

QByteArray RmcSentence(const Position &position)
{
    QByteArray rmc = kSentenceStart.toByteArray();
    rmc += timeText(position.time) + ",A,";
    rmc += angleFields(position.latitude, 2, kNorthSouth, position.minuteDecimals) + ',';
    rmc += angleFields(position.longitude, 3, kEastWest, position.minuteDecimals) + ',';
    rmc += optionalFixed(position.speedKnots, 1) + ',';
    // A track that rounds up to 360.0 is written as north, 0.0.
    const QByteArray track = fixed(position.trackDegrees, 1);
    rmc += (track == "360.0" ? QByteArray("0.0") : track) + ',';
    rmc += dateText(position.date) + ',';
    if (const std::optional<double> variation = position.variationDegrees) {
        rmc += fixed(std::fabs(*variation), 1) + ',';
        rmc += *variation > 0 ? kEastWest.positive : kEastWest.negative;
    } else {
        rmc += ',';
    }
    return rmc;
}

QByteArray GgaSentence(const Position &position)
{
    QByteArray gga = "$GPGGA,";
    gga += timeText(position.time) + ',';
    gga += angleFields(position.latitude, 2, kNorthSouth, position.minuteDecimals) + ',';
    gga += angleFields(position.longitude, 3, kEastWest, position.minuteDecimals) + ',';
    // Fix quality 1 (GPS fix), 8 satellites, HDOP 1.0: what a receiver with a good fix
    // reports; the simulator has no such figures.
    gga += "1,08,1.0,";
    if (position.altitudeFeet)
        gga += fixed(*position.altitudeFeet * kMetresPerFoot, 1);
    gga += ",M,";
    gga += optionalFixed(position.geoidSeparationMetres, 1);
    // No differential age or station.
    gga += ",M,,";
    return gga;
}

QByteArray StandardLines(const Position &position, bool withGga)
{
    QByteArray lines = NmeaLine(RmcSentence(position));
    if (withGga)
        lines += NmeaLine(GgaSentence(position));
    return lines;
}
