#pragma once

#include "feed/Position.h"

#include <QByteArray>
#include <QByteArrayView>

#include <optional>

// NMEA 0183 framing for the position sentences this program makes. Sentences are passed
// around as "$GPRMC,..." without checksum or line end; these add what a receiver expects.

// XOR of the bytes after the leading "$" up to the first "*" (or the end), as two
// upper-case hex digits.
QByteArray NmeaChecksum(QByteArrayView sentence);

// The sentence as a receiver takes it: "*", its checksum, CR LF.
QByteArray NmeaLine(QByteArrayView sentence);

// A GGA fix sentence for the same moment and place as `rmcSentence`, without checksum or
// line end. `altitudeText` is the broker's altitude in feet; the GGA carries it in metres,
// and leaves the field empty when the text is not a number. Nothing when the RMC does not
// carry a valid fix with its time and position.
std::optional<QByteArray> GgaSentence(QByteArrayView rmcSentence, QByteArrayView altitudeText);

// The standard sentences for a position at full precision, without checksum or line end:
// time hhmmss.ss and the UTC date, latitude ddmm.mmmm and longitude dddmm.mmmm (rounded
// from the broker's hundred-thousandths with ties to even, minutes that round up to 60
// carried into the degrees; fewer decimals when the position has fewer), speed, track and
// variation to a tenth. The GGA carries the
// altitude above mean sea level in metres and the geoid separation; a value that is unknown
// leaves its field empty.
QByteArray RmcSentence(const Position &position);
QByteArray GgaSentence(const Position &position);

// What a standard output sends for one position: the checksummed RMC line and, when asked
// for, the GGA line.
QByteArray StandardLines(const Position &position, bool withGga);
