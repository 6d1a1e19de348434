#pragma once

#include "feed/Position.h"

#include <QByteArrayView>

// Somewhere besides the serial line that every position goes to: the network today, other
// formats for other receivers later. One is registered with a PositionSender.
class PositionOutput
{
public:
    virtual ~PositionOutput() = default;

    // One position as a playback has it: the bare "$GPRMC,..." sentence (no checksum, no
    // line end) and the altitude text in feet that came with it.
    virtual void sendPosition(QByteArrayView rmcSentence, QByteArrayView altitude) = 0;
    // One position of the live feed at full precision, with its time in seconds and its
    // UTC date: what the standard lines are made of.
    virtual void sendPrecisePosition(const Position &position) = 0;
    // Whether positions go anywhere from here: a playback whose serial port fails plays on
    // while one output is on.
    virtual bool isOn() const = 0;
};
