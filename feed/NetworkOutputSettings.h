#pragma once

#include <QString>

#include <optional>
#include <utility>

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

// A UDP host as the user writes it: a host name, an IPv4 address, or an IPv6 address with
// or without brackets ("::1", "[::1]"). The host as it is used, brackets taken off; nullopt
// for anything else, such as a host with a port ("tablet:10110", "[::1]:10110").
std::optional<QString> UdpHostFromText(const QString &text);
// "host:port", or "[address]:port" for an IPv6 address: the host as UdpHostFromText gives
// it and a port from 1 to 65535; nullopt when the text is not that.
std::optional<std::pair<QString, int>> HostAndPortFromText(const QString &text);
