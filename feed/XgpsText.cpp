/*
 * Builds the XGPS text from a Position, converting feet and knots to metres and metres per second,
 * and checks a name that may stand first in it.
 */
#include "feed/XgpsText.h"

#include "feed/PositionSentence.h"

namespace {

// A number with `decimals` places in the C locale; a negative that rounds to zero is zero.
QByteArray fixed(double value, int decimals)
{
    QByteArray text = QByteArray::number(value, 'f', decimals);
    // This holds when every character but the sign and the point is a zero; e.g. -0.04 at one
    // place gives "-0.0" and loses its sign, while -0.06 gives "-0.1" and keeps it.
    if (text.startsWith('-') && text.count('0') == text.size() - 2)
        text.remove(0, 1);
    return text;
}

} // namespace

bool IsXgpsName(QByteArrayView name)
{
    if (name.isEmpty())
        return false;
    for (const char c : name) {
        if (c < 0x20 || c > 0x7E || c == ',')
            return false;
    }
    return true;
}

QByteArray XgpsDatagram(const Position &position, QByteArrayView name)
{
    QByteArray track = fixed(position.trackDegrees, 1);
    // A track just under 360, e.g. 359.96, rounds up to "360.0" and is written as north.
    if (track == "360.0")
        track = "0.0";
    QByteArray text = "XGPS";
    text += name;
    text += ',' + fixed(position.longitudeDegrees(), 6);
    text += ',' + fixed(position.latitudeDegrees(), 6);
    text += ',';
    if (position.altitudeFeet)
        text += fixed(*position.altitudeFeet * kMetresPerFoot, 1);
    text += ',' + track + ',';
    if (position.speedKnots)
        text += fixed(*position.speedKnots * kMetresPerSecondPerKnot, 1);
    return text;
}
