#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

// Cuts the broker's byte stream into whole replies. TCP may split one reply over
// several deliveries or join several in one; the reply itself has no terminator,
// so a delivery that already holds a whole reply is passed on at once.
class ReplyFramer
{
public:
    struct Output
    {
        QList<QByteArray> replies;  // each to be decoded by itself
        QList<QString> notices;     // data that had to be thrown away, for the user
    };

    static constexpr qsizetype kMaxPending = 64 * 1024;

    Output feed(QByteArrayView delivery);
    qsizetype pendingSize() const { return m_pending.size(); }
    void clear();

private:
    QByteArray m_pending;
    bool m_skippingTail = false;
    qsizetype m_scanned = 0;  // bytes of m_pending already searched, so drips are not rescanned
    qsizetype m_hrsAt = -1;   // where "hrs" starts in m_pending, once seen
};
