#pragma once

#include <QString>

#include <optional>

// The settings file "setup.cfg" in the working directory: one record line of host,
// broker port and serial port number.
struct SetupSettings
{
    QString host;
    QString port;
    QString serialPort;
};

inline const QString kSettingsFileName = QStringLiteral("setup.cfg");

// All three fields, or nothing when the file is missing, unreadable or short.
std::optional<SetupSettings> ReadSetupSettings(const QString &path = kSettingsFileName);
bool WriteSetupSettings(const QString &host, qint16 port, qint16 serialPort,
                        QString *error = nullptr, const QString &path = kSettingsFileName);

// The port box's text as a 16-bit number: blanks around it are allowed, and a fraction
// is rounded to the nearest whole number, a half to the even one. Nothing when the text
// is not a number or is outside -32768..32767.
std::optional<qint16> PortNumberFromText(const QString &text);
