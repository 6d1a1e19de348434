#include "ui/ProgramNetworkOutput.h"

#include "feed/NetworkOutput.h"

#include <QPointer>

namespace {

QPointer<NetworkOutput> g_network;

} // namespace

void SetProgramNetworkOutput(NetworkOutput *output)
{
    g_network = output;
}

NetworkOutput *ProgramNetworkOutput()
{
    return g_network;
}
