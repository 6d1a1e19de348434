/*
 * Puts every program-wide variable in Module1 back to its starting value.
 */
#include "state/Module1.h"

namespace Module1 {

void Reset()
{
    BrokerHost.clear();
    BrokerPort = 0;
    CommPortNumber = 1;
    LogFileName.clear();
    LogFileNo = 0;
    PlaybackSpeed = 1;
}

} // namespace Module1
