#include "feed/ReplyFramer.h"

ReplyFramer::Output ReplyFramer::feed(QByteArrayView delivery)
{
    Output out;
    out.replies.append(delivery.toByteArray());
    return out;
}

void ReplyFramer::clear()
{
    m_pending.clear();
    m_skippingTail = false;
}
