#pragma once

#include "feed/Position.h"
#include "feed/PositionSentence.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QDate>
#include <QString>

#include <optional>

// The words that shape the broker's replies: a text holding the banner word is a banner;
// a reply runs from its first name to its last.
inline constexpr QByteArrayView kBannerWord = "Broker";
inline constexpr QByteArrayView kFirstName = "hrs";
inline constexpr QByteArrayView kLastName = "gea";

// What one broker reply turned into.
struct DecodedReply
{
    enum class Kind { Banner, Empty, Position, Invalid };

    Kind kind = Kind::Empty;
    QByteArray banner;   // Banner: the reply trimmed of blanks
    QByteArray sentence; // Position: "$GPRMC,..." without checksum or line ending
    QByteArray altitude; // Position: the "alt" value trimmed of blanks
    // Position: the reply's own numbers, when they make a place on the globe. Its time is
    // the simulator's hour and minute alone, and it has no date: the feed's clock adds them.
    std::optional<Position> position;
    QString reason; // Invalid: why the reply cannot become a sentence
};

// Turns the text of one broker reply into an RMC sentence dated `date`.
// A reply that breaks the layout comes back as Kind::Invalid, never as a sentence.
DecodedReply DecodeReply(QByteArrayView reply, QDate date = QDate::currentDate());

// A carriage return or a line feed: either one ends a line of the broker's or of a file.
constexpr bool IsLineEnd(char c)
{
    return c == '\r' || c == '\n';
}
