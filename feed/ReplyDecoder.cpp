#include "feed/ReplyDecoder.h"

#include <array>
#include <charconv>
#include <cstring>
#include <string>
#include <string_view>

namespace {

using std::string_view;

// The names in the order the broker answers them.
enum Name { Hrs, Min, Lad, Lam, Las, Lod, Lom, Los, Gnd, Trk, Var, Alt, Gea, NameCount };

constexpr std::array<const char *, NameCount> kNames = {
    "hrs", "min", "lad", "lam", "las", "lod", "lom", "los", "gnd", "trk", "var", "alt", "gea",
};

// Which name starts at `p` (three readable bytes), or -1.
int nameAt(const char *p)
{
    switch (p[0]) {
    case 'h':
        return p[1] == 'r' && p[2] == 's' ? Hrs : -1;
    case 'm':
        return p[1] == 'i' && p[2] == 'n' ? Min : -1;
    case 'l':
        if (p[1] == 'a') {
            switch (p[2]) {
            case 'd':
                return Lad;
            case 'm':
                return Lam;
            case 's':
                return Las;
            }
        } else if (p[1] == 'o') {
            switch (p[2]) {
            case 'd':
                return Lod;
            case 'm':
                return Lom;
            case 's':
                return Los;
            }
        }
        return -1;
    case 'g':
        if (p[1] == 'n' && p[2] == 'd')
            return Gnd;
        return p[1] == 'e' && p[2] == 'a' ? Gea : -1;
    case 't':
        return p[1] == 'r' && p[2] == 'k' ? Trk : -1;
    case 'v':
        return p[1] == 'a' && p[2] == 'r' ? Var : -1;
    case 'a':
        return p[1] == 'l' && p[2] == 't' ? Alt : -1;
    }
    return -1;
}

// What a byte can be the start of, so that one pass over the reply finds the names,
// the banner word and any byte unfit for a sentence field.
enum ByteClass : unsigned char { Plain = 0, NameStart = 1, BannerStart = 2, Unfit = 4 };

constexpr string_view kBannerWord = "Broker";

constexpr std::array<unsigned char, 256> makeByteClasses()
{
    std::array<unsigned char, 256> classes{};
    // Controls, non-ASCII and what NMEA reserves for framing cannot stand inside a field.
    for (int c = 0; c < 256; ++c)
        classes[c] = c < 0x20 || c >= 0x7F ? Unfit : Plain;
    // A quote would also end the field early when the sentence is logged.
    for (char c : string_view("$*,!\\^~\""))
        classes[static_cast<unsigned char>(c)] = Unfit;
    for (const char *name : kNames)
        classes[static_cast<unsigned char>(name[0])] = NameStart;
    classes[static_cast<unsigned char>(kBannerWord[0])] = BannerStart;
    return classes;
}
constexpr std::array<unsigned char, 256> kByteClass = makeByteClasses();

bool isFieldSafe(string_view v)
{
    for (char c : v) {
        if (kByteClass[static_cast<unsigned char>(c)] & Unfit)
            return false;
    }
    return true;
}

// A hemisphere letter, either case: a receiver reads nothing else there.
bool isHemisphere(string_view v, char first, char second)
{
    if (v.size() != 1)
        return false;
    const char c = v[0] >= 'a' && v[0] <= 'z' ? char(v[0] - 'a' + 'A') : v[0];
    return c == first || c == second;
}

constexpr bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

string_view trimBlanks(string_view v)
{
    while (!v.empty() && v.front() == ' ')
        v.remove_prefix(1);
    while (!v.empty() && v.back() == ' ')
        v.remove_suffix(1);
    return v;
}

// A decimal number as the broker writes it: "-"? digits ("." digits)?, with "."
// as the point whatever the locale says.
struct Number
{
    bool minus = false;
    bool zero = true;
    string_view whole;        // digits in front of the point
    string_view fraction;     // digits behind it
    string_view unsignedText; // the number without blanks and sign

    bool negative() const { return minus && !zero; }
};

bool readNumber(string_view v, Number &n)
{
    v = trimBlanks(v);
    size_t i = 0;
    if (i < v.size() && v[i] == '-') {
        n.minus = true;
        ++i;
    }
    const size_t wholeBegin = i;
    while (i < v.size() && isDigit(v[i]))
        ++i;
    n.whole = v.substr(wholeBegin, i - wholeBegin);
    size_t digits = i - wholeBegin;
    if (i < v.size() && v[i] == '.') {
        const size_t fractionBegin = ++i;
        while (i < v.size() && isDigit(v[i]))
            ++i;
        n.fraction = v.substr(fractionBegin, i - fractionBegin);
        digits += n.fraction.size();
    }
    if (i != v.size() || digits == 0)
        return false;
    n.unsignedText = v.substr(wholeBegin);
    for (char c : n.unsignedText) {
        if (c != '0' && c != '.') {
            n.zero = false;
            break;
        }
    }
    return true;
}

// Minutes counted in hundred-thousandths, cut to thousandths and rounded to
// hundredths with ties to even. False when 60 minutes or more.
bool minutesOf(const Number &n, int &whole, int &hundredths)
{
    string_view digits = n.whole;
    while (!digits.empty() && digits.front() == '0')
        digits.remove_prefix(1);
    if (digits.size() > 7)
        return false;
    long x = 0;
    for (char c : digits)
        x = x * 10 + (c - '0');
    if (x >= 6000000)
        return false;
    whole = int(x / 100000);
    const int thousandths = int(x % 100000) / 100;
    hundredths = thousandths / 10;
    const int rest = thousandths % 10;
    if (rest > 5 || (rest == 5 && (hundredths & 1)))
        ++hundredths;
    if (hundredths == 100) {
        ++whole;
        hundredths = 0;
    }
    return true;
}

// Whole degrees plus one, for minutes that rounded up to 60. Only plain digits can be counted up.
bool addDegree(string_view degrees, std::string &out)
{
    if (degrees.empty())
        return false;
    for (char c : degrees) {
        if (!isDigit(c))
            return false;
    }
    out.assign(degrees);
    for (size_t i = out.size(); i-- > 0;) {
        if (out[i] != '9') {
            ++out[i];
            return true;
        }
        out[i] = '0';
    }
    out.insert(out.begin(), '1');
    return true;
}

constexpr size_t kTrackBufferSize = 400; // the longest plain double, with room to fill

// Fills the whole degrees of a track text in front of the point.
size_t fillTrack(const char *plain, size_t len, char *out)
{
    const char *dot = static_cast<const char *>(std::memchr(plain, '.', len));
    const size_t wholeLength = dot ? size_t(dot - plain) : len;
    size_t zeros = 0;
    if (wholeLength == 1)
        zeros = 2;
    else if (wholeLength == 2)
        zeros = 1;
    std::memset(out, '0', zeros);
    std::memcpy(out + zeros, plain, len);
    return zeros + len;
}

// Tenths of a degree as plain decimal text of at most 15 significant digits. Returns
// the length written to `out`, 0 when the number does not fit a double.
size_t formatTrack(const Number &n, char *out)
{
    char plain[kTrackBufferSize];
    size_t len = 0;
    if (n.whole.size() + n.fraction.size() <= 15) {
        // Up to 15 digits come back unchanged from a double written with 15 significant
        // digits, so dividing by ten is only moving the point.
        string_view whole = n.whole;
        char moved = '0';
        if (!whole.empty()) {
            moved = whole.back();
            whole.remove_suffix(1);
        }
        while (!whole.empty() && whole.front() == '0')
            whole.remove_prefix(1);
        string_view fraction = n.fraction;
        while (!fraction.empty() && fraction.back() == '0')
            fraction.remove_suffix(1);
        len = whole.copy(plain, whole.size());
        if (moved != '0' || !fraction.empty()) {
            plain[len++] = '.';
            plain[len++] = moved;
            len += fraction.copy(plain + len, fraction.size());
        } else if (len == 0) {
            plain[len++] = '0';
        }
        return fillTrack(plain, len, out);
    }

    const string_view text = n.unsignedText;
    double value = 0;
    const auto parsed = std::from_chars(text.data(), text.data() + text.size(), value);
    if (parsed.ec != std::errc() || parsed.ptr != text.data() + text.size())
        return 0;
    value /= 10;

    if (value == 0) {
        plain[len++] = '0';
    } else {
        // d.dddddddddddddde±x, the same whatever the locale.
        char sci[32];
        const auto written =
            std::to_chars(sci, sci + sizeof sci, value, std::chars_format::scientific, 14);
        char digits[15];
        size_t count = 0;
        const char *p = sci;
        for (; p < written.ptr && *p != 'e'; ++p) {
            if (*p != '.')
                digits[count++] = *p;
        }
        int exponent = 0;
        std::from_chars(p + 1 + (p[1] == '+'), written.ptr, exponent);
        while (count > 1 && digits[count - 1] == '0')
            --count;

        if (exponent >= 0) {
            const size_t wholeDigits = size_t(exponent) + 1;
            for (size_t i = 0; i < wholeDigits; ++i)
                plain[len++] = i < count ? digits[i] : '0';
            if (count > wholeDigits) {
                plain[len++] = '.';
                for (size_t i = wholeDigits; i < count; ++i)
                    plain[len++] = digits[i];
            }
        } else {
            plain[len++] = '.';
            for (int i = -1; i > exponent; --i)
                plain[len++] = '0';
            for (size_t i = 0; i < count; ++i)
                plain[len++] = digits[i];
        }
    }

    return fillTrack(plain, len, out);
}

// How many "0" a fill to `width` puts in front: only short, non-empty values grow.
size_t fillZeros(string_view v, size_t width)
{
    return !v.empty() && v.size() < width ? width - v.size() : 0;
}

// Writes into storage reserved for the whole sentence.
class Writer
{
public:
    explicit Writer(char *p)
        : m_p(p)
    {}
    void put(string_view v)
    {
        std::memcpy(m_p, v.data(), v.size());
        m_p += v.size();
    }
    void put(char c) { *m_p++ = c; }
    void zeros(size_t n)
    {
        std::memset(m_p, '0', n);
        m_p += n;
    }
    void filled(string_view v, size_t width)
    {
        zeros(fillZeros(v, width));
        put(v);
    }
    void upper(string_view v)
    {
        for (char c : v)
            put(c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c);
    }
    void twoDigits(int n)
    {
        put(char('0' + n / 10));
        put(char('0' + n % 10));
    }
    char *position() const { return m_p; }

private:
    char *m_p;
};

QString quoted(int name)
{
    return QLatin1Char('"') + QLatin1String(kNames[name]) + QLatin1Char('"');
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
    const string_view r = trimBlanks(string_view(reply.data(), size_t(reply.size())));
    auto banner = [&r] {
        DecodedReply result;
        result.kind = DecodedReply::Kind::Banner;
        result.banner = QByteArray(r.data(), qsizetype(r.size()));
        return result;
    };

    // One pass finds the first occurrence of every name; it stops at the last name,
    // and only the rest of the reply is then searched for the banner word.
    std::array<size_t, NameCount> at;
    at.fill(string_view::npos);
    bool unfitSeen = false;
    const char *const begin = r.data();
    const char *const end = begin + r.size();
    const char *const stop = r.size() >= 3 ? end - 2 : begin; // a name needs three bytes
    const char *p = begin;
    int found = 0;
    for (; p < stop; ++p) {
        const unsigned char byteClass = kByteClass[static_cast<unsigned char>(*p)];
        if (byteClass == Plain)
            continue;
        if (byteClass == Unfit) {
            unfitSeen = true;
        } else if (byteClass == BannerStart) {
            if (string_view(p, size_t(end - p)).starts_with(kBannerWord))
                return banner();
        } else {
            const int name = nameAt(p);
            if (name >= 0 && at[name] == string_view::npos) {
                at[name] = size_t(p - begin);
                if (++found == NameCount)
                    break;
            }
        }
    }
    if (string_view(p, size_t(end - p)).find(kBannerWord) != string_view::npos)
        return banner();
    if (r.empty())
        return {};

    for (int name = 0; name < NameCount; ++name) {
        if (at[name] == string_view::npos)
            return invalid(QStringLiteral("missing %1").arg(quoted(name)));
    }
    for (int name = 1; name < NameCount; ++name) {
        if (at[name] < at[name - 1])
            return invalid(
                QStringLiteral("%1 comes before %2").arg(quoted(name), quoted(name - 1)));
        if (at[name] - at[name - 1] < 5)
            return invalid(
                QStringLiteral("%1 follows %2 too closely").arg(quoted(name), quoted(name - 1)));
    }

    // A value runs from one character past its name to one character before the next name.
    std::array<string_view, NameCount - 1> value;
    for (int name = 0; name < NameCount - 1; ++name) {
        value[name] = r.substr(at[name] + 4, at[name + 1] - at[name] - 5);
        if (unfitSeen && !isFieldSafe(value[name]))
            return invalid(QStringLiteral("%1 holds a character that cannot go into a sentence")
                               .arg(quoted(name)));
    }

    if (!isHemisphere(value[Las], 'N', 'S'))
        return invalid(QStringLiteral("%1 is not N or S").arg(quoted(Las)));
    if (!isHemisphere(value[Los], 'E', 'W'))
        return invalid(QStringLiteral("%1 is not E or W").arg(quoted(Los)));

    std::array<Number, 4> numbers;
    constexpr std::array<int, 4> kNumberNames = {Lam, Lom, Trk, Var};
    for (size_t i = 0; i < numbers.size(); ++i) {
        const int name = kNumberNames[i];
        if (!readNumber(value[name], numbers[i]))
            return invalid(QStringLiteral("%1 is not a number").arg(quoted(name)));
        if (name != Var && numbers[i].negative())
            return invalid(QStringLiteral("%1 is negative").arg(quoted(name)));
    }
    const Number &lam = numbers[0];
    const Number &lom = numbers[1];
    const Number &trk = numbers[2];
    const Number &var = numbers[3];

    int latMinutes = 0, latHundredths = 0, lonMinutes = 0, lonHundredths = 0;
    if (!minutesOf(lam, latMinutes, latHundredths))
        return invalid(QStringLiteral("%1 is out of range").arg(quoted(Lam)));
    if (!minutesOf(lom, lonMinutes, lonHundredths))
        return invalid(QStringLiteral("%1 is out of range").arg(quoted(Lom)));

    // Minutes that rounded up to 60 move into the degrees.
    string_view latDegrees = value[Lad];
    string_view lonDegrees = value[Lod];
    std::string latCarried, lonCarried;
    if (latMinutes == 60) {
        if (!addDegree(latDegrees, latCarried))
            return invalid(
                QStringLiteral("%1 cannot take the carry from %2").arg(quoted(Lad), quoted(Lam)));
        latDegrees = latCarried;
        latMinutes = 0;
    }
    if (lonMinutes == 60) {
        if (!addDegree(lonDegrees, lonCarried))
            return invalid(
                QStringLiteral("%1 cannot take the carry from %2").arg(quoted(Lod), quoted(Lom)));
        lonDegrees = lonCarried;
        lonMinutes = 0;
    }

    char track[kTrackBufferSize];
    const size_t trackLength = formatTrack(trk, track);
    if (trackLength == 0)
        return invalid(QStringLiteral("%1 is out of range").arg(quoted(Trk)));

    if (!date.isValid())
        return invalid(QStringLiteral("no valid date"));

    string_view variation = trimBlanks(value[Var]);
    const char variationLetter = !var.minus && !var.zero ? 'E' : 'W';
    if (variation.find('-') != string_view::npos)
        variation.remove_prefix(1);

    const string_view hours = value[Hrs];
    const string_view minutes = value[Min];
    // The exact length, piece by piece in the order written below.
    const size_t length = 7 + fillZeros(hours, 2) + hours.size() + fillZeros(minutes, 2) +
                          minutes.size() + 2 + 3 + fillZeros(latDegrees, 2) + latDegrees.size() +
                          5 + 1 + value[Las].size() + 1 + fillZeros(lonDegrees, 3) +
                          lonDegrees.size() + 5 + 1 + value[Los].size() + 1 + value[Gnd].size() +
                          1 + trackLength + 1 + 6 + 1 + fillZeros(variation, 3) + variation.size() +
                          1 + 1;

    DecodedReply result;
    result.kind = DecodedReply::Kind::Position;
    result.sentence = QByteArray(qsizetype(length), Qt::Uninitialized);
    Writer w(result.sentence.data());
    w.put("$GPRMC,");
    w.filled(hours, 2);
    w.filled(minutes, 2);
    w.put("00,A,");
    w.filled(latDegrees, 2);
    w.twoDigits(latMinutes);
    w.put('.');
    w.twoDigits(latHundredths);
    w.put(',');
    w.upper(value[Las]);
    w.put(',');
    w.filled(lonDegrees, 3);
    w.twoDigits(lonMinutes);
    w.put('.');
    w.twoDigits(lonHundredths);
    w.put(',');
    w.upper(value[Los]);
    w.put(',');
    w.put(value[Gnd]);
    w.put(',');
    w.put(string_view(track, trackLength));
    w.put(',');
    int year = 0, month = 0, day = 0;
    date.getDate(&year, &month, &day); // one calendar conversion instead of three
    w.twoDigits(day);
    w.twoDigits(month);
    w.twoDigits(((year % 100) + 100) % 100);
    w.put(',');
    w.filled(variation, 3);
    w.put(',');
    w.put(variationLetter);
    Q_ASSERT(w.position() == result.sentence.constData() + result.sentence.size());

    const string_view altitude = trimBlanks(value[Alt]);
    result.altitude = QByteArray(altitude.data(), qsizetype(altitude.size()));
    return result;
}
