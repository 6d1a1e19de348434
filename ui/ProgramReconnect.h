#pragma once

// Whether this run reconnects to the broker: what "tavrin.ini" says, unless the command
// line or the "&Broker" menu has set it for the run since.
bool ReconnectToBroker();
void SetReconnectToBroker(bool on);
// Back to what "tavrin.ini" says; tests use it between cases.
void ForgetReconnectForThisRun();
