#pragma once

#include <QByteArrayView>
#include <QList>
#include <QStringView>

#include <optional>

// The position sentence this program makes and reads back: "$GPRMC," and eleven fields,
// without checksum or line end. What its fields are, what may stand in them and how a
// number in them reads are kept here, for the decoder that builds it, the GGA builder and
// the network formats that copy from it and the log reader that takes it apart.

// Every position sentence begins so; its first field, the sentence name, without the comma.
inline constexpr QByteArrayView kSentenceStart = "$GPRMC,";
inline constexpr QByteArrayView kSentenceName = kSentenceStart.first(kSentenceStart.size() - 1);

// Fields by position, the sentence name being field 0: fields[Rmc::Latitude].
namespace Rmc {
enum Field {
    Name,
    Time,          // hhmmss
    Status,        // A: a valid fix
    Latitude,      // ddmm.mm
    NorthSouth,    // kNorthSouth
    Longitude,     // dddmm.mm
    EastWest,      // kEastWest
    Speed,         // knots over the ground
    Track,         // degrees true
    Date,          // ddmmyy
    Variation,     // degrees, the magnitude
    VariationSide, // kEastWest
    FieldCount
};
} // namespace Rmc

// The two letters a side field may hold, upper case as a receiver reads them: the first
// counts positive (north, east), the second negative.
struct SideLetters
{
    char positive;
    char negative;
};
inline constexpr SideLetters kNorthSouth{'N', 'S'};
inline constexpr SideLetters kEastWest{'E', 'W'};

// The fields of a sentence, split at every comma: fields[Rmc::Latitude]. They view the
// sentence's own bytes.
QList<QByteArrayView> SentenceFields(QByteArrayView sentence);

// One of the two letters, exactly.
bool IsSideLetter(QByteArrayView field, SideLetters sides);
bool IsSideLetter(QStringView field, SideLetters sides);

// Printable ASCII without the characters NMEA keeps for framing ("$", "*", ",", "!", "\",
// "^", "~"): text that can stand inside a field.
bool IsFieldText(QByteArrayView text);

// Altitudes are logged in feet; GGA and the exports carry metres.
constexpr double kMetresPerFoot = 0.3048;

// A number as a position sentence, a log's altitude or the GGA builder read it: blanks
// around, an optional sign, digits with an optional point (at least one digit), an optional
// exponent; "." is the point whatever the locale says. A value too small for a double reads
// as 0. Anything else, a value too large for a double among it, is no number.
std::optional<double> SentenceNumber(QByteArrayView text);
std::optional<double> SentenceNumber(QStringView text);
