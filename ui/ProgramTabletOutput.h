#pragma once

class TabletOutput;

// The program's one output for tablet apps, shared by the live feed and playback; the
// program sets it once at start. Null where there is none.
void SetProgramTabletOutput(TabletOutput *output);
TabletOutput *ProgramTabletOutput();
