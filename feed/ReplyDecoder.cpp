#include "feed/ReplyDecoder.h"

#include "feed/PositionSentence.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <optional>

namespace {

// The names in the order the broker answers them.
enum Name { Hrs, Min, Lad, Lam, Las, Lod, Lom, Los, Gnd, Trk, Var, Alt, Gea, NameCount };

constexpr std::array<QByteArrayView, NameCount> kNames = {
    kFirstName, "min", "lad", "lam", "las", "lod",     "lom",
    "los",      "gnd", "trk", "var", "alt", kLastName,
};

// Controls, non-ASCII and what NMEA reserves for framing cannot stand inside a field; a
// quote would also end the field early when the sentence is logged.
bool isFieldSafe(QByteArrayView value)
{
    return IsFieldText(value) && !value.contains('"');
}

QByteArrayView trimBlanks(QByteArrayView v)
{
    while (!v.isEmpty() && v.front() == ' ')
        v = v.sliced(1);
    while (!v.isEmpty() && v.back() == ' ')
        v.chop(1);
    return v;
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool allDigits(QByteArrayView v)
{
    return std::all_of(v.begin(), v.end(), isDigit);
}

// A hemisphere letter, either case: a receiver reads nothing else there.
bool isHemisphere(QByteArrayView v, SideLetters sides)
{
    return IsSideLetter(v.toByteArray().toUpper(), sides);
}

// A decimal number as the broker writes it: "-"? digits ("." digits)?, with "." as the
// point whatever the locale says.
struct Number
{
    bool minus = false;
    QByteArrayView whole;     // digits in front of the point
    QByteArrayView fraction;  // digits behind it
    QByteArrayView magnitude; // the number without blanks and sign

    bool isZero() const
    {
        return std::all_of(magnitude.begin(), magnitude.end(),
                           [](char c) { return c == '0' || c == '.'; });
    }
    bool isNegative() const { return minus && !isZero(); }
};

std::optional<Number> readNumber(QByteArrayView text)
{
    Number n;
    QByteArrayView v = trimBlanks(text);
    if (v.startsWith('-')) {
        n.minus = true;
        v = v.sliced(1);
    }
    n.magnitude = v;
    const qsizetype point = v.indexOf('.');
    n.whole = point < 0 ? v : v.first(point);
    n.fraction = point < 0 ? QByteArrayView() : v.sliced(point + 1);
    if (!allDigits(n.whole) || !allDigits(n.fraction) || n.whole.size() + n.fraction.size() == 0)
        return std::nullopt;
    return n;
}

QByteArray filled(QByteArrayView v, qsizetype width)
{
    if (v.isEmpty() || v.size() >= width)
        return v.toByteArray();
    return QByteArray(width - v.size(), '0') + v.toByteArray();
}

QByteArray twoDigits(int n)
{
    return QByteArray::number(n).rightJustified(2, '0');
}

// The minutes as a count of hundred-thousandths of a minute, the fraction dropped; nothing
// when that is 60 minutes or more.
std::optional<int> minutesCount(const Number &n)
{
    QByteArrayView digits = n.whole;
    while (digits.startsWith('0'))
        digits = digits.sliced(1);
    if (digits.size() > 7)
        return std::nullopt;
    const int count = digits.isEmpty() ? 0 : digits.toInt();
    if (count >= 6000000)
        return std::nullopt;
    return count;
}

// The minutes rule: a count of hundred-thousandths of a minute, cut to thousandths and
// rounded to hundredths with ties to even. Sets `carry` when that makes 60 minutes;
// nothing when the count is 60 minutes or more.
std::optional<QByteArray> minutesText(const Number &n, bool &carry)
{
    const std::optional<int> read = minutesCount(n);
    if (!read)
        return std::nullopt;
    const int count = *read;
    int minutes = count / 100000;
    const int thousandths = count % 100000 / 100;
    int hundredths = thousandths / 10;
    const int rest = thousandths % 10;
    if (rest > 5 || (rest == 5 && hundredths % 2 == 1))
        ++hundredths;
    if (hundredths == 100) {
        ++minutes;
        hundredths = 0;
    }
    carry = minutes == 60;
    if (carry)
        minutes = 0;
    return twoDigits(minutes) + '.' + twoDigits(hundredths);
}

// Whole degrees plus one, for minutes that rounded up to 60. Only plain digits can be
// counted up.
std::optional<QByteArray> nextDegree(QByteArrayView degrees)
{
    if (degrees.isEmpty() || !allDigits(degrees))
        return std::nullopt;
    QByteArray up = degrees.toByteArray();
    for (qsizetype i = up.size() - 1; i >= 0; --i) {
        if (up[i] != '9') {
            ++up[i];
            return up;
        }
        up[i] = '0';
    }
    return '1' + up;
}

// The track rule: tenths of a degree as plain decimal text of at most 15 significant
// digits, no "0" in front of the point, whole degrees filled to three. Nothing when the
// number is too large for a double; one too small for it is 0.
std::optional<QByteArray> trackText(const Number &n)
{
    const std::optional<double> read = SentenceNumber(n.magnitude);
    if (!read)
        return std::nullopt;
    const double value = *read / 10;

    QByteArray plain;
    if (value == 0) {
        plain = "0";
    } else {
        // d.dddddddddddddde±x: 15 significant digits, the same whatever the locale.
        std::array<char, 32> buffer{};
        const auto written = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                                           std::chars_format::scientific, 14);
        const QByteArrayView scientific(buffer.data(), written.ptr);
        const qsizetype e = scientific.indexOf('e');
        QByteArray digits = scientific.first(e).toByteArray().replace(".", "");
        const int exponent = scientific.sliced(e + 1).toInt();
        while (digits.size() > 1 && digits.endsWith('0'))
            digits.chop(1);
        if (exponent >= 0) {
            const qsizetype wholeDigits = exponent + 1;
            plain = digits.left(wholeDigits).leftJustified(wholeDigits, '0');
            if (digits.size() > wholeDigits)
                plain += '.' + digits.mid(wholeDigits);
        } else {
            plain = '.' + QByteArray(-exponent - 1, '0') + digits;
        }
    }
    const qsizetype point = plain.indexOf('.');
    const QByteArrayView wholePart =
        point < 0 ? QByteArrayView(plain) : QByteArrayView(plain).first(point);
    return filled(wholePart, 3) + plain.mid(wholePart.size());
}

QString quoted(Name name)
{
    return QLatin1Char('"') + QLatin1String(kNames[name]) + QLatin1Char('"');
}

// Latitude "ddmm.mm" or longitude "dddmm.mm", or why it cannot be written.
struct PositionText
{
    QByteArray text;
    QString error;
};

PositionText positionText(QByteArrayView degrees, const Number &minutes, qsizetype width,
                          Name degreesName, Name minutesName)
{
    bool carry = false;
    const std::optional<QByteArray> minutesPart = minutesText(minutes, carry);
    if (!minutesPart)
        return {{}, QStringLiteral("%1 is out of range").arg(quoted(minutesName))};
    // Minutes that rounded up to 60 move into the degrees.
    std::optional<QByteArray> whole = degrees.toByteArray();
    if (carry)
        whole = nextDegree(degrees);
    if (!whole) {
        return {{},
                QStringLiteral("%1 cannot take the carry from %2")
                    .arg(quoted(degreesName), quoted(minutesName))};
    }
    return {filled(*whole, width) + *minutesPart, {}};
}

// A whole number of at most `largest` written in plain digits, blanks around allowed.
std::optional<int> smallWhole(QByteArrayView text, int largest)
{
    QByteArrayView digits = trimBlanks(text);
    if (digits.isEmpty() || !allDigits(digits))
        return std::nullopt;
    while (digits.size() > 1 && digits.startsWith('0'))
        digits = digits.sliced(1);
    if (digits.size() > 3 || digits.toInt() > largest)
        return std::nullopt;
    return digits.toInt();
}

// An angle in hundred-thousandths of a minute from whole degrees and a minutes count, or
// nothing when it is no angle up to `largest` degrees.
std::optional<qint64> angle(QByteArrayView degrees, const Number &minutes, int largest,
                            bool negative)
{
    const std::optional<int> whole = smallWhole(degrees, largest);
    const std::optional<int> count = minutesCount(minutes);
    if (!whole || !count)
        return std::nullopt;
    const qint64 units = *whole * Position::kUnitsPerDegree + *count;
    if (units > largest * Position::kUnitsPerDegree)
        return std::nullopt;
    return negative ? -units : units;
}

// A finite number of at most `largest` in size, or nothing.
std::optional<double> boundedNumber(QByteArrayView text, double largest)
{
    const std::optional<double> read = SentenceNumber(text);
    if (!read || !std::isfinite(*read) || std::fabs(*read) > largest)
        return std::nullopt;
    return read;
}

// The reply's numbers as a position, when they make one: a time of day, a latitude and a
// longitude on the globe. Values that are no sensible number stay unknown.
std::optional<Position> replyPosition(const std::array<QByteArrayView, NameCount - 1> &value,
                                      const std::array<Number, NameCount> &number)
{
    const std::optional<int> hours = smallWhole(value[Hrs], 23);
    const std::optional<int> minutes = smallWhole(value[Min], 59);
    const bool south = value[Las].toByteArray().toUpper() == QByteArrayView("S");
    const bool west = value[Los].toByteArray().toUpper() == QByteArrayView("W");
    const std::optional<qint64> latitude = angle(value[Lad], number[Lam], 90, south);
    const std::optional<qint64> longitude = angle(value[Lod], number[Lom], 180, west);
    if (!hours || !minutes || !latitude || !longitude)
        return std::nullopt;

    Position position;
    position.time = QTime(*hours, *minutes);
    position.latitude = *latitude;
    position.longitude = *longitude;
    // Faster than anything flies, or an altitude beyond any aircraft's: not a reading.
    position.speedKnots = boundedNumber(value[Gnd], 1e5);
    if (position.speedKnots && *position.speedKnots < 0)
        position.speedKnots.reset();
    const double track = SentenceNumber(number[Trk].magnitude).value_or(0) / 10;
    position.trackDegrees = std::isfinite(track) ? std::fmod(track, 360.0) : 0;
    position.variationDegrees = boundedNumber(value[Var], 180);
    position.altitudeFeet = boundedNumber(value[Alt], 1e7 / kMetresPerFoot);
    return position;
}

DecodedReply invalid(const QString &reason)
{
    DecodedReply result;
    result.kind = DecodedReply::Kind::Invalid;
    result.reason = reason;
    return result;
}

} // namespace

DecodedReply DecodeReply(QByteArrayView reply, QDate date)
{
    const QByteArrayView r = trimBlanks(reply);
    if (r.contains(kBannerWord)) {
        DecodedReply result;
        result.kind = DecodedReply::Kind::Banner;
        result.banner = r.toByteArray();
        return result;
    }
    if (r.isEmpty())
        return {};

    // The first occurrence of each name counts.
    std::array<qsizetype, NameCount> at{};
    for (int name = 0; name < NameCount; ++name) {
        at[name] = r.indexOf(kNames[name]);
        if (at[name] < 0)
            return invalid(QStringLiteral("missing %1").arg(quoted(Name(name))));
    }
    for (int name = 1; name < NameCount; ++name) {
        if (at[name] < at[name - 1])
            return invalid(QStringLiteral("%1 comes before %2")
                               .arg(quoted(Name(name)), quoted(Name(name - 1))));
        if (at[name] - at[name - 1] < 5)
            return invalid(QStringLiteral("%1 follows %2 too closely")
                               .arg(quoted(Name(name)), quoted(Name(name - 1))));
    }

    // A value runs from one character past its name to one character before the next name.
    std::array<QByteArrayView, NameCount - 1> value;
    for (int name = 0; name < NameCount - 1; ++name) {
        value[name] = r.sliced(at[name] + 4, at[name + 1] - at[name] - 5);
        if (!isFieldSafe(value[name]))
            return invalid(QStringLiteral("%1 holds a character that cannot go into a sentence")
                               .arg(quoted(Name(name))));
    }

    if (!isHemisphere(value[Las], kNorthSouth))
        return invalid(QStringLiteral("%1 is not N or S").arg(quoted(Las)));
    if (!isHemisphere(value[Los], kEastWest))
        return invalid(QStringLiteral("%1 is not E or W").arg(quoted(Los)));

    std::array<Number, NameCount> number;
    for (const Name name : {Lam, Lom, Trk, Var}) {
        const std::optional<Number> read = readNumber(value[name]);
        if (!read)
            return invalid(QStringLiteral("%1 is not a number").arg(quoted(name)));
        // A track below the smallest double reads as 0 and is no longer negative.
        const bool negative =
            name == Trk ? SentenceNumber(value[name]).value_or(0) < 0 : read->isNegative();
        if (name != Var && negative)
            return invalid(QStringLiteral("%1 is negative").arg(quoted(name)));
        number[name] = *read;
    }

    const PositionText latitude = positionText(value[Lad], number[Lam], 2, Lad, Lam);
    if (!latitude.error.isEmpty())
        return invalid(latitude.error);
    const PositionText longitude = positionText(value[Lod], number[Lom], 3, Lod, Lom);
    if (!longitude.error.isEmpty())
        return invalid(longitude.error);

    const std::optional<QByteArray> track = trackText(number[Trk]);
    if (!track)
        return invalid(QStringLiteral("%1 is out of range").arg(quoted(Trk)));
    if (!date.isValid())
        return invalid(QStringLiteral("no valid date"));

    QByteArrayView variation = trimBlanks(value[Var]);
    // Too small for a double reads as 0, so west; too large is still a number above zero.
    const std::optional<double> variationValue = SentenceNumber(variation);
    const bool east = variationValue ? *variationValue > 0 : !number[Var].minus;
    const char variationLetter = east ? kEastWest.positive : kEastWest.negative;
    if (variation.contains('-'))
        variation = variation.sliced(1);

    DecodedReply result;
    result.kind = DecodedReply::Kind::Position;
    result.sentence = kSentenceStart.toByteArray() + filled(value[Hrs], 2) + filled(value[Min], 2) +
                      "00,A," + latitude.text + ',' + value[Las].toByteArray().toUpper() + ',' +
                      longitude.text + ',' + value[Los].toByteArray().toUpper() + ',' +
                      value[Gnd].toByteArray() + ',' + *track + ',' + twoDigits(date.day()) +
                      twoDigits(date.month()) + twoDigits((date.year() % 100 + 100) % 100) + ',' +
                      filled(variation, 3) + ',' + variationLetter;
    result.altitude = trimBlanks(value[Alt]).toByteArray();
    result.position = replyPosition(value, number);
    return result;
}
