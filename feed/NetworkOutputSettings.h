#pragma once

#include <QString>

// Where position sentences go besides the serial line, and in what form. Kept in
// "tavrin.ini" in the working directory, section [Output].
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

inline const QString kNetworkOutputFileName = QStringLiteral("tavrin.ini");

// What the file says; a setting it does not hold, or holds in a form that cannot be
// read, keeps its default. Numbers are kept as written, so that a port out of range is
// reported by NetworkOutputSettingsProblem rather than replaced unseen.
NetworkOutputSettings LoadNetworkOutputSettings(const QString &path = kNetworkOutputFileName);

// Writes nothing when the settings have a problem; false, with the reason in `error`,
// then or when the file cannot be written.
bool SaveNetworkOutputSettings(const NetworkOutputSettings &settings, QString *error = nullptr,
                               const QString &path = kNetworkOutputFileName);

// Empty when the settings can be used, otherwise one sentence for the user about the
// first thing to fix.
QString NetworkOutputSettingsProblem(const NetworkOutputSettings &settings);
