#include "feed/ReplyFramer.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <string_view>

namespace {

using std::string_view;

constexpr string_view kBanner = "Broker";
constexpr string_view kFirstName = "hrs";
constexpr string_view kLastName = "gea";

// Index of `what` in buf[from, to), or -1.
qsizetype find(const char *buf, qsizetype from, qsizetype to, string_view what)
{
    if (from >= to)
        return -1;
    const string_view text(buf + from, size_t(to - from));
    const size_t at = text.find(what);
    return at == string_view::npos ? -1 : from + qsizetype(at);
}

bool isLineEnd(char c)
{
    return c == '\r' || c == '\n';
}

// Finds line ends in one buffer. Remembers the next LF, so that many lines ended by a
// lone CR do not make it search the same stretch for an LF again and again.
class LineEndFinder
{
public:
    LineEndFinder(const char *buf, qsizetype size)
        : m_buf(buf)
        , m_size(size)
    {}

    // Index of the first CR or LF at or after `from`, or -1.
    qsizetype next(qsizetype from)
    {
        if (from >= m_size)
            return -1;
        if (m_lf != kNone && m_lf < from) {
            const void *lf = std::memchr(m_buf + from, '\n', size_t(m_size - from));
            m_lf = lf ? static_cast<const char *>(lf) - m_buf : kNone;
        }
        const qsizetype crTo = m_lf != kNone ? m_lf : m_size;
        const void *cr =
            from < crTo ? std::memchr(m_buf + from, '\r', size_t(crTo - from)) : nullptr;
        if (cr)
            return static_cast<const char *>(cr) - m_buf;
        return m_lf != kNone ? m_lf : -1;
    }

private:
    static constexpr qsizetype kNone = std::numeric_limits<qsizetype>::max();
    const char *m_buf;
    qsizetype m_size;
    qsizetype m_lf = -1; // the next LF, kNone when there is none; -1 before the first search
};

bool isBlank(const char *buf, qsizetype from, qsizetype to)
{
    return std::all_of(buf + from, buf + to, [](char c) { return c == ' '; });
}

QString discarded(qsizetype bytes)
{
    return QStringLiteral("Discarded %1 bytes of broker data without a reply in it").arg(bytes);
}

} // namespace

ReplyFramer::Output ReplyFramer::feed(QByteArrayView delivery)
{
    Output out;
    m_pending.append(delivery.data(), delivery.size());
    const char *buf = m_pending.constData();
    const qsizetype size = m_pending.size();

    // The current unit starts at `start`. Each search resumes where it stopped, less
    // the overlap a name split between deliveries needs.
    qsizetype start = 0;
    qsizetype lineFrom = m_scanned;
    qsizetype bannerFrom = std::max<qsizetype>(0, m_scanned - qsizetype(kBanner.size()) + 1);
    qsizetype hrsFrom = std::max<qsizetype>(0, m_scanned - 2);
    qsizetype hrsAt = m_hrsAt;
    qsizetype geaFrom = hrsAt >= 0 ? std::max(hrsAt + 3, m_scanned - 2) : 0;
    LineEndFinder lineEnds(buf, size);
    auto startAt = [&](qsizetype at) {
        start = lineFrom = bannerFrom = hrsFrom = at;
        hrsAt = -1;
    };

    while (start < size) {
        if (m_skippingTail) {
            // The rest of a reply's last value: dropped up to the line end, unless the
            // next reply begins first.
            qsizetype i = std::max(start, hrsFrom);
            for (; i < size; ++i) {
                if (isLineEnd(buf[i]))
                    break;
                if (buf[i] == 'h' && i + 2 < size && buf[i + 1] == 'r' && buf[i + 2] == 's')
                    break;
            }
            if (i == size) {
                // Keep only what could be the front of a split "hrs".
                qsizetype keep = 0;
                if (size - start >= 2 && buf[size - 2] == 'h' && buf[size - 1] == 'r')
                    keep = 2;
                else if (buf[size - 1] == 'h')
                    keep = 1;
                start = size - keep;
                hrsFrom = start;
                break;
            }
            m_skippingTail = false;
            startAt(isLineEnd(buf[i]) ? i + 1 : i);
            continue;
        }

        const qsizetype lineEnd = lineEnds.next(std::max(start, lineFrom));
        if (lineEnd >= 0) {
            const qsizetype length = lineEnd - start;
            if (length > kMaxPending)
                out.notices.append(discarded(length));
            else if (!isBlank(buf, start, lineEnd))
                out.replies.append(QByteArray(buf + start, length));
            startAt(lineEnd + 1);
            continue;
        }
        lineFrom = size;

        // An unterminated remainder. A unit too long to be a reply is never passed on.
        auto pass = [&](qsizetype end) {
            if (end - start > kMaxPending) {
                out.notices.append(discarded(end - start));
                return false;
            }
            out.replies.append(QByteArray(buf + start, end - start));
            return true;
        };
        if (find(buf, std::max(start, bannerFrom), size, kBanner) >= 0) {
            // An oversized one takes the rest of its line with it.
            if (!pass(size))
                m_skippingTail = true;
            startAt(size);
            break;
        }
        bannerFrom = size;
        if (hrsAt < 0) {
            hrsAt = find(buf, std::max(start, hrsFrom), size, kFirstName);
            hrsFrom = size;
            if (hrsAt >= 0)
                geaFrom = hrsAt + 3;
        }
        const qsizetype geaAt = hrsAt >= 0 ? find(buf, geaFrom, size, kLastName) : -1;
        geaFrom = size;
        if (geaAt < 0) {
            if (size - start > kMaxPending) {
                out.notices.append(discarded(size - start));
                m_skippingTail = true;
                startAt(size);
            }
            break;
        }

        // A whole reply. Whatever follows belongs to its "gea" value until the line
        // ends or the next reply begins.
        const qsizetype next = find(buf, geaAt + 3, size, kFirstName);
        if (next < 0) {
            pass(size);
            m_skippingTail = true;
            startAt(size);
            break;
        }
        pass(next);
        start = next;
        hrsAt = next;
        geaFrom = next + 3;
    }

    if (start >= size) {
        m_pending.resize(0);
        m_scanned = 0;
        m_hrsAt = -1;
    } else {
        m_pending.remove(0, start);
        // Every search has reached the end by now, apart from the overlaps kept above.
        m_scanned = size - start;
        m_hrsAt = hrsAt >= 0 ? hrsAt - start : -1;
    }
    return out;
}

void ReplyFramer::clear()
{
    m_pending.clear();
    m_skippingTail = false;
    m_scanned = 0;
    m_hrsAt = -1;
}
