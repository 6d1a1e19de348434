/*
 * Process-wide storage for the shared network output and the command-line flags; the QPointer
 * reads null once that output is destroyed.
 */
#include "ui/ProgramNetworkOutput.h"

#include "feed/NetworkOutput.h"

#include <QPointer>

namespace {

QPointer<NetworkOutput> g_network;
CommandLineNetworkSettings g_commandLine;

} // namespace

void SetProgramNetworkOutput(NetworkOutput *output)
{
    g_network = output;
}

NetworkOutput *ProgramNetworkOutput()
{
    return g_network;
}

void SetCommandLineNetworkSettings(const CommandLineNetworkSettings &fields)
{
    g_commandLine = fields;
}

CommandLineNetworkSettings CommandLineNetworkSettingsInEffect()
{
    return g_commandLine;
}
