// The broker's byte stream as the link takes it: arbitrary bytes, cut into deliveries at
// points the fuzzer chooses, with polls between some of them, through the reply framer, and
// every reply through the decoder. A position sentence must be one well-formed RMC line
// that a log can hold and come from one reply alone, the framer must never hold more than
// its bound, and what the user sees must not depend on the cuts: the same stream delivered
// whole between polls shows the same sentences and banners in the same order. The standard
// lines of a reply's position must fit NMEA's 82 characters, each field plain text.

#include "feed/NmeaSentences.h"
#include "feed/ReplyDecoder.h"
#include "feed/ReplyFramer.h"
#include "tests/WellFormedRmc.h"
#include "tests/fuzz/FuzzCheck.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdint>
#include <string>

namespace {

// Enough to pass the framer's bound, small enough to keep runs quick.
constexpr qsizetype kMaxFedBytes = 96 * 1024;

// A record line keeps a text whole only when it holds no quote and no line end.
bool IsLoggable(QByteArrayView text)
{
    return !text.contains('"') && !HasLineEnd(text);
}

// The standard lines of a position at its widest: a time and a geoid separation of the
// most characters.
void CheckStandardLines(Position position, QDate date)
{
    position.date = date;
    position.time = QTime(23, 59, 59, 999);
    position.geoidSeparationMetres = -107.04;
    for (const QByteArray &sentence : {RmcSentence(position), GgaSentence(position)}) {
        if (NmeaLine(sentence).size() > 82)
            Broken("standard line over 82 characters", sentence);
        const QList<QByteArray> fields = sentence.sliced(1).split(',');
        for (const QByteArray &field : fields) {
            if (!IsFieldText(field))
                Broken("standard line with a field that is not plain text", sentence);
        }
    }
}

// A sentence or banner as the user sees it; empty for anything else.
QByteArray CheckReply(const QByteArray &reply, QDate date)
{
    if (reply.size() > ReplyFramer::kMaxPending)
        Broken("reply over the framer's bound", reply);
    const DecodedReply decoded = DecodeReply(reply, date);
    switch (decoded.kind) {
    case DecodedReply::Kind::Position:
        if (!IsWellFormedRmc(decoded.sentence))
            Broken("sentence is not a well-formed RMC line", decoded.sentence);
        if (!IsLoggable(decoded.sentence))
            Broken("sentence cannot be logged", decoded.sentence);
        if (!IsLoggable(decoded.altitude))
            Broken("altitude cannot be logged", decoded.altitude);
        if (decoded.position)
            CheckStandardLines(*decoded.position, date);
        // One reply: it begins at its only first name and ends at its last.
        if (reply.count(kFirstName) != 1 || !reply.endsWith(kLastName))
            Broken("sentence from more or less than one reply", reply);
        return "S " + decoded.sentence;
    case DecodedReply::Kind::Banner:
        if (!decoded.banner.contains("Broker"))
            Broken("banner without the word", decoded.banner);
        return "B " + decoded.banner;
    case DecodedReply::Kind::Empty:
        if (reply.count(' ') != reply.size())
            Broken("empty reply that is not blank", reply);
        break;
    case DecodedReply::Kind::Invalid:
        if (decoded.reason.isEmpty())
            Broken("rejected without a reason", reply);
        break;
    }
    return {};
}

void Check(const ReplyFramer &framer, const ReplyFramer::Output &out, QDate date,
           QList<QByteArray> &seen)
{
    if (framer.pendingSize() > ReplyFramer::kMaxPending)
        Broken("framer holds more than its bound");
    for (const QByteArray &reply : out.replies) {
        const QByteArray shown = CheckReply(reply, date);
        if (!shown.isEmpty())
            seen.append(shown);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzedDataProvider input(data, size);
    // Every sentence carries the date; any date the calendar knows.
    const QDate date = QDate::fromJulianDay(input.ConsumeIntegral<int32_t>());

    ReplyFramer framer;
    QList<QByteArray> seen;
    // The same bytes, delivered whole between polls.
    ReplyFramer wholeFramer;
    QList<QByteArray> wholeSeen;
    QByteArray segment;
    const auto poll = [&] {
        Check(framer, framer.pollSent(), date, seen);
        Check(wholeFramer, wholeFramer.feed(segment), date, wholeSeen);
        Check(wholeFramer, wholeFramer.pollSent(), date, wholeSeen);
        segment.clear();
    };

    qsizetype fed = 0;
    while (input.remaining_bytes() > 0 && fed < kMaxFedBytes) {
        const size_t length = input.ConsumeIntegralInRange<size_t>(0, 512);
        const uint8_t repeat = input.ConsumeIntegral<uint8_t>();
        const std::string piece = input.ConsumeBytesAsString(length);
        const QByteArrayView bytes(piece.data(), qsizetype(piece.size()));
        // Mostly one delivery; now and then a piece 32 to 2048 times over, as one
        // delivery or as many, so that the bound is reached without huge inputs; now and
        // then a poll after it.
        const qsizetype room = (kMaxFedBytes - fed) / std::max<qsizetype>(bytes.size(), 1);
        const int times =
            repeat < 252 ? 1 : int(std::clamp<qsizetype>(room, 1, 32 << 2 * (repeat - 252)));
        const QByteArray all = QByteArray(bytes.data(), bytes.size()).repeated(times);
        if (times == 1 || (repeat & 1)) {
            Check(framer, framer.feed(all), date, seen);
        } else {
            for (int i = 0; i < times; ++i)
                Check(framer, framer.feed(bytes), date, seen);
        }
        segment += all;
        fed += bytes.size() * times;
        if (repeat == 250 || repeat == 251)
            poll();
    }
    poll();
    if (seen != wholeSeen)
        Broken("what is shown depends on how the bytes were cut", seen.join('\n'));
    return 0;
}
