/*
 * Reads and writes the setup file as one record of three fields through the program's file table,
 * and turns the port box's text into a 16-bit number. Each settings call takes the lowest free
 * file number and closes it again once it has been opened.
 */
#include "logs/SetupSettings.h"

#include "logs/RecordFiles.h"

#include <QLocale>
#include <QRegularExpression>

#include <cfenv>
#include <cmath>

std::optional<SetupSettings> ReadSetupSettings(const QString &path)
{
    const int fileNo = FreeFileNumber();
    if (fileNo == 0 || !OpenForRead(fileNo, path))
        return std::nullopt;
    // Each field is read only if the one before it was, so a short file stops at its first missing
    // field. The port fields are kept as text.
    const auto host = ReadField(fileNo);
    const auto port = host ? ReadField(fileNo) : std::nullopt;
    const auto serialPort = port ? ReadField(fileNo) : std::nullopt;
    CloseFile(fileNo);
    if (!serialPort)
        return std::nullopt;
    return SetupSettings{*host, *port, *serialPort};
}

bool WriteSetupSettings(const QString &host, qint16 port, qint16 serialPort, QString *error,
                        const QString &path)
{
    const int fileNo = FreeFileNumber();
    // The && chain short-circuits: with no free number, or a failed open, nothing is written. The
    // two ports are written as decimal text.
    bool written = fileNo != 0 && OpenForWrite(fileNo, path) &&
                   WriteRecord(fileNo, {host, NumberText(port), NumberText(serialPort)});
    if (!written && error)
        *error = Files().lastError();
    if (fileNo != 0)
        CloseFile(fileNo);
    return written;
}

std::optional<qint16> PortNumberFromText(const QString &text)
{
    // The pattern allows only spaces around an optional sign and a decimal number with digits on
    // at least one side of the point, such as "12", "12.", ".5" or " -3 ". It rejects exponents,
    // tabs and empty text.
    static const QRegularExpression number(QStringLiteral("^ *[-+]?(\\d+\\.?\\d*|\\.\\d+) *$"));
    if (!number.match(text).hasMatch())
        return std::nullopt;
    bool ok = false;
    // The C locale makes the point the decimal separator whatever the user's locale is.
    const double value = QLocale::c().toDouble(text.trimmed(), &ok);
    if (!ok)
        return std::nullopt;
    // The default rounding mode sends a half to the even neighbour.
    const double rounded = std::nearbyint(value);
    // The range is checked after rounding: 32767.4 becomes 32767 and passes, while 32767.5 becomes
    // 32768 and fails. Likewise 2.5 gives 2 and 3.5 gives 4.
    if (rounded < -32768.0 || rounded > 32767.0)
        return std::nullopt;
    return qint16(rounded);
}
