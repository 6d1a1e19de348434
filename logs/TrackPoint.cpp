/*
 * Turns one logged position sentence and its altitude text into a TrackPoint, or says why it
 * cannot. readFix splits the sentence on commas and checks, in this order, the sentence name, the
 * field count, the status, the time, the date, the latitude and its side, and the longitude and
 * its side. It stops at the first failure and hands the reason out through refuse. ReadTrackPoint
 * then reads the optional speed, track, variation and altitude from the kept fields.
 * ReadTrackPointTime runs the same checks without a reason, so a record has a time exactly when
 * ReadTrackPoint would make it a point.
 */
#include "logs/TrackPoint.h"

#include <QDate>
#include <QList>
#include <QTime>

namespace {

using namespace Rmc;

// Two-digit years are read as this plus the digits, so the date 050324 is 5 March 2024.
constexpr int kCentury = 2000;
// Enough of a damaged field to recognise it in a message.
constexpr qsizetype kShownLength = 24;

// Quotes a field for a message and cuts it to kShownLength characters, marking the cut with an
// ellipsis: a 30-character field shows its first 24 characters and then "…".
QString shown(QStringView text)
{
    if (text.size() <= kShownLength)
        return QLatin1Char('"') + text.toString() + QLatin1Char('"');
    return QLatin1Char('"') + text.left(kShownLength).toString() + QStringLiteral("…\"");
}

// True only for a one-character field equal to letter, so an empty field or a two-letter one never
// matches.
bool isLetter(QStringView field, char letter)
{
    return field.size() == 1 && field[0] == QLatin1Char(letter);
}

// Only ASCII 0 to 9 count, and an empty view passes, so callers check the length first.
bool allDigits(QStringView text)
{
    for (QChar c : text) {
        if (c < u'0' || c > u'9')
            return false;
    }
    return true;
}

// The caller must already have checked that both characters are digits: "0905" read at 2 gives 5.
int twoDigits(QStringView text, qsizetype at)
{
    return (text[at].unicode() - '0') * 10 + (text[at + 1].unicode() - '0');
}

// Degrees and minutes as NMEA writes them, d+mm(.m+)?, as decimal degrees; the degrees
// may be any number of digits, the minutes are always two in front of the point.
std::optional<double> degreesOf(QStringView text, double limit)
{
    // Example: "4807.038" has its point at 4, so the degrees are "48" and the minutes "07.038",
    // giving 48 + 7.038/60 = 48.1173.
    const qsizetype point = text.indexOf(u'.');
    const qsizetype wholeEnd = point < 0 ? text.size() : point;
    // Two digits of minutes and at least one of degrees are needed.
    if (wholeEnd < 3 || !allDigits(text.left(wholeEnd)))
        return std::nullopt;
    // A point must be followed by at least one digit, so "4807." is refused.
    if (point >= 0 && (point + 1 == text.size() || !allDigits(text.mid(point + 1))))
        return std::nullopt;
    bool degreesOk = false;
    bool minutesOk = false;
    const double degrees = text.left(wholeEnd - 2).toDouble(&degreesOk);
    const double minutes = text.mid(wholeEnd - 2).toDouble(&minutesOk);
    if (!degreesOk || !minutesOk || minutes >= 60.0)
        return std::nullopt;
    const double value = degrees + minutes / 60.0;
    // The limit applies to the result, so 9000.00 (90 degrees) passes but 9000.01 does not.
    if (value > limit)
        return std::nullopt;
    return value;
}

// A number that cannot be negative, or kUnknown.
double magnitude(QStringView text)
{
    const std::optional<double> value = SentenceNumber(text);
    // A parsed -0.0 passes the test, and adding 0.0 turns it into 0.
    return value && *value >= 0 ? *value + 0.0 : TrackPoint::kUnknown;
}

// Fills in the reason only when the caller asked for one, and returns nullopt so each failed check
// is a single return.
std::nullopt_t refuse(QString *why, const QString &reason)
{
    if (why)
        *why = reason;
    return std::nullopt;
}

// What a record must have to be a point: its fields, a time, a date, a latitude and a
// longitude that can be read.
struct Fix
{
    // Views into the sentence, so a Fix must not outlive the text it was read from.
    QList<QStringView> fields;
    QDate date;
    QTime time;
    double latitude = 0;
    double longitude = 0;
};

std::optional<Fix> readFix(QStringView sentence, QString *why)
{
    Fix fix;
    fix.fields = sentence.split(u',');
    const QList<QStringView> &f = fix.fields;
    // Splitting returns at least one piece even for empty text, so first() always has something to
    // compare.
    if (f.first() != QLatin1StringView(kSentenceName))
        return refuse(why,
                      QStringLiteral("not a %1 sentence").arg(QLatin1StringView(kSentenceName)));
    if (f.size() != FieldCount)
        return refuse(why, QStringLiteral("%1 fields where a %2 sentence has %3")
                               .arg(f.size())
                               .arg(QString::fromLatin1(kSentenceName))
                               .arg(int(FieldCount)));
    if (f[Status] != u"A")
        return refuse(why, QStringLiteral("status %1: not a position fix").arg(shown(f[Status])));

    const QStringView timeText = f[Time];
    // QTime refuses an hour over 23 or minutes and seconds over 59, so 246000 gives an invalid
    // time, which is refused below.
    fix.time = timeText.size() == 6 && allDigits(timeText)
                   ? QTime(twoDigits(timeText, 0), twoDigits(timeText, 2), twoDigits(timeText, 4))
                   : QTime();
    if (!fix.time.isValid())
        return refuse(why, QStringLiteral("time %1 is not hhmmss").arg(shown(timeText)));
    const QStringView dateText = f[Date];
    // The digits are day, month and year in that order: 310224 asks for 31 February 2024, which
    // QDate refuses.
    fix.date = dateText.size() == 6 && allDigits(dateText)
                   ? QDate(kCentury + twoDigits(dateText, 4), twoDigits(dateText, 2),
                           twoDigits(dateText, 0))
                   : QDate();
    if (!fix.date.isValid())
        return refuse(why, QStringLiteral("date %1 is not ddmmyy").arg(shown(dateText)));

    const std::optional<double> latitude = degreesOf(f[Latitude], 90.0);
    if (!latitude)
        return refuse(
            why,
            QStringLiteral("latitude %1 is not ddmm.mm up to 90 degrees").arg(shown(f[Latitude])));
    if (!IsSideLetter(f[NorthSouth], kNorthSouth))
        return refuse(why,
                      QStringLiteral("latitude side %1 is not N or S").arg(shown(f[NorthSouth])));
    const std::optional<double> longitude = degreesOf(f[Longitude], 180.0);
    if (!longitude)
        return refuse(why, QStringLiteral("longitude %1 is not dddmm.mm up to 180 degrees")
                               .arg(shown(f[Longitude])));
    if (!IsSideLetter(f[EastWest], kEastWest))
        return refuse(why,
                      QStringLiteral("longitude side %1 is not E or W").arg(shown(f[EastWest])));
    // Adding 0.0 turns the -0.0 of a point on the equator or the prime meridian into 0.
    fix.latitude = (isLetter(f[NorthSouth], kNorthSouth.negative) ? -*latitude : *latitude) + 0.0;
    fix.longitude = (isLetter(f[EastWest], kEastWest.negative) ? -*longitude : *longitude) + 0.0;
    return fix;
}

} // namespace

std::optional<TrackPoint> ReadTrackPoint(QStringView sentence, QStringView altitude, QString *why)
{
    const std::optional<Fix> fix = readFix(sentence, why);
    if (!fix)
        return std::nullopt;
    const QList<QStringView> &f = fix->fields;
    TrackPoint point;
    point.time = QDateTime(fix->date, fix->time, Qt::UTC);
    point.latitude = fix->latitude;
    point.longitude = fix->longitude;
    point.speed = magnitude(f[Speed]);
    point.track = magnitude(f[Track]);
    // The number is signed by its side letter: the positive letter keeps 3.1 as it is, the
    // negative one makes it -3.1, and any other side leaves the variation kUnknown even when the
    // number reads.
    const double variation = magnitude(f[Variation]);
    if (isLetter(f[VariationSide], kEastWest.positive))
        point.variation = variation;
    else if (isLetter(f[VariationSide], kEastWest.negative))
        point.variation = -variation + 0.0;
    // The altitude comes from its own text and not from the sentence; text that does not read as a
    // number leaves it kUnknown.
    point.altitude = SentenceNumber(altitude).value_or(TrackPoint::kUnknown);
    return point;
}

std::optional<QDateTime> ReadTrackPointTime(QStringView sentence)
{
    // No reason is wanted, so any failure message is thrown away.
    const std::optional<Fix> fix = readFix(sentence, nullptr);
    if (!fix)
        return std::nullopt;
    return QDateTime(fix->date, fix->time, Qt::UTC);
}
