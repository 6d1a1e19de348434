#pragma once

#include "feed/NetworkOutputSettings.h"

#include <QStringList>

#include <optional>

// What the command line asks for this run; nothing of it is saved.
struct CommandLine
{
    std::optional<int> tcpPort; // 0 turns the TCP server off
    std::optional<QString> udpHost;
    int udpPort = 0;
    bool noGga = false;
    bool serialStandard = false;

    // The settings from "tavrin.ini" with this run's changes.
    NetworkOutputSettings appliedTo(NetworkOutputSettings settings) const;
};

// Reads the options. --help and --version are answered here, and a bad option is named
// on standard error; both end the program. Needs a QCoreApplication, not a display.
CommandLine ParseCommandLine(const QStringList &arguments);
