#pragma once

#include <QByteArrayView>

// Somewhere besides the serial line that every position goes to: the network today, other
// formats for other receivers later. One is registered with a PositionSender.
class PositionOutput
{
public:
    virtual ~PositionOutput() = default;

    // One position as the feed or a playback has it: the bare "$GPRMC,..." sentence (no
    // checksum, no line end) and the altitude text in feet that came with it.
    virtual void sendPosition(QByteArrayView rmcSentence, QByteArrayView altitude) = 0;
};
