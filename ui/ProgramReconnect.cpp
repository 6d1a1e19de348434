#include "ui/ProgramReconnect.h"

#include "settings/TavrinIni.h"

#include <optional>

namespace {

std::optional<bool> g_reconnect;

} // namespace

bool ReconnectToBroker()
{
    // With no override for this run, every call loads the broker settings from "tavrin.ini" again.
    return g_reconnect.value_or(LoadBrokerSettings().reconnect);
}

void SetReconnectToBroker(bool on)
{
    g_reconnect = on;
}

void ForgetReconnectForThisRun()
{
    g_reconnect.reset();
}
