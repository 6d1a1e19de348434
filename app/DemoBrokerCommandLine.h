#pragma once

#include "app/CommandLineReading.h"
#include "app/DemoBrokerServer.h"
#include "demo/DemoBrokerFlight.h"

#include <QHostAddress>
#include <QStringList>

// What tavrin-demo-broker is asked to serve, and where.
struct DemoBrokerSettings
{
    static constexpr quint16 kDefaultPort = 1863;

    QHostAddress address = QHostAddress(QHostAddress::LocalHost);
    quint16 port = kDefaultPort;
    DemoBrokerFlight::State start;
    bool startsNow = true; // no --start-time: the flight starts at the current UTC time
    DemoBrokerOptions options;
};

CommandLineReading<DemoBrokerSettings> ReadDemoBrokerCommandLine(const QStringList &arguments);
