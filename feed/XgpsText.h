#pragma once

#include "feed/Position.h"

#include <QByteArray>
#include <QByteArrayView>

// The XGPS datagram tablet apps take from a flight simulator:
// "XGPS<name>,<longitude>,<latitude>,<altitude>,<track>,<ground speed>" without a line end.
// Degrees to six decimals (west and south negative), metres above mean sea level and metres
// per second to one decimal, the track in degrees true to one decimal (0.0 where it rounds
// to 360.0). An unknown altitude or speed leaves its field empty rather than made up.
QByteArray XgpsDatagram(const Position &position, QByteArrayView name);

// The name stands first in a comma-separated datagram: printable ASCII without a comma.
bool IsXgpsName(QByteArrayView name);

inline constexpr double kMetresPerSecondPerKnot = 1852.0 / 3600.0;
