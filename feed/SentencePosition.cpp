/*
 * Rebuilds a Position from a playback's RMC text by splitting it with SentenceFields and reading
 * each field by its Rmc index. Time, date, latitude and longitude are required: if any is missing
 * or out of range, there is no result. Speed, track, magnetic variation and altitude are optional:
 * each is kept only when it reads well, so a bad one leaves that value empty and the fix still
 * stands. Angles go through angle(), which turns degrees and minutes into the broker's integer
 * units.
 */
#include "feed/SentencePosition.h"

#include "feed/PositionSentence.h"

#include <QList>

#include <algorithm>

#include <cmath>

namespace {

// Both characters must be digits inside the text: for "1235" at 2 this gives 35, while "12" at 2,
// or "1a" at 0, gives nothing.
std::optional<int> twoDigits(QByteArrayView text, qsizetype at)
{
    if (text.size() < at + 2)
        return std::nullopt;
    const char a = text[at];
    const char b = text[at + 1];
    if (a < '0' || a > '9' || b < '0' || b > '9')
        return std::nullopt;
    return (a - '0') * 10 + (b - '0');
}

// "ddmm.mm" or "dddmm.mm" and its side letter, in the broker's units.
std::optional<qint64> angle(QByteArrayView field, QByteArrayView side, SideLetters sides)
{
    // The degrees are whatever comes before the last two digits ahead of the point. "4807.038"
    // splits into 48 and "07.038", and "12345" into 123 and "45". "07.5" leaves no degree digit,
    // so it is rejected.
    const qsizetype point = field.indexOf('.');
    const qsizetype minutesAt = (point < 0 ? field.size() : point) - 2;
    if (minutesAt < 1 || !IsSideLetter(side, sides))
        return std::nullopt;
    bool ok = false;
    const int degrees = field.first(minutesAt).toByteArray().toInt(&ok);
    const std::optional<double> minutes = SentenceNumber(field.sliced(minutesAt));
    if (!ok || degrees < 0 || degrees > 180 || !minutes || *minutes < 0 || *minutes >= 60)
        return std::nullopt;
    // Minutes are counted in hundred-thousandths, rounded: 7.038 minutes adds 703800 to 48 whole
    // degrees.
    const qint64 units = degrees * Position::kUnitsPerDegree + std::llround(*minutes * 100'000);
    return side[0] == sides.negative ? -units : units;
}

// The places after the point of "ddmm.mm".
qsizetype decimals(QByteArrayView angle)
{
    // "4807.038" has 3 places, and "4807" has none.
    const qsizetype point = angle.indexOf('.');
    return point < 0 ? 0 : angle.size() - point - 1;
}

} // namespace

std::optional<Position> PositionFromSentence(QByteArrayView rmcSentence,
                                             QByteArrayView altitudeText)
{
    if (!rmcSentence.startsWith(kSentenceStart))
        return std::nullopt;
    const QList<QByteArrayView> rmc = SentenceFields(rmcSentence);
    // Only a sentence with every RMC field present and status "A" is a fix; a "V" sentence is
    // rejected.
    if (rmc.size() < Rmc::FieldCount || rmc[Rmc::Status] != "A")
        return std::nullopt;

    Position position;
    const QByteArrayView time = rmc[Rmc::Time];
    const std::optional<int> hour = twoDigits(time, 0);
    const std::optional<int> minute = twoDigits(time, 2);
    const std::optional<int> second = twoDigits(time, 4);
    const QByteArrayView date = rmc[Rmc::Date];
    const std::optional<int> day = twoDigits(date, 0);
    const std::optional<int> month = twoDigits(date, 2);
    const std::optional<int> year = twoDigits(date, 4);
    // A date must be exactly six digits, ddmmyy, while the time may go on past hhmmss with a
    // fraction.
    if (!hour || !minute || !second || !day || !month || !year || date.size() != 6)
        return std::nullopt;
    int msec = 0;
    if (time.size() > 6) {
        const std::optional<double> fraction = SentenceNumber(time.sliced(6));
        // The fraction must start at the point: "123519.25" gives 250 ms. Truncation and the cap
        // keep it below a full second, so ".9999" gives 999.
        if (!fraction || time[6] != '.')
            return std::nullopt;
        msec = std::min(999, int(*fraction * 1000));
    }
    position.time = QTime(*hour, *minute, *second, msec);
    // Two-digit years as NMEA readers take them: 1980 to 2079.
    position.date = QDate(*year < 80 ? 2000 + *year : 1900 + *year, *month, *day);
    // QTime and QDate reject values that the digit checks let through, such as hour 24 or 31
    // February.
    if (!position.time.isValid() || !position.date.isValid())
        return std::nullopt;

    const std::optional<qint64> latitude =
        angle(rmc[Rmc::Latitude], rmc[Rmc::NorthSouth], kNorthSouth);
    const std::optional<qint64> longitude =
        angle(rmc[Rmc::Longitude], rmc[Rmc::EastWest], kEastWest);
    // angle() allows up to 180 degrees for either axis, so latitude is also bounded to ±90 here.
    if (!latitude || !longitude || *latitude > 90 * Position::kUnitsPerDegree ||
        *latitude < -90 * Position::kUnitsPerDegree)
        return std::nullopt;
    position.latitude = *latitude;
    position.longitude = *longitude;
    // The finer of the two fields sets the decimals, capped at four: "4807.038" with "01131.0"
    // keeps 3.
    position.minuteDecimals =
        std::min(4, int(std::max(decimals(rmc[Rmc::Latitude]), decimals(rmc[Rmc::Longitude]))));

    // Each optional value is dropped rather than failing the fix: a negative speed, a track
    // outside 0–360, a variation without an E or W, or an altitude that is not finite. West
    // variation is stored negative.
    position.speedKnots = SentenceNumber(rmc[Rmc::Speed]);
    if (position.speedKnots && *position.speedKnots < 0)
        position.speedKnots.reset();
    const std::optional<double> track = SentenceNumber(rmc[Rmc::Track]);
    if (track && *track >= 0 && *track <= 360)
        position.trackDegrees = *track;
    const std::optional<double> variation = SentenceNumber(rmc[Rmc::Variation]);
    if (variation && IsSideLetter(rmc[Rmc::VariationSide], kEastWest))
        position.variationDegrees = rmc[Rmc::VariationSide] == "W" ? -*variation : *variation;
    const std::optional<double> altitude = SentenceNumber(altitudeText);
    if (altitude && std::isfinite(*altitude))
        position.altitudeFeet = altitude;
    return position;
}
