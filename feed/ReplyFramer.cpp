#include "feed/ReplyFramer.h"

#include "feed/ReplyDecoder.h"

#include <algorithm>

namespace {

bool isBlank(QByteArrayView bytes)
{
    return std::all_of(bytes.begin(), bytes.end(), [](char c) { return c == ' '; });
}

QString discarded(qsizetype bytes)
{
    return QStringLiteral("Discarded %1 bytes of broker data without a reply in it").arg(bytes);
}

// The first line end or name at or after `from`, and which it is.
enum class Mark { None, LineEnd, FirstName, LastName };

struct Found
{
    Mark mark = Mark::None;
    qsizetype at = -1;
    qsizetype end() const { return at + (mark == Mark::LineEnd ? 1 : 3); }
};

Found nextMark(QByteArrayView bytes, qsizetype from)
{
    for (qsizetype i = from; i < bytes.size(); ++i) {
        if (IsLineEnd(bytes[i]))
            return {Mark::LineEnd, i};
        const QByteArrayView rest = bytes.sliced(i);
        if (rest.startsWith(kFirstName))
            return {Mark::FirstName, i};
        if (rest.startsWith(kLastName))
            return {Mark::LastName, i};
    }
    return {};
}

} // namespace

ReplyFramer::Output ReplyFramer::feed(QByteArrayView delivery)
{
    Output out;
    m_pending.append(delivery);
    for (;;) {
        bool more = false;
        switch (m_reading) {
        case Reading::Unit:
            more = readUnit(out);
            break;
        case Reading::ReplyTail:
            more = skip(true);
            break;
        case Reading::Overlong:
            more = skip(false);
            break;
        }
        if (!more)
            break;
    }
    return out;
}

// Reads the unit at the front of m_pending up to its close. False when more bytes are
// needed to tell where it ends.
bool ReplyFramer::readUnit(Output &out)
{
    for (;;) {
        const Found found = nextMark(m_pending, m_searched);
        if (found.mark == Mark::None) {
            // Names are three letters: one that begins in the last two bytes is not in yet.
            m_searched = std::max(m_searched, m_pending.size() - 2);
            if (m_pending.size() > kMaxPending) {
                drop(out);
                return true;
            }
            return false;
        }
        // A mark that ends past the bound would come after the drop in a finer cut, so it
        // is dropped here too.
        if (found.end() > kMaxPending) {
            drop(out);
            return true;
        }
        switch (found.mark) {
        case Mark::None:
            break;
        case Mark::LineEnd:
            closeUnit(found.at, out);
            m_pending.remove(0, 1); // the line end
            return true;
        case Mark::FirstName:
            if (m_hasFirstName || m_hasLastName) {
                closeUnit(found.at, out); // the next reply begins here
                return true;
            }
            m_hasFirstName = true;
            m_searched = found.end();
            break;
        case Mark::LastName:
            m_searched = found.end();
            if (m_hasFirstName && !m_hasLastName &&
                !QByteArrayView(m_pending).first(found.end()).contains(kBannerWord)) {
                // The reply is whole; the rest of its line is not read.
                closeUnit(found.end(), out);
                m_reading = Reading::ReplyTail;
                return true;
            }
            m_hasLastName = true;
            break;
        }
    }
}

// Drops the rest of a line; a reply's tail also ends where the next reply begins. False
// when all of it is gone and more may follow.
bool ReplyFramer::skip(bool stopAtReply)
{
    const qsizetype lineEnd =
        std::find_if(m_pending.cbegin(), m_pending.cend(), IsLineEnd) - m_pending.cbegin();
    const qsizetype next = stopAtReply ? m_pending.indexOf(kFirstName) : -1;
    if (next >= 0 && next < lineEnd) {
        m_pending.remove(0, next);
    } else if (lineEnd < m_pending.size()) {
        m_pending.remove(0, lineEnd + 1);
    } else {
        // Keep only what could be the front of a split first name.
        qsizetype keep = stopAtReply ? kFirstName.size() - 1 : 0;
        while (keep > 0 && !m_pending.endsWith(kFirstName.first(keep)))
            --keep;
        m_pending = m_pending.right(keep);
        return false;
    }
    m_reading = Reading::Unit;
    return true;
}

// Passes on the first `length` bytes of m_pending as one unit and starts the next.
void ReplyFramer::closeUnit(qsizetype length, Output &out)
{
    const QByteArray unit = m_pending.left(length);
    m_pending.remove(0, length);
    m_searched = 0;
    m_hasFirstName = false;
    m_hasLastName = false;
    if (!isBlank(unit))
        out.replies.append(unit);
}

// The unit is too long to be one: it goes, and the rest of its line with it.
void ReplyFramer::drop(Output &out)
{
    const qsizetype lineEnd =
        std::find_if(m_pending.cbegin(), m_pending.cend(), IsLineEnd) - m_pending.cbegin();
    out.notices.append(discarded(lineEnd));
    m_pending.remove(0, lineEnd);
    m_searched = 0;
    m_hasFirstName = false;
    m_hasLastName = false;
    m_reading = Reading::Overlong;
}

ReplyFramer::Output ReplyFramer::pollSent()
{
    Output out;
    if (m_reading == Reading::Unit)
        closeUnit(m_pending.size(), out);
    clear();
    return out;
}

void ReplyFramer::clear()
{
    m_pending.clear();
    m_reading = Reading::Unit;
    m_searched = 0;
    m_hasFirstName = false;
    m_hasLastName = false;
}
