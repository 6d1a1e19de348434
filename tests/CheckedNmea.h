#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

// Reads NMEA 0183 output as a receiver checks it: every line ends in CR LF, begins with
// "$" and ends in "*" and two upper-case hex digits, the XOR of the bytes between "$" and
// "*". Worked out here on its own, apart from the program's checksum. Gives the sentences
// without checksum or line end, or nothing, with `why` naming the first line that fails.
inline std::optional<QList<QByteArray>> ReadCheckedNmea(const QByteArray &bytes, QString *why)
{
    QList<QByteArray> sentences;
    qsizetype from = 0;
    int number = 0;
    auto refuse = [&](const char *what, const QByteArray &line) {
        *why = QStringLiteral("line %1, %2: %3")
                   .arg(number)
                   .arg(QLatin1String(what), QString::fromLatin1(line));
        return std::nullopt;
    };
    while (from < bytes.size()) {
        ++number;
        const qsizetype end = bytes.indexOf("\r\n", from);
        const QByteArray line = bytes.mid(from, end < 0 ? -1 : end - from);
        if (end < 0)
            return refuse("no CR LF at its end", line);
        from = end + 2;
        if (line.contains('\n') || line.contains('\r'))
            return refuse("a lone CR or LF", line);
        const qsizetype star = line.size() - 3;
        if (!line.startsWith('$') || star < 1 || line.indexOf('*') != star)
            return refuse("not $...*hh", line);
        unsigned sum = 0;
        for (qsizetype i = 1; i < star; ++i)
            sum ^= quint8(line[i]);
        const QByteArray hex = QByteArray::number(sum, 16).toUpper().rightJustified(2, '0');
        if (line.mid(star + 1) != hex)
            return refuse(qPrintable(QStringLiteral("checksum is not %1").arg(QLatin1String(hex))),
                          line);
        sentences.append(line.left(star));
    }
    return sentences;
}
