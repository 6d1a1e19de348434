#pragma once

#include <QString>

// Where positions go for tablet flight apps: the XGPS text datagram and GDL 90. The
// program keeps them in "tavrin.ini". Both are off until turned on.
struct TabletOutputSettings
{
    static constexpr int kXgpsPort = 49002;
    static constexpr int kGdl90Port = 4000;
    static constexpr int kMaxNameLength = 16;
    static constexpr int kMaxCallSignLength = 8;
    inline static const QString kBroadcast = QStringLiteral("255.255.255.255");

    bool xgpsEnabled = false;
    QString xgpsHost = kBroadcast;
    int xgpsPort = kXgpsPort;
    QString xgpsName = QStringLiteral("Tavrin");

    bool gdl90Enabled = false;
    QString gdl90Host = kBroadcast;
    int gdl90Port = kGdl90Port;
    QString callSign = QStringLiteral("TAVRIN");
    // GDL 90 to the ForeFlight apps that announce themselves, instead of the host.
    bool findForeFlight = false;

    bool operator==(const TabletOutputSettings &) const = default;
};

// Empty when the settings can be used, otherwise one sentence for the user about the
// first thing to fix.
QString TabletOutputSettingsProblem(const TabletOutputSettings &settings);
