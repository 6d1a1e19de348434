/*
 * Builds GDL 90 messages from a position and frames them for the wire. Each builder returns the
 * message ID byte followed by its payload. Field helpers scale values into their bit widths, round
 * to nearest and clamp, keeping 0xFFF for an unknown altitude or speed and 0x800 for an unknown
 * climb. No builder frames its own output, so every message must go through Gdl90Frame, which
 * appends the CRC and escapes the bytes between flags.
 */
#include "feed/Gdl90.h"

#include "feed/PositionSentence.h"

#include <array>
#include <cmath>

namespace {

constexpr char kFlag = 0x7E;
constexpr char kEscape = 0x7D;

// Entry i is the register after the byte i, placed in the high byte, is shifted through eight
// steps of polynomial 0x1021; the table is built at compile time.
constexpr std::array<quint16, 256> crcTable()
{
    std::array<quint16, 256> table{};
    for (int i = 0; i < 256; ++i) {
        quint16 crc = quint16(i << 8);
        for (int bit = 0; bit < 8; ++bit)
            crc = quint16((crc << 1) ^ ((crc & 0x8000) ? 0x1021 : 0));
        table[i] = crc;
    }
    return table;
}

constexpr std::array<quint16, 256> kCrcTable = crcTable();

// Nearest whole number, halves away from zero.
qint64 nearest(double value)
{
    // llround takes halves away from zero: 2.5 gives 3 and -2.5 gives -3.
    return qint64(std::llround(value));
}

void append24(QByteArray &bytes, quint32 value)
{
    bytes.append(char((value >> 16) & 0xFF));
    bytes.append(char((value >> 8) & 0xFF));
    bytes.append(char(value & 0xFF));
}

// An angle in the broker's units as a 24-bit fraction of 180 degrees: 2^23 steps to 180.
// +180 degrees has no code of its own and is sent as -180, its other name.
quint32 angleField(qint64 units)
{
    constexpr qint64 kHalfCircle = 180 * Position::kUnitsPerDegree;
    constexpr qint64 kSteps = qint64(1) << 23;
    const qint64 scaled = units * kSteps;
    const qint64 magnitude = scaled < 0 ? -scaled : scaled;
    // Adding half the divisor to the magnitude rounds halves away from zero for both signs. For
    // example, 90 degrees gives 2^22 (0x400000) and -90 gives 0xC00000 after the mask. 180 degrees
    // gives 2^23, which the next step turns into -2^23 (0x800000).
    qint64 steps = (magnitude + kHalfCircle / 2) / kHalfCircle;
    if (scaled < 0)
        steps = -steps;
    if (steps >= kSteps)
        steps -= 2 * kSteps;
    return quint32(steps) & 0xFFFFFF;
}

quint16 altitudeField(const std::optional<double> &feet)
{
    if (!feet)
        return 0xFFF;
    // The scale is offset by 1000 ft in 25-ft steps: 0 ft gives 40 and 5000 ft gives 240. Anything
    // below -1000 ft clamps to 0. The top clamps at 0xFFE so that 0xFFF stays free for unknown.
    return quint16(std::clamp<qint64>(nearest((*feet + 1000) / 25), 0, 0xFFE));
}

quint16 speedField(const std::optional<double> &knots)
{
    if (!knots)
        return 0xFFF;
    return quint16(std::clamp<qint64>(nearest(*knots), 0, 0xFFE));
}

// Units of 64 ft/min, 12-bit two's complement.
quint16 climbField(const std::optional<double> &feetPerMinute)
{
    constexpr double kLimit = 32576;
    if (!feetPerMinute)
        return 0x800;
    // Beyond ±32576 ft/min the field is +510 (0x1FE) or -510 (0xE02). Within that range, -640
    // ft/min gives -10, which is stored as 0xFF6.
    if (*feetPerMinute > kLimit)
        return 0x1FE;
    if (*feetPerMinute < -kLimit)
        return 0xE02;
    return quint16(nearest(*feetPerMinute / 64)) & 0xFFF;
}

quint8 trackField(double degrees)
{
    // 90 degrees gives 64. 360 degrees gives 256, which the mask wraps to 0.
    return quint8(nearest(degrees * 256 / 360) & 0xFF);
}

QByteArray callSignField(QByteArrayView callSign)
{
    QByteArray field;
    // Lowercase letters are raised and any other character is skipped, so "n-12ab" becomes "N12AB"
    // followed by three spaces.
    for (char c : callSign) {
        if (c >= 'a' && c <= 'z')
            c = char(c - 'a' + 'A');
        if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
            field.append(c);
        if (field.size() == 8)
            break;
    }
    return field.leftJustified(8, ' ');
}

} // namespace

quint16 Gdl90Crc(QByteArrayView message)
{
    quint16 crc = 0;
    for (const char c : message)
        crc = quint16(kCrcTable[crc >> 8] ^ quint16(crc << 8) ^ quint8(c));
    return crc;
}

QByteArray Gdl90Frame(QByteArrayView message)
{
    const quint16 crc = Gdl90Crc(message);
    // The CRC covers the unescaped message. Its two bytes are escaped like any other byte if they
    // equal the flag or the escape byte.
    QByteArray inner = message.toByteArray();
    inner.append(char(crc & 0xFF));
    inner.append(char(crc >> 8));

    QByteArray frame;
    // The worst case is every byte escaped, plus the two flags.
    frame.reserve(inner.size() * 2 + 2);
    frame.append(kFlag);
    for (const char c : inner) {
        if (c == kFlag || c == kEscape) {
            frame.append(kEscape);
            frame.append(char(c ^ 0x20));
        } else {
            frame.append(c);
        }
    }
    frame.append(kFlag);
    return frame;
}

QByteArray Gdl90Heartbeat(bool positionValid, int secondsSinceMidnight)
{
    const quint32 stamp = quint32(std::clamp(secondsSinceMidnight, 0, 86399));
    QByteArray message(7, '\0');
    message[0] = 0x00;
    message[1] = char(0x01 | (positionValid ? 0x80 : 0));
    // The stamp has 17 bits. Bit 16 goes into the top bit of this byte, and the low 16 bits go low
    // byte first into bytes 3 and 4. For example, 86399 (0x1517F) gives 0x81, 0x7F, 0x51. Bytes 5
    // and 6 stay zero.
    message[2] = char(((stamp >> 16) & 1) << 7 | 0x01);
    message[3] = char(stamp & 0xFF);
    message[4] = char((stamp >> 8) & 0xFF);
    return message;
}

QByteArray Gdl90OwnshipReport(const Position &position, std::optional<double> climbFeetPerMinute,
                              QByteArrayView callSign)
{
    using namespace Gdl90Ownship;
    QByteArray message;
    message.reserve(28);
    message.append(char(0x0A));
    message.append(char(kAddressType));
    append24(message, kParticipantAddress);
    append24(message, angleField(position.latitude));
    append24(message, angleField(position.longitude));

    // A position with an unknown speed counts as on the ground.
    const bool airborne = position.speedKnots && *position.speedKnots > kAirborneKnots;
    constexpr quint8 kTrueTrack = 1;
    const quint16 altitude = altitudeField(position.altitudeFeet);
    // The 12-bit altitude is split into its high 8 bits and a low nibble, which shares the next
    // byte with the airborne and track flags.
    message.append(char(altitude >> 4));
    message.append(char(((altitude & 0xF) << 4) | (airborne ? 0x8 : 0) | kTrueTrack));
    message.append(char(kIntegrity << 4 | kIntegrity));

    const quint16 speed = speedField(position.speedKnots);
    const quint16 climb = climbField(climbFeetPerMinute);
    // Speed and climb, 12 bits each, fill these three bytes back to back.
    message.append(char(speed >> 4));
    message.append(char(((speed & 0xF) << 4) | (climb >> 8)));
    message.append(char(climb & 0xFF));
    message.append(char(trackField(position.trackDegrees)));
    message.append(char(kEmitterLightAircraft));
    message.append(callSignField(callSign));
    message.append(char(0)); // no emergency
    return message;
}

QByteArray Gdl90GeometricAltitude(double ellipsoidFeet)
{
    // The value is a signed 16-bit count sent high byte first: -100 ft gives -20, which goes out
    // as 0xFF, 0xEC.
    const auto steps = quint16(std::clamp<qint64>(nearest(ellipsoidFeet / 5), -32768, 32767));
    QByteArray message;
    message.append(char(0x0B));
    message.append(char(steps >> 8));
    message.append(char(steps & 0xFF));
    message.append(char(0x7F)); // no warning; figure of merit not available
    message.append(char(0xFF));
    return message;
}

std::optional<double> EllipsoidFeet(const Position &position)
{
    if (!position.altitudeFeet || !position.geoidSeparationMetres)
        return std::nullopt;
    // The separation is converted from metres to feet before it is added.
    return *position.altitudeFeet + *position.geoidSeparationMetres / kMetresPerFoot;
}

QByteArray Gdl90ForeFlightId()
{
    QByteArray message;
    message.append(char(0x65));
    message.append(char(0x00)); // sub-ID
    message.append(char(1));    // version
    message.append(QByteArray(8, char(0xFF)));
    message.append(QByteArray("Tavrin").leftJustified(8, '\0'));
    message.append(QByteArray("Tavrin FlightSim").leftJustified(16, '\0'));
    message.append(QByteArray(4, '\0')); // geometric altitude over the WGS-84 ellipsoid
    return message;
}
