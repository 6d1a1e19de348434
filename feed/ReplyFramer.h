#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

// Cuts the broker's byte stream into units, each decoded by itself. The rule depends only
// on the bytes and the polls, never on how TCP cut the bytes into deliveries:
// - a line end (CR or LF) closes a unit, and so does the next poll: a reply answers one
//   poll, so nothing after the poll belongs to a reply that began before it;
// - a reply is whole at its last name, "gea" after its "hrs": it is passed on at once, and
//   the rest of its line, up to a line end, the next "hrs" or the next poll, is the rest of
//   its last value and not read;
// - an "hrs" after a unit's own "hrs" or "gea" begins a new unit: replies joined without a
//   line end are two units, and a reply cut short never lends its fields to the next;
// - a unit holding the banner word before its "gea" is a banner: it waits for its close,
//   so a banner is one banner however it is cut;
// - a unit of more than kMaxPending bytes is dropped, with a notice, up to its line end
//   or the next poll.
class ReplyFramer
{
public:
    struct Output
    {
        QList<QByteArray> replies; // each to be decoded by itself
        QList<QString> notices;    // data that had to be thrown away, for the user
    };

    // More than this without a whole unit in it is not a broker talking; it is dropped.
    static constexpr qsizetype kMaxPending = 64 * 1024;

    Output feed(QByteArrayView delivery);
    // A poll went out: the unit in hand is closed and passed on as it is.
    Output pollSent();
    qsizetype pendingSize() const { return m_pending.size(); }
    void clear();

private:
    // What is being read: a unit, the rest of a passed reply's line, or the rest of a line
    // too long to be a unit.
    enum class Reading { Unit, ReplyTail, Overlong };

    bool readUnit(Output &out);
    bool skip(bool stopAtReply);
    void closeUnit(qsizetype length, Output &out);
    void drop(Output &out);

    QByteArray m_pending;
    Reading m_reading = Reading::Unit;
    // How far the unit in m_pending has been searched, and what was found in it so far.
    qsizetype m_searched = 0;
    bool m_hasFirstName = false;
    bool m_hasLastName = false;
};
