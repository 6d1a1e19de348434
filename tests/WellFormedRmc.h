#pragma once

#include <QByteArrayView>
#include <QList>

// Whether `line` is one position sentence that a navigation receiver can take:
// "$GPRMC," and eleven fields of printable ASCII, with no second "$", no checksum and
// no line end; status A; latitude and longitude ending in minutes below 60 written
// mm.mm, with N or S and E or W behind them; a date of six digits; and E or W behind the
// variation. The degrees in front of the minutes are the broker's text, filled.
inline bool IsWellFormedRmc(QByteArrayView line)
{
    constexpr QByteArrayView kStart = "$GPRMC,";
    if (!line.startsWith(kStart))
        return false;
    for (qsizetype i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (c < 0x20 || c > 0x7e || c == '*' || (c == '$' && i > 0))
            return false;
    }

    QList<QByteArrayView> fields;
    qsizetype from = 0;
    for (qsizetype i = 0; i <= line.size(); ++i) {
        if (i == line.size() || line[i] == ',') {
            fields.append(line.sliced(from, i - from));
            from = i + 1;
        }
    }
    if (fields.size() != 12)
        return false;

    auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
    auto allDigits = [&](QByteArrayView v) {
        for (char c : v) {
            if (!isDigit(c))
                return false;
        }
        return true;
    };
    auto isAngle = [&](QByteArrayView v) {
        if (v.size() < 5)
            return false;
        const QByteArrayView minutes = v.last(5);
        if (!isDigit(minutes[0]) || !isDigit(minutes[1]) || minutes[2] != '.' ||
            !isDigit(minutes[3]) || !isDigit(minutes[4]))
            return false;
        return (minutes[0] - '0') * 10 + (minutes[1] - '0') < 60;
    };
    auto isOneOf = [](QByteArrayView v, char a, char b) {
        return v.size() == 1 && (v[0] == a || v[0] == b);
    };

    return fields[2] == "A" && isAngle(fields[3]) && isOneOf(fields[4], 'N', 'S') &&
           isAngle(fields[5]) && isOneOf(fields[6], 'E', 'W') && fields[9].size() == 6 &&
           allDigits(fields[9]) && isOneOf(fields[11], 'E', 'W');
}
