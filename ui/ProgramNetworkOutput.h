#pragma once

class NetworkOutput;

// The program's one network output, shared by the live feed and playback; the program
// sets it once at start. Null where there is none.
void SetProgramNetworkOutput(NetworkOutput *output);
NetworkOutput *ProgramNetworkOutput();

// Which of the network output's settings this run's command line set in place of
// "tavrin.ini". The Network Output dialog names them, and a setting the user changes
// there is the file's again.
struct CommandLineNetworkSettings
{
    bool tcp = false; // the TCP server and its port
    bool udp = false; // UDP, its host and port
    bool gga = false;
    bool serialStandard = false;

    bool any() const { return tcp || udp || gga || serialStandard; }
    bool operator==(const CommandLineNetworkSettings &) const = default;
};
void SetCommandLineNetworkSettings(const CommandLineNetworkSettings &fields);
CommandLineNetworkSettings CommandLineNetworkSettingsInEffect();
