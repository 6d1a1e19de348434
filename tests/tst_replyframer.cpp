#include "feed/ReplyFramer.h"

#include <algorithm>
#include <utility>

#include <QTest>

#include "feed/ReplyDecoder.h"

namespace {

const QByteArray kReply =
    "hrs 9 min 5 lad 51 lam 2837123 las n lod 4 lom 2734560 los w gnd 245 trk 1234 var -3 "
    "alt 3500 gea 1";
const QByteArray kOther =
    "hrs 10 min 6 lad 52 lam 100000 las n lod 5 lom 200000 los e gnd 250 trk 900 var 2 "
    "alt 4000 gea 1";

// What the framer passes on of a reply: all up to its last name.
QByteArray passed(const QByteArray &reply)
{
    return reply.left(reply.indexOf("gea") + 3);
}

// Feeds `deliveries` one after the other and gathers everything that came out.
ReplyFramer::Output feedAll(ReplyFramer &framer, const QList<QByteArray> &deliveries)
{
    ReplyFramer::Output all;
    for (const QByteArray &delivery : deliveries) {
        const ReplyFramer::Output out = framer.feed(delivery);
        all.replies += out.replies;
        all.notices += out.notices;
    }
    return all;
}

QList<QByteArray> chunks(const QByteArray &text, qsizetype size)
{
    QList<QByteArray> list;
    for (qsizetype i = 0; i < text.size(); i += size)
        list.append(text.mid(i, size));
    return list;
}

const QDate kDate(2024, 3, 5);
const QByteArray kPoll = "<poll>"; // stands for a poll going out between deliveries

// What a user sees of a stream: its sentences and banners in order ("S " or "B " in
// front); rejected replies and notices left out.
QList<QByteArray> seen(const QList<QByteArray> &replies)
{
    QList<QByteArray> list;
    for (const QByteArray &reply : replies) {
        const DecodedReply decoded = DecodeReply(reply, kDate);
        if (decoded.kind == DecodedReply::Kind::Position)
            list.append("S " + decoded.sentence);
        else if (decoded.kind == DecodedReply::Kind::Banner)
            list.append("B " + decoded.banner);
    }
    return list;
}

// Feeds deliveries, with kPoll for a poll going out, and gathers the replies.
QList<QByteArray> run(const QList<QByteArray> &deliveries)
{
    ReplyFramer framer;
    QList<QByteArray> replies;
    for (const QByteArray &delivery : deliveries) {
        const ReplyFramer::Output out =
            delivery == kPoll ? framer.pollSent() : framer.feed(delivery);
        replies += out.replies;
    }
    return replies;
}

QByteArray sentenceOf(const QByteArray &reply)
{
    return "S " + DecodeReply(reply, kDate).sentence;
}

} // namespace

class tst_ReplyFramer : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void wholeReplyAtOnce();
    void splitReply_data();
    void splitReply();
    void joinedReplies_data();
    void joinedReplies();
    void tailAfterGea_data();
    void tailAfterGea();
    void fragmentWaits();
    void banner_data();
    void banner();
    void overflow();
    void overflowDripped();
    void overlongLine();
    void limitIsInclusive();
    void clearForgetsEverything();
    void pollEndsTail_data();
    void pollEndsTail();
    void reportedStreams_data();
    void reportedStreams();
    void cutInvariance_data();
    void cutInvariance();
};

void tst_ReplyFramer::wholeReplyAtOnce()
{
    ReplyFramer framer;
    const ReplyFramer::Output out = framer.feed(kReply);
    QCOMPARE(out.replies, QList<QByteArray>{passed(kReply)});
    QVERIFY(out.notices.isEmpty());
    QCOMPARE(framer.pendingSize(), 0);
}

void tst_ReplyFramer::splitReply_data()
{
    QTest::addColumn<QList<QByteArray>>("deliveries");

    const QByteArray line = kReply + "\r\n";
    const qsizetype gea = kReply.indexOf("gea");
    QTest::newRow("halves") << QList<QByteArray>{kReply.left(40), kReply.mid(40)};
    QTest::newRow("thirds") << chunks(kReply, kReply.size() / 3 + 1);
    QTest::newRow("inside hrs") << QList<QByteArray>{"h", "rs 9", kReply.mid(5)};
    QTest::newRow("inside gea") << QList<QByteArray>{kReply.left(gea + 2), kReply.mid(gea + 2)};
    QTest::newRow("bytes") << chunks(kReply, 1);
    QTest::newRow("line in halves") << QList<QByteArray>{line.left(50), line.mid(50)};
    QTest::newRow("line in thirds") << chunks(line, line.size() / 3 + 1);
    QTest::newRow("line in bytes") << chunks(line, 1);
    QTest::newRow("line, CR LF apart") << QList<QByteArray>{kReply + "\r", "\n"};
    QTest::newRow("junk line in front") << QList<QByteArray>{"OK\r\nhrs 9 min", kReply.mid(9)};
}

void tst_ReplyFramer::splitReply()
{
    QFETCH(QList<QByteArray>, deliveries);

    ReplyFramer framer;
    const ReplyFramer::Output out = feedAll(framer, deliveries);
    QVERIFY(out.notices.isEmpty());
    // A junk line stays a reply unit of its own; the reply must come out once, whole
    // at least up to its last name, as soon as that name has arrived.
    const QList<QByteArray> replies =
        out.replies.size() == 2 && out.replies.first() == "OK" ? out.replies.mid(1) : out.replies;
    QCOMPARE(replies.size(), 1);
    QVERIFY2(kReply.startsWith(replies.first()) && replies.first().contains("gea"),
             replies.first().constData());
    const DecodedReply decoded = DecodeReply(replies.first());
    QCOMPARE(decoded.kind, DecodedReply::Kind::Position);
    QCOMPARE(decoded.sentence, DecodeReply(kReply).sentence);
    QCOMPARE(framer.pendingSize(), 0);
}

void tst_ReplyFramer::joinedReplies_data()
{
    QTest::addColumn<QByteArray>("delivery");
    QTest::addColumn<QList<QByteArray>>("replies");

    const QList<QByteArray> both = {passed(kReply), passed(kOther)};
    QTest::newRow("CR LF") << kReply + "\r\n" + kOther + "\r\n" << both;
    QTest::newRow("last unterminated") << kReply + "\r\n" + kOther << both;
    QTest::newRow("lone LF") << kReply + "\n" + kOther + "\n" << both;
    QTest::newRow("lone CR") << kReply + "\r" + kOther + "\r" << both;
    QTest::newRow("blank lines between") << "\r\n" + kReply + "\r\n  \r\n\n" + kOther << both;
    QTest::newRow("no line end") << kReply + kOther << both;
    QTest::newRow("three, no line end")
        << kReply + kOther + kReply
        << QList<QByteArray>{passed(kReply), passed(kOther), passed(kReply)};
    QTest::newRow("junk lines") << "OK\r\n" + kReply + "\r\n\t\r\n"
                                << QList<QByteArray>{"OK", passed(kReply), "\t"};
}

void tst_ReplyFramer::joinedReplies()
{
    QFETCH(QByteArray, delivery);
    QFETCH(QList<QByteArray>, replies);

    ReplyFramer framer;
    QCOMPARE(framer.feed(delivery).replies, replies);
    QCOMPARE(framer.pendingSize(), 0);
}

// A reply is passed on as soon as "gea" is in; the rest of its line must not turn
// into a reply of its own, while a reply right behind it must still come through.
void tst_ReplyFramer::tailAfterGea_data()
{
    QTest::addColumn<QList<QByteArray>>("deliveries");
    QTest::addColumn<QList<QByteArray>>("replies");

    const qsizetype end = kReply.indexOf("gea") + 3;
    const QByteArray head = kReply.left(end);
    const QByteArray tail = kReply.mid(end);
    QTest::newRow("tail and CR LF")
        << QList<QByteArray>{head, tail + "\r\n"} << QList<QByteArray>{head};
    QTest::newRow("tail in bytes")
        << QList<QByteArray>{head} + chunks(tail + "\r\n", 1) << QList<QByteArray>{head};
    const QByteArray other = passed(kOther);
    QTest::newRow("then a reply") << QList<QByteArray>{head, tail + "\r\n", kOther}
                                  << QList<QByteArray>{head, other};
    QTest::newRow("reply inside tail")
        << QList<QByteArray>{head, tail + kOther + "\r\n"} << QList<QByteArray>{head, other};
    QTest::newRow("hrs split in tail") << QList<QByteArray>{head, tail + "h", "r", kOther.mid(2)}
                                       << QList<QByteArray>{head, other};
    QTest::newRow("long tail") << QList<QByteArray>{head, QByteArray(100000, 'x'), "\n", kOther}
                               << QList<QByteArray>{head, other};
}

void tst_ReplyFramer::tailAfterGea()
{
    QFETCH(QList<QByteArray>, deliveries);
    QFETCH(QList<QByteArray>, replies);

    ReplyFramer framer;
    qsizetype largestPending = 0;
    ReplyFramer::Output all;
    for (const QByteArray &delivery : deliveries) {
        const ReplyFramer::Output out = framer.feed(delivery);
        all.replies += out.replies;
        all.notices += out.notices;
        largestPending = std::max(largestPending, framer.pendingSize());
    }
    QCOMPARE(all.replies, replies);
    QVERIFY(all.notices.isEmpty());
    QVERIFY(largestPending <= ReplyFramer::kMaxPending);
}

void tst_ReplyFramer::fragmentWaits()
{
    ReplyFramer framer;
    QVERIFY(framer.feed("junk hrs 9 min 5 lad").replies.isEmpty());
    QVERIFY(framer.feed(" 51 lam 28").replies.isEmpty());
    QCOMPARE(framer.pendingSize(), 30);
    QCOMPARE(framer.feed(kReply.mid(kReply.indexOf("37123"))).replies,
             QList<QByteArray>{"junk hrs 9 min 5 lad 51 lam 28" +
                               passed(kReply.mid(kReply.indexOf("37123")))});
}

void tst_ReplyFramer::banner_data()
{
    QTest::addColumn<QList<QByteArray>>("deliveries");
    QTest::addColumn<QList<QByteArray>>("replies");

    QTest::newRow("no line end") << QList<QByteArray>{"Welcome to the Broker"}
                                 << QList<QByteArray>{"Welcome to the Broker"};
    QTest::newRow("line end") << QList<QByteArray>{"Welcome to the Broker\r\n"}
                              << QList<QByteArray>{"Welcome to the Broker"};
    QTest::newRow("name split") << QList<QByteArray>{"Welcome to the Bro", "ker\r\n"}
                                << QList<QByteArray>{"Welcome to the Broker"};
    QTest::newRow("name dripped") << chunks("Welcome to the Broker", 1)
                                  << QList<QByteArray>{"Welcome to the Broker"};
    QTest::newRow("then a reply") << QList<QByteArray>{"Broker v1\r\n" + kReply}
                                  << QList<QByteArray>{"Broker v1", passed(kReply)};
    QTest::newRow("holding a reply")
        << QList<QByteArray>{"Broker: " + kReply} << QList<QByteArray>{"Broker: " + kReply};
    // Behind a reply, on its line, the word is the rest of the reply's last value.
    QTest::newRow("behind a reply, no line end")
        << QList<QByteArray>{kReply + " Broker"} << QList<QByteArray>{passed(kReply)};
    QTest::newRow("lower case is no banner")
        << QList<QByteArray>{"the broker"} << QList<QByteArray>{"the broker"};
}

// A banner is passed on when its unit closes: here the poll that follows.
void tst_ReplyFramer::banner()
{
    QFETCH(QList<QByteArray>, deliveries);
    QFETCH(QList<QByteArray>, replies);

    ReplyFramer framer;
    ReplyFramer::Output all = feedAll(framer, deliveries);
    all.replies += framer.pollSent().replies;
    QCOMPARE(all.replies, replies);
}

void tst_ReplyFramer::overflow()
{
    ReplyFramer framer;
    ReplyFramer::Output out = framer.feed(QByteArray(70000, 'x'));
    QVERIFY(out.replies.isEmpty());
    QCOMPARE(out.notices.size(), 1);
    QVERIFY2(out.notices.first().contains(QLatin1String("70000")), qPrintable(out.notices.first()));
    QVERIFY(framer.pendingSize() <= ReplyFramer::kMaxPending);

    // The rest of that line is dropped too; the next line is read again.
    out = framer.feed("more junk\r\n" + kReply + "\r\n");
    QCOMPARE(out.replies, QList<QByteArray>{passed(kReply)});
    QVERIFY(out.notices.isEmpty());
    QCOMPARE(framer.pendingSize(), 0);
}

void tst_ReplyFramer::overflowDripped()
{
    ReplyFramer framer;
    ReplyFramer::Output all;
    for (int i = 0; i < 100; ++i) {
        const ReplyFramer::Output out = framer.feed(QByteArray(1000, 'x'));
        all.replies += out.replies;
        all.notices += out.notices;
        QVERIFY(framer.pendingSize() <= ReplyFramer::kMaxPending);
    }
    QVERIFY(all.replies.isEmpty());
    QCOMPARE(all.notices.size(), 1);

    all = feedAll(framer, chunks("\n" + kReply + "\r\n", 7));
    QCOMPARE(all.replies.size(), 1);
    QCOMPARE(DecodeReply(all.replies.first()).sentence, DecodeReply(kReply).sentence);
}

void tst_ReplyFramer::overlongLine()
{
    ReplyFramer framer;
    // A whole reply sits at the end of the long line: it is still never decoded.
    const ReplyFramer::Output out =
        framer.feed(QByteArray(70000, 'x') + kReply + "\r\n" + kOther + "\r\n");
    QCOMPARE(out.replies, QList<QByteArray>{passed(kOther)});
    QCOMPARE(out.notices.size(), 1);
    QVERIFY2(out.notices.first().contains(QString::number(70000 + kReply.size())),
             qPrintable(out.notices.first()));
    QCOMPARE(framer.pendingSize(), 0);
}

void tst_ReplyFramer::limitIsInclusive()
{
    ReplyFramer framer;
    ReplyFramer::Output out = framer.feed(QByteArray(ReplyFramer::kMaxPending, 'x'));
    QVERIFY(out.notices.isEmpty());
    QCOMPARE(framer.pendingSize(), ReplyFramer::kMaxPending);
    out = framer.feed("x");
    QCOMPARE(out.notices.size(), 1);
    QCOMPARE(framer.pendingSize(), 0);
}

void tst_ReplyFramer::clearForgetsEverything()
{
    ReplyFramer framer;
    framer.feed("hrs 9 min");
    framer.clear();
    QCOMPARE(framer.pendingSize(), 0);
    QCOMPARE(framer.feed(kReply.mid(4)).replies.size(), 0);

    // Dropping the rest of a reply's line stops too.
    framer.clear();
    QCOMPARE(framer.feed(kReply.left(kReply.indexOf("gea") + 3)).replies.size(), 1);
    framer.clear();
    QCOMPARE(framer.feed("OK\r\n").replies, QList<QByteArray>{"OK"});
}

// Replies answer polls: what arrives before the next poll may still be the rest of the
// last reply's line; what arrives after it is the next reply, whatever it holds.
void tst_ReplyFramer::pollEndsTail_data()
{
    const QByteArray poll = kPoll;
    QTest::addColumn<QList<QByteArray>>("deliveries");
    QTest::addColumn<QList<QByteArray>>("replies");

    const qsizetype end = kReply.indexOf("gea") + 3;
    const QByteArray head = kReply.left(end);
    const QByteArray tail = kReply.mid(end);
    const QByteArray other = passed(kOther);
    const QByteArray banner = "Tavrin Broker v2 ready";
    QTest::newRow("tail split before the poll")
        << QList<QByteArray>{head, tail.left(1), tail.mid(1), poll, kOther}
        << QList<QByteArray>{head, other};
    QTest::newRow("banner after the poll, unterminated broker")
        << QList<QByteArray>{kReply, poll, banner, poll} << QList<QByteArray>{head, banner};
    QTest::newRow("banner line after the poll, unterminated broker")
        << QList<QByteArray>{kReply, poll, banner + "\r\n"} << QList<QByteArray>{head, banner};
    QTest::newRow("text holding names after the poll")
        << QList<QByteArray>{kReply, poll, "Broker says " + kOther + "\r\n"}
        << QList<QByteArray>{head, "Broker says " + kOther};
    QTest::newRow("next reply after the poll, unterminated broker")
        << QList<QByteArray>{kReply, poll, kOther, poll, kReply}
        << QList<QByteArray>{head, other, head};
    QTest::newRow("line-ended broker")
        << QList<QByteArray>{kReply + "\r\n", poll, kOther + "\r\n", poll, banner + "\r\n"}
        << QList<QByteArray>{head, other, banner};
    QTest::newRow("banner cut after its word")
        << QList<QByteArray>{"Tavrin Broker", " v2 ready\r\n", poll, kReply}
        << QList<QByteArray>{banner, head};
    QTest::newRow("banner cut, rest dripped")
        << QList<QByteArray>{"Tavrin Broker"} + chunks(" v2 ready\r\n", 1) +
               QList<QByteArray>{poll, kReply}
        << QList<QByteArray>{banner, head};
    // The poll closes the fragment; its rest after the poll is a unit of its own, and
    // neither is a position.
    QTest::newRow("fragment closed by the poll")
        << QList<QByteArray>{kReply.left(30), poll, kReply.mid(30), poll}
        << QList<QByteArray>{kReply.left(30), kReply.mid(30)};
}

void tst_ReplyFramer::pollEndsTail()
{
    QFETCH(QList<QByteArray>, deliveries);
    QFETCH(QList<QByteArray>, replies);

    ReplyFramer framer;
    ReplyFramer::Output all;
    for (const QByteArray &delivery : deliveries) {
        const ReplyFramer::Output out =
            delivery == kPoll ? framer.pollSent() : framer.feed(delivery);
        all.replies += out.replies;
        all.notices += out.notices;
    }
    QCOMPARE(all.replies, replies);
    QVERIFY(all.notices.isEmpty());
}

// Streams that once came out differently depending on where TCP cut them or on a
// fragment left over from before a poll.
void tst_ReplyFramer::reportedStreams_data()
{
    QTest::addColumn<QList<QByteArray>>("deliveries");
    QTest::addColumn<QList<QByteArray>>("expected");

    const qsizetype gea = kReply.indexOf("gea");
    QTest::newRow("fragment, poll, whole reply") << QList<QByteArray>{kPoll, "hrs 9", kPoll, kOther}
                                                 << QList<QByteArray>{sentenceOf(kOther)};
    QTest::newRow("reply cut before gea, poll, whole reply")
        << QList<QByteArray>{kReply.left(gea), kPoll, kOther}
        << QList<QByteArray>{sentenceOf(kOther)};
    QTest::newRow("two replies, cut inside the second hrs")
        << QList<QByteArray>{kReply + "h", "rs" + kOther.mid(3)}
        << QList<QByteArray>{sentenceOf(kReply), sentenceOf(kOther)};
    QTest::newRow("two replies, one line end, whole")
        << QList<QByteArray>{kReply + " " + kOther + "\r\n"}
        << QList<QByteArray>{sentenceOf(kReply), sentenceOf(kOther)};
    QTest::newRow("banner holding a reply, cut inside says")
        << QList<QByteArray>{"Broker sa", "ys " + kOther + "\r\n"}
        << QList<QByteArray>{"B Broker says " + kOther};
}

void tst_ReplyFramer::reportedStreams()
{
    QFETCH(QList<QByteArray>, deliveries);
    QFETCH(QList<QByteArray>, expected);
    QCOMPARE(seen(run(deliveries)), expected);
}

// The framing rule as properties. Each row is a stream of replies, banners and junk, with
// polls between some of them, in each of the three line ends and without any. Delivered
// whole between polls, it shows what the rows says; cut anywhere into two deliveries, or
// into single bytes, it shows the same, so no sentence takes fields from two replies
// or loses its reply to a cut.
void tst_ReplyFramer::cutInvariance_data()
{
    QTest::addColumn<QList<QByteArray>>("segments"); // the bytes between two polls
    QTest::addColumn<QList<QByteArray>>("expected");

    const QByteArray banner = "Tavrin Broker v2 ready";
    const QByteArray says = "Broker says " + kOther;
    const qsizetype gea = kReply.indexOf("gea");
    const QByteArray a = sentenceOf(kReply);
    const QByteArray b = sentenceOf(kOther);
    struct Case
    {
        const char *name;
        QList<QList<QByteArray>> segments; // each one's items, joined by the line end
        QList<QByteArray> expected;
    };
    const QList<Case> cases = {
        {"one reply", {{kReply}}, {a}},
        {"two replies", {{kReply, kOther}}, {a, b}},
        {"three replies", {{kReply, kOther, kReply}}, {a, b, a}},
        {"a reply per poll", {{kReply}, {kOther}, {kReply}}, {a, b, a}},
        {"banner, then replies", {{banner}, {kReply}, {kOther}}, {"B " + banner, a, b}},
        {"banner after a reply", {{kReply}, {banner}}, {a, "B " + banner}},
        {"banner holding a reply", {{says}, {kReply}}, {"B " + says, a}},
        {"fragment before the poll", {{kReply.left(gea)}, {kOther}}, {b}},
        {"fragment at the end", {{kReply, kOther.left(20)}, {kReply}}, {a, a}},
        {"junk in front", {{"OK " + kReply}, {"#$%"}, {kOther}}, {a, b}},
        {"reply cut short by the next", {{kReply.left(gea) + kOther}}, {b}},
        {"a name inside a value", {{QByteArray(kReply).replace("gnd 245", "gnd hrs")}}, {}},
        {"tail of a reply after the poll", {{kReply.left(30)}, {kReply.mid(30), kOther}}, {b}},
    };
    for (const auto &[end, endName] :
         {std::pair{"\r\n", "CR LF"}, {"\n", "LF"}, {"\r", "CR"}, {"", "none"}}) {
        for (const Case &c : cases) {
            QList<QByteArray> segments;
            for (const QList<QByteArray> &items : c.segments) {
                QByteArray segment;
                for (const QByteArray &item : items)
                    segment += item + end;
                segments.append(segment);
            }
            QTest::addRow("%s, %s", c.name, endName) << segments << c.expected;
        }
    }
}

void tst_ReplyFramer::cutInvariance()
{
    QFETCH(QList<QByteArray>, segments);
    QFETCH(QList<QByteArray>, expected);

    // Each segment is followed by a poll, the last one too: it closes what is open.
    const auto stream = [&](qsizetype cutSegment, qsizetype cut) {
        QList<QByteArray> deliveries;
        for (qsizetype i = 0; i < segments.size(); ++i) {
            if (i == cutSegment && cut < 0)
                deliveries += chunks(segments[i], 1);
            else if (i == cutSegment)
                deliveries += {segments[i].left(cut), segments[i].mid(cut)};
            else
                deliveries.append(segments[i]);
            deliveries.append(kPoll);
        }
        return seen(run(deliveries));
    };

    QCOMPARE(stream(-1, 0), expected);
    for (qsizetype i = 0; i < segments.size(); ++i) {
        for (qsizetype cut = 1; cut < segments[i].size(); ++cut) {
            const QList<QByteArray> out = stream(i, cut);
            QVERIFY2(out == expected, qPrintable(QStringLiteral("segment %1 cut at %2: %3")
                                                     .arg(i)
                                                     .arg(cut)
                                                     .arg(QString::fromLatin1(out.join(" | ")))));
        }
        QCOMPARE(stream(i, -1), expected);
    }
}

QTEST_GUILESS_MAIN(tst_ReplyFramer)
#include "tst_replyframer.moc"
