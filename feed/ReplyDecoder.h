#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QDate>
#include <QString>

// What one broker reply turned into.
struct DecodedReply
{
    enum class Kind { Banner, Empty, Position, Invalid };

    Kind kind = Kind::Empty;
    QByteArray banner;    // Banner: the reply trimmed of blanks
    QByteArray sentence;  // Position: "$GPRMC,..." without checksum or line ending
    QByteArray altitude;  // Position: the "alt" value trimmed of blanks
    QString reason;       // Invalid: why the reply cannot become a sentence
};

// Turns the text of one broker reply into an RMC sentence dated `date`.
// A reply that breaks the layout comes back as Kind::Invalid, never as a sentence.
DecodedReply DecodeReply(QByteArrayView reply, QDate date = QDate::currentDate());
