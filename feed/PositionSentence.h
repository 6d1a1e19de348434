#pragma once

#include <QByteArrayView>
#include <QStringView>

#include <optional>

// A number as a position sentence, a log's altitude or the GGA builder read it: blanks
// around, an optional sign, digits with an optional point (at least one digit), an optional
// exponent; "." is the point whatever the locale says. A value too small for a double reads
// as 0. Anything else, a value too large for a double among it, is no number.
std::optional<double> SentenceNumber(QByteArrayView text);
std::optional<double> SentenceNumber(QStringView text);
