// Replies per second on one core: the framing of each delivery and the decoding of each
// reply, as the broker link does them, on replies of the demo broker's flight.
//
//   bench_decoder [--seconds S]   (S: length of each of five timed rounds)

#include "bench/BenchSupport.h"

#include "feed/ReplyDecoder.h"
#include "feed/ReplyFramer.h"

#include <QDate>

#include <cstdio>
#include <cstdlib>
#include <functional>

namespace {

// Runs `batch` (which handles `perBatch` replies) for `seconds`; replies per second.
double rate(double seconds, long perBatch, const std::function<void()> &batch)
{
    const std::int64_t budget = std::int64_t(seconds * 1e9);
    const std::int64_t start = MonotonicNs();
    long done = 0;
    std::int64_t now = start;
    do {
        batch();
        done += perBatch;
        now = MonotonicNs();
    } while (now - start < budget);
    return double(done) / (double(now - start) / 1e9);
}

// The median of five rounds, and the best.
struct Figure
{
    double median = 0;
    double best = 0;
};

Figure measure(double seconds, long perBatch, const std::function<void()> &batch)
{
    rate(seconds / 4, perBatch, batch); // warm the caches and the allocator
    std::vector<double> rounds;
    for (int i = 0; i < 5; ++i)
        rounds.push_back(rate(seconds, perBatch, batch));
    return {Percentile(rounds, 0.5), Percentile(rounds, 1.0)};
}

QString millions(const Figure &figure)
{
    return QStringLiteral("%1 M replies/s (best round %2 M; %3 ns a reply)")
        .arg(Fixed(figure.median / 1e6, 2), Fixed(figure.best / 1e6, 2),
             Fixed(1e9 / figure.median, 0));
}

} // namespace

int main(int argc, char *argv[])
{
    double seconds = 2.0;
    for (int i = 1; i < argc; ++i) {
        if (QByteArray(argv[i]) == "--seconds" && i + 1 < argc)
            seconds = std::atof(argv[++i]);
    }

    const std::vector<QByteArray> replies = FlightReplies(4096);
    const long perBatch = long(replies.size());
    qsizetype sink = 0;

    // What the link does with each delivery: frame it, decode what came out, with the
    // date of the day read for every sentence.
    ReplyFramer framer;
    const Figure full = measure(seconds, perBatch, [&] {
        for (const QByteArray &delivery : replies) {
            const ReplyFramer::Output out = framer.feed(delivery);
            for (const QByteArray &reply : out.replies) {
                const DecodedReply decoded = DecodeReply(reply);
                sink += decoded.sentence.size() + decoded.altitude.size();
            }
        }
    });

    ReplyFramer framerOnly;
    const Figure framing = measure(seconds, perBatch, [&] {
        for (const QByteArray &delivery : replies)
            sink += framerOnly.feed(delivery).replies.size();
    });

    const QDate day = QDate::currentDate();
    const Figure decoding = measure(seconds, perBatch, [&] {
        for (const QByteArray &reply : replies)
            sink += DecodeReply(reply, day).sentence.size();
    });

    if (sink == 0)
        std::fprintf(stderr, "bench_decoder: nothing was decoded\n");
    PrintRow(QStringLiteral("Decoder with framing, one core (one reply a delivery, CR LF, "
                            "date of the day read per reply)"),
             millions(full));
    PrintRow(QStringLiteral("  of which framing alone"), millions(framing));
    PrintRow(QStringLiteral("  of which decoding alone (date given)"), millions(decoding));
    return 0;
}
