#pragma once

#include <QString>

// The program-wide variables shared by the windows. Everything runs on the
// user-interface thread, so they need no locking.
namespace Module1 {

inline QString BrokerHost;
inline qint16 BrokerPort = 0;
inline qint16 CommPortNumber = 1; // serial port 1 to 4
inline QString LogFileName;       // empty while no log is being recorded
inline int LogFileNo = 0;         // file number of the open log
inline qint16 PlaybackSpeed = 1;  // records moved on per playback step

// Back to the values of a fresh start; tests use it between cases.
void Reset();

} // namespace Module1
