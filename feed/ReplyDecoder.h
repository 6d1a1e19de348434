#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QDate>
#include <QDateTime>
#include <QString>

#include <chrono>
#include <limits>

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

// The computer's local date now. Asking the system costs about a microsecond, more than
// decoding a whole reply, because the time zone is looked up every time; the date only
// changes from one second to the next, so the answer is kept for the rest of its second.
inline QDate CurrentLocalDate()
{
    using namespace std::chrono;
    static qint64 askedIn = std::numeric_limits<qint64>::min();
    static QDate date;
    const qint64 second = duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
    if (second != askedIn) {
        date = QDateTime::fromSecsSinceEpoch(second).date();
        askedIn = second;
    }
    return date;
}

// Turns the text of one broker reply into an RMC sentence dated `date`.
// A reply that breaks the layout comes back as Kind::Invalid, never as a sentence.
DecodedReply DecodeReply(QByteArrayView reply, QDate date = CurrentLocalDate());
