/*
 * Keeps the device chosen for each of serial ports 1 to 4 under SerialPorts/PortN in an INI file,
 * and falls back to DefaultSerialDevice where no choice is stored.
 */
#include "feed/SerialPortSettings.h"

#include "feed/SerialChannel.h"

#include <QSettings>

namespace {

QString keyFor(int portNumber)
{
    return QStringLiteral("SerialPorts/Port%1").arg(portNumber);
}

} // namespace

SerialPortDevices LoadSerialPortDevices(const QString &path)
{
    const QSettings file(path, QSettings::IniFormat);
    SerialPortDevices devices;
    // A key that is absent reads as an empty string, which means "no choice" for that port.
    for (int port = 1; port <= int(devices.device.size()); ++port)
        devices.device[port - 1] = file.value(keyFor(port)).toString().trimmed();
    return devices;
}

bool SaveSerialPortDevices(const SerialPortDevices &devices, QString *error, const QString &path)
{
    QSettings file(path, QSettings::IniFormat);
    // An empty entry removes its key instead of storing blank text, so loading it again gives the
    // same empty value.
    for (int port = 1; port <= int(devices.device.size()); ++port) {
        const QString device = devices.device[port - 1].trimmed();
        if (device.isEmpty())
            file.remove(keyFor(port));
        else
            file.setValue(keyFor(port), device);
    }
    // sync() writes to disk at once, so a failure to write shows up in status() here rather than
    // later.
    file.sync();
    if (file.status() == QSettings::NoError)
        return true;
    if (error)
        *error = QStringLiteral("The serial ports could not be written to %1.").arg(path);
    return false;
}

QString ConfiguredSerialDevice(int portNumber)
{
    // Port numbers outside 1 to 4 skip the file. Each call reads the file again, so a choice saved
    // since the last call takes effect.
    if (portNumber >= 1 && portNumber <= 4) {
        const QString chosen = LoadSerialPortDevices().device[portNumber - 1];
        if (!chosen.isEmpty())
            return chosen;
    }
    return DefaultSerialDevice(portNumber);
}
