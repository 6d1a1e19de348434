#include "feed/ReplyFramer.h"

#include "feed/ReplyDecoder.h"

#include <algorithm>

namespace {

qsizetype lineEndIn(QByteArrayView bytes)
{
    const auto end = std::find_if(bytes.begin(), bytes.end(), IsLineEnd);
    return end == bytes.end() ? -1 : end - bytes.begin();
}

bool isBlank(QByteArrayView bytes)
{
    return std::all_of(bytes.begin(), bytes.end(), [](char c) { return c == ' '; });
}

QString discarded(qsizetype bytes)
{
    return QStringLiteral("Discarded %1 bytes of broker data without a reply in it").arg(bytes);
}

} // namespace

ReplyFramer::Output ReplyFramer::feed(QByteArrayView delivery)
{
    Output out;
    m_pending.append(delivery);
    while (!m_pending.isEmpty()) {
        if (m_skippingTail && !skipTail())
            break;

        const qsizetype lineEnd = lineEndIn(m_pending);
        if (lineEnd >= 0) {
            const QByteArray line = m_pending.left(lineEnd);
            m_pending.remove(0, lineEnd + 1);
            if (!isBlank(line))
                pass(line, out);
            continue;
        }

        // An unterminated remainder: passed on once it is whole, and then the rest of
        // its line is dropped. One too long to be a reply is dropped with its line.
        const qsizetype first = m_pending.indexOf(kFirstName);
        const qsizetype last = first < 0 ? -1 : m_pending.indexOf(kLastName, first + 3);
        const qsizetype next = last < 0 ? -1 : m_pending.indexOf(kFirstName, last + 3);
        if (m_pending.contains(kBannerWord) || (last >= 0 && next < 0)) {
            pass(std::exchange(m_pending, {}), out);
            m_skippingTail = true;
        } else if (next >= 0) {
            // Replies joined without a line end: the next one starts at its first name.
            pass(m_pending.left(next), out);
            m_pending.remove(0, next);
        } else if (m_pending.size() > kMaxPending) {
            pass(std::exchange(m_pending, {}), out);
            m_skippingTail = true;
        } else {
            break; // a fragment: the rest is on its way
        }
    }
    return out;
}

// Drops the rest of a reply's line. False when all of it is gone and more may follow.
bool ReplyFramer::skipTail()
{
    const qsizetype lineEnd = lineEndIn(m_pending);
    const qsizetype next = m_pending.indexOf(kFirstName);
    if (lineEnd < 0 && next < 0) {
        // Keep only what could be the front of a split first name.
        qsizetype keep = kFirstName.size() - 1;
        while (keep > 0 && !m_pending.endsWith(kFirstName.first(keep)))
            --keep;
        m_pending = m_pending.right(keep);
        return false;
    }
    if (next >= 0 && (lineEnd < 0 || next < lineEnd))
        m_pending.remove(0, next);
    else
        m_pending.remove(0, lineEnd + 1);
    m_skippingTail = false;
    return true;
}

void ReplyFramer::pass(QByteArray unit, Output &out)
{
    if (unit.size() > kMaxPending)
        out.notices.append(discarded(unit.size()));
    else
        out.replies.append(std::move(unit));
}

void ReplyFramer::pollSent()
{
    if (m_skippingTail)
        clear();
}

void ReplyFramer::clear()
{
    m_pending.clear();
    m_skippingTail = false;
}
