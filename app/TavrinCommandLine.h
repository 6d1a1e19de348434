#pragma once

#include "app/CommandLineReading.h"
#include "settings/TavrinIni.h"

#include <QStringList>

#include <optional>

// What tavrin's command line asks for this run; nothing of it is saved.
struct TavrinOptions
{
    std::optional<int> tcpPort; // 0 turns the TCP server off
    std::optional<QString> udpHost;
    int udpPort = 0;
    bool noGga = false;
    bool serialStandard = false;
    std::optional<QString> xgpsHost; // --xgps: XGPS on, to this host and xgpsPort
    int xgpsPort = 0;
    std::optional<QString> gdl90Host; // --gdl90: GDL 90 on, to this host and gdl90Port
    int gdl90Port = 0;
    bool gdl90Auto = false; // --gdl90 auto: GDL 90 on, to the ForeFlight apps found

    bool reconnect = false; // on for this run, whatever "tavrin.ini" says
    bool connect = false;   // press "Connect to Broker" once the setup window is up
    bool headless = false;  // no window: the feed alone, status on standard error
    // In place of "setup.cfg" for this run (with --connect or --headless only).
    std::optional<QString> brokerHost;
    std::optional<qint16> brokerPort;
    std::optional<qint16> serialPort;
    std::optional<QString> log; // --headless: record to this file (or FILE-2, FILE-3...)

    bool operator==(const TavrinOptions &) const = default;

    // The settings from "tavrin.ini" with this run's changes.
    NetworkOutputSettings appliedTo(NetworkOutputSettings settings) const;
    TabletOutputSettings appliedTo(TabletOutputSettings settings) const;
};

CommandLineReading<TavrinOptions> ReadTavrinCommandLine(const QStringList &arguments);

// The network output this run starts with: the file's settings with the options applied.
// The file is read, never written.
NetworkOutputSettings NetworkOutputForThisRun(const TavrinOptions &options,
                                              const QString &path = kTavrinIniFileName);

// The tablet apps' output this run starts with, in the same way.
TabletOutputSettings TabletOutputForThisRun(const TavrinOptions &options,
                                            const QString &path = kTavrinIniFileName);
