#pragma once

#include "feed/NetworkOutputSettings.h"

#include <QString>

#include <array>

// The device each serial port number opens where the user chose one, kept in "tavrin.ini"
// beside the network output settings. An empty entry keeps the usual rule for that port.
struct SerialPortDevices
{
    std::array<QString, 4> device; // ports 1 to 4

    bool operator==(const SerialPortDevices &) const = default;
};

SerialPortDevices LoadSerialPortDevices(const QString &path = kNetworkOutputFileName);
bool SaveSerialPortDevices(const SerialPortDevices &devices, QString *error = nullptr,
                           const QString &path = kNetworkOutputFileName);

// The device that port `portNumber` opens: the chosen one, else DefaultSerialDevice.
QString ConfiguredSerialDevice(int portNumber);
