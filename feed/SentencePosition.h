#pragma once

#include "feed/Position.h"

#include <QByteArrayView>

#include <optional>

// A position read back from a position sentence as a playback sends it ("$GPRMC,...",
// without checksum) and the altitude text in feet that came with it, for the outputs that
// are built from a position value. The time is the sentence's as written, the angles keep
// the decimals of a minute they were written with (up to four); the geoid separation is
// left unknown. Nothing unless the sentence carries a valid fix (status A)
// with its time, date and a readable latitude and longitude.
std::optional<Position> PositionFromSentence(QByteArrayView rmcSentence,
                                             QByteArrayView altitudeText);
