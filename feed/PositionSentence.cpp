/*
 * Splits position sentences into fields, checks side letters and field characters, and reads
 * numbers. SentenceNumber first walks the text against a strict grammar (sign, digits, point,
 * digits, exponent), which keeps out text std::from_chars would otherwise accept. It then lets
 * from_chars produce the value. When that value is out of range, the decimal order of the first
 * significant digit decides between 0 and no number.
 */
#include "feed/PositionSentence.h"

#include <QByteArray>

#include <algorithm>
#include <charconv>
#include <limits>

namespace {

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

qsizetype digitsFrom(QByteArrayView v, qsizetype i)
{
    while (i < v.size() && isDigit(v[i]))
        ++i;
    return i;
}

// NMEA's framing characters; CR and LF are kept out as controls.
constexpr QByteArrayView kReserved = "$*,!\\^~";

} // namespace

QList<QByteArrayView> SentenceFields(QByteArrayView sentence)
{
    QList<QByteArrayView> fields;
    qsizetype from = 0;
    // Running one index past the end appends the last field: "a,,b" gives three fields, an empty
    // sentence one empty field, and a trailing comma an empty last field.
    for (qsizetype i = 0; i <= sentence.size(); ++i) {
        if (i == sentence.size() || sentence[i] == ',') {
            fields.append(sentence.sliced(from, i - from));
            from = i + 1;
        }
    }
    return fields;
}

bool IsSideLetter(QByteArrayView field, SideLetters sides)
{
    return field.size() == 1 && (field[0] == sides.positive || field[0] == sides.negative);
}

bool IsSideLetter(QStringView field, SideLetters sides)
{
    return field.size() == 1 &&
           (field[0] == QLatin1Char(sides.positive) || field[0] == QLatin1Char(sides.negative));
}

bool IsFieldText(QByteArrayView text)
{
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        // DEL and every byte from 0x80 up fail along with the controls, so CR, LF and non-ASCII
        // never pass.
        if (byte < 0x20 || byte >= 0x7f || kReserved.contains(c))
            return false;
    }
    return true;
}

std::optional<double> SentenceNumber(QByteArrayView text)
{
    while (!text.isEmpty() && isBlank(text.front()))
        text = text.sliced(1);
    while (!text.isEmpty() && isBlank(text.back()))
        text.chop(1);

    qsizetype i = 0;
    const bool minus = i < text.size() && text[i] == '-';
    if (i < text.size() && (text[i] == '-' || text[i] == '+'))
        ++i;
    const qsizetype wholeStart = i;
    i = digitsFrom(text, i);
    const qsizetype wholeEnd = i;
    qsizetype fractionStart = i;
    qsizetype fractionEnd = i;
    if (i < text.size() && text[i] == '.') {
        fractionStart = i + 1;
        i = fractionEnd = digitsFrom(text, fractionStart);
    }
    // At least one digit is needed before or after the point: ".", "-" and "e5" are no number,
    // while "5." and ".5" are.
    if (wholeEnd == wholeStart && fractionEnd == fractionStart)
        return std::nullopt;
    const qsizetype mantissaEnd = i;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < text.size() && (text[i] == '-' || text[i] == '+'))
            ++i;
        const qsizetype exponentStart = i;
        i = digitsFrom(text, i);
        if (i == exponentStart)
            return std::nullopt;
    }
    if (i != text.size())
        return std::nullopt;

    // from_chars takes no "+" and reads "." only as the point.
    const char *begin = text.data() + (minus ? 0 : wholeStart);
    const char *end = text.data() + text.size();
    double value = 0;
    const std::from_chars_result read = std::from_chars(begin, end, value);
    if (read.ptr != end)
        return std::nullopt;
    if (read.ec == std::errc())
        return value;
    if (read.ec != std::errc::result_out_of_range)
        return std::nullopt;

    // Out of range either way: below the smallest double is 0, above the largest no number.
    // The first significant digit tells which, together with the exponent.
    qsizetype firstDigit = -1;
    for (qsizetype d = wholeStart; d < fractionEnd; ++d) {
        if (isDigit(text[d]) && text[d] != '0') {
            firstDigit = d;
            break;
        }
    }
    if (firstDigit < 0)
        return 0.0;
    // This is the power of ten of the first significant digit: "123.4" has it at index 0 with
    // wholeEnd 3, so order 2; "0.005" has it at index 4 with fractionStart 2, so order -3. The
    // exponent is then added, so "0.005e-400" gives -403.
    qsizetype order =
        firstDigit < wholeEnd ? wholeEnd - firstDigit - 1 : -(firstDigit - fractionStart + 1);
    if (mantissaEnd < text.size()) {
        // The exponent, held back from overflowing: any size past the range decides alike.
        QByteArrayView exponent = text.sliced(mantissaEnd + 1);
        const bool negative = exponent.startsWith('-');
        if (exponent.startsWith('-') || exponent.startsWith('+'))
            exponent = exponent.sliced(1);
        qsizetype e = 0;
        for (const char c : exponent)
            e = std::min<qsizetype>(e * 10 + (c - '0'), std::numeric_limits<int>::max());
        order += negative ? -e : e;
    }
    // A negative order means the value lies below 1 and so underflowed, reading as 0; otherwise it
    // overflowed, as "1e400" does, and is no number.
    if (order < 0)
        return 0.0;
    return std::nullopt;
}

std::optional<double> SentenceNumber(QStringView text)
{
    // Anything beyond ASCII is refused here, so only characters that toLatin1 maps one to one
    // reach the byte reader.
    for (const QChar c : text) {
        if (c.unicode() > 0x7f)
            return std::nullopt;
    }
    return SentenceNumber(QByteArrayView(text.toLatin1()));
}
