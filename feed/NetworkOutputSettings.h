#pragma once

#include <QString>

// Where position sentences go besides the serial line, and in what form. The program
// keeps them in "tavrin.ini".
struct NetworkOutputSettings
{
    // The port registered for NMEA 0183 over IP.
    static constexpr int kDefaultPort = 10110;

    bool tcpEnabled = false;
    int tcpPort = kDefaultPort;
    bool udpEnabled = false;
    QString udpHost;
    int udpPort = kDefaultPort;
    // A GGA sentence (fix and altitude) after each RMC.
    bool ggaEnabled = true;
    // Checksummed sentences (and GGA) on the serial line too, instead of the bare RMC
    // sentence a navigation program of this simulator's era reads.
    bool serialStandard = false;

    bool operator==(const NetworkOutputSettings &) const = default;
};

// Empty when the settings can be used, otherwise one sentence for the user about the
// first thing to fix.
QString NetworkOutputSettingsProblem(const NetworkOutputSettings &settings);
