#pragma once

class NetworkOutput;

// The program's one network output, shared by the live feed and playback; the program
// sets it once at start. Null where there is none.
void SetProgramNetworkOutput(NetworkOutput *output);
NetworkOutput *ProgramNetworkOutput();
