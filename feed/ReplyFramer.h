#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

// Cuts the broker's byte stream into whole replies. TCP may split one reply over several
// deliveries or join several in one. A line end closes a reply; a reply without one is
// passed on as soon as it is whole (it holds the banner word, or the first name and then
// the last), and what follows it up to the line end is the rest of its last value.
// Replies answer polls: once the next poll has gone out, what arrives belongs to the
// next reply, never to the rest of the previous one.
class ReplyFramer
{
public:
    struct Output
    {
        QList<QByteArray> replies; // each to be decoded by itself
        QList<QString> notices;    // data that had to be thrown away, for the user
    };

    // More than this without a whole reply in it is not a broker talking; it is dropped.
    static constexpr qsizetype kMaxPending = 64 * 1024;

    Output feed(QByteArrayView delivery);
    // A poll went out: the rest of an unterminated reply is no longer awaited.
    void pollSent();
    qsizetype pendingSize() const { return m_pending.size(); }
    void clear();

private:
    bool skipTail();
    void pass(QByteArray unit, Output &out);

    QByteArray m_pending;
    // Dropping the rest of a passed reply's line, up to its line end or the next reply.
    bool m_skippingTail = false;
};
