#pragma once

#include "feed/Position.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QtGlobal>

#include <optional>

// GDL 90 messages for tablet flight apps, each as its message ID and payload; Gdl90Frame
// makes one into the bytes that go on the wire. Values round to the nearest step of their
// field and clamp to its ends.

// The 16-bit CRC of a message (ID and payload): polynomial 0x1021, start 0, table driven.
quint16 Gdl90Crc(QByteArrayView message);

// 0x7E, the message, its CRC low byte first, 0x7E; every 0x7E or 0x7D between the flags is
// sent as 0x7D and the byte XOR 0x20.
QByteArray Gdl90Frame(QByteArrayView message);

// Heartbeat (ID 0): UAT initialized, UTC OK, "GPS position valid" when asked for, and the
// seconds since midnight UTC (0 to 86399). No received messages are counted.
QByteArray Gdl90Heartbeat(bool positionValid, int secondsSinceMidnight);

// The Ownship Report's fixed fields.
namespace Gdl90Ownship {
// ADS-B with a self-assigned address: the program has no ICAO address of its own.
inline constexpr quint8 kAddressType = 1;
inline constexpr quint32 kParticipantAddress = 0xF0A7B1;
// Faster than this over the ground is airborne.
inline constexpr double kAirborneKnots = 40;
inline constexpr quint8 kEmitterLightAircraft = 1;
inline constexpr quint8 kIntegrity = 11; // NIC and NACp alike
inline constexpr QByteArrayView kDefaultCallSign = "TAVRIN";
} // namespace Gdl90Ownship

// Ownship Report (ID 10) for `position`: the climb in feet per minute when known, and the
// call sign (upper-cased, letters and digits only, at most 8, padded with spaces).
QByteArray Gdl90OwnshipReport(const Position &position, std::optional<double> climbFeetPerMinute,
                              QByteArrayView callSign);

// Ownship Geometric Altitude (ID 11): feet above the WGS-84 ellipsoid, in 5-ft steps; no
// vertical figure of merit.
QByteArray Gdl90GeometricAltitude(double ellipsoidFeet);
// The height above the ellipsoid of a position: its altitude above mean sea level and the
// geoid's separation there. Nothing when either is unknown.
std::optional<double> EllipsoidFeet(const Position &position);

// ForeFlight's ID message (ID 0x65, sub-ID 0): version 1, no serial number, the program's
// names, geometric altitude over the WGS-84 ellipsoid.
QByteArray Gdl90ForeFlightId();
