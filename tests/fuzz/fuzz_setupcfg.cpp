// Loading "setup.cfg" from arbitrary bytes, the way the setup window does at every start:
// the load either gives three fields or nothing, leaves no file open and never changes the
// file. Inputs that begin with 0xff instead save settings and load them again: a host
// without quotes or line ends comes back exactly as typed.

#include "logs/RecordFiles.h"
#include "logs/SetupSettings.h"
#include "tests/fuzz/FuzzCheck.h"

#include <QFile>
#include <QTemporaryDir>

#include <cstdint>

namespace {

QString SettingsPath()
{
    static QTemporaryDir dir;
    return dir.filePath(kSettingsFileName);
}

QByteArray ReadBack(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        Broken("settings file gone");
    return file.readAll();
}

bool HoldsLineEnd(const QString &text)
{
    return text.contains(QLatin1Char('\r')) || text.contains(QLatin1Char('\n'));
}

void Load(const QByteArray &bytes)
{
    const QString path = SettingsPath();
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
            file.write(bytes) != bytes.size())
            Broken("cannot write the settings file");
    }
    const std::optional<SetupSettings> settings = ReadSetupSettings(path);
    if (Files().openCount() != 0)
        Broken("settings file left open", bytes);
    if (ReadBack(path) != bytes)
        Broken("loading changed the settings file", bytes);
    if (!settings)
        return;
    for (const QString *field : {&settings->host, &settings->port, &settings->serialPort}) {
        if (HoldsLineEnd(*field))
            Broken("field holds a line end", bytes);
    }
    // Connect turns the port text into a number; any text must do no harm there.
    PortNumberFromText(settings->port);
}

void RoundTrip(const uint8_t *data, size_t size)
{
    if (size < 4)
        return;
    const auto port = qint16(data[0] | data[1] << 8);
    const auto serialPort = qint16(data[2] | data[3] << 8);
    const QString host =
        QString::fromUtf8(reinterpret_cast<const char *>(data + 4), qsizetype(size - 4));
    const QString path = SettingsPath();
    QString error;
    if (!WriteSetupSettings(host, port, serialPort, &error, path))
        Broken("settings not saved", error.toUtf8());
    if (Files().openCount() != 0)
        Broken("settings file left open after saving");
    const std::optional<SetupSettings> settings = ReadSetupSettings(path);
    if (host.contains(QLatin1Char('"')) || HoldsLineEnd(host))
        return; // such a host cannot be stored whole
    if (!settings)
        Broken("saved settings do not load", host.toUtf8());
    if (settings->host != host || settings->port != NumberText(port) ||
        settings->serialPort != NumberText(serialPort))
        Broken("settings changed on the way", host.toUtf8());
    if (PortNumberFromText(settings->port) != port)
        Broken("port text does not give the port back", settings->port.toUtf8());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 0 && data[0] == 0xff)
        RoundTrip(data + 1, size - 1);
    else
        Load(QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)));
    return 0;
}
