#pragma once

#include "feed/NetworkOutputSettings.h"
#include "feed/TabletOutputSettings.h"

#include <QString>

#include <array>
#include <optional>

// "tavrin.ini" in the working directory holds the program's own settings, one section
// each, side by side: [Output] the network output, [SerialPorts] the chosen serial
// devices, [Broker] how the broker connection is kept. Saving one section leaves the others as they
// are. A setting the file does not hold, or holds in a form that cannot be read, keeps its default.
inline const QString kTavrinIniFileName = QStringLiteral("tavrin.ini");

// [Output]. Numbers are kept as written, so that a port out of range is reported by
// NetworkOutputSettingsProblem rather than replaced unseen.
NetworkOutputSettings LoadNetworkOutputSettings(const QString &path = kTavrinIniFileName);
// Writes nothing when the settings have a problem; false, with the reason in `error`,
// then or when the file cannot be written (naming the file and the system's reason).
bool SaveNetworkOutputSettings(const NetworkOutputSettings &settings, QString *error = nullptr,
                               const QString &path = kTavrinIniFileName);

// [SerialPorts]: the device each serial port number opens where the user chose one. An
// empty entry keeps the usual rule for that port.
struct SerialPortDevices
{
    std::array<QString, 4> device; // ports 1 to 4

    bool operator==(const SerialPortDevices &) const = default;
};

SerialPortDevices LoadSerialPortDevices(const QString &path = kTavrinIniFileName);
bool SaveSerialPortDevices(const SerialPortDevices &devices, QString *error = nullptr,
                           const QString &path = kTavrinIniFileName);

// Devices chosen for this run that the file could not keep: they are the ones in effect
// until the program ends or nullopt is kept in their place (once the file took them).
void KeepSerialPortDevicesForThisRun(const std::optional<SerialPortDevices> &devices);
// Those kept for this run, else the file's.
SerialPortDevices SerialPortDevicesInEffect();

// The device that port `portNumber` opens: the chosen one in effect, else
// DefaultSerialDevice.
QString ConfiguredSerialDevice(int portNumber);

// [Broker]: whether a broker that cannot be reached or is lost is tried again, instead of
// ending the connection. Off unless the file says otherwise.
struct BrokerSettings
{
    bool reconnect = false;

    bool operator==(const BrokerSettings &) const = default;
};

BrokerSettings LoadBrokerSettings(const QString &path = kTavrinIniFileName);
bool SaveBrokerSettings(const BrokerSettings &settings, QString *error = nullptr,
                        const QString &path = kTavrinIniFileName);

// [TabletApps]: XGPS and GDL 90 for tablet flight apps. Numbers and texts are kept as
// written, so that a problem is reported by TabletOutputSettingsProblem rather than
// replaced unseen.
TabletOutputSettings LoadTabletOutputSettings(const QString &path = kTavrinIniFileName);
// Writes nothing when the settings have a problem; false, with the reason in `error`,
// then or when the file cannot be written.
bool SaveTabletOutputSettings(const TabletOutputSettings &settings, QString *error = nullptr,
                              const QString &path = kTavrinIniFileName);
