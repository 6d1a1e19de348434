#include "feed/ReplyDecoder.h"

DecodedReply DecodeReply(QByteArrayView reply, QDate date)
{
    Q_UNUSED(reply);
    Q_UNUSED(date);
    return {};
}
