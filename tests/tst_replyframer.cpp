#include "feed/ReplyFramer.h"

#include <algorithm>

#include <QTest>

#include "feed/ReplyDecoder.h"

namespace {

const QByteArray kReply =
    "hrs 9 min 5 lad 51 lam 2837123 las n lod 4 lom 2734560 los w gnd 245 trk 1234 var -3 "
    "alt 3500 gea 1";
const QByteArray kOther =
    "hrs 10 min 6 lad 52 lam 100000 las n lod 5 lom 200000 los e gnd 250 trk 900 var 2 "
    "alt 4000 gea 1";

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
};

void tst_ReplyFramer::wholeReplyAtOnce()
{
    ReplyFramer framer;
    const ReplyFramer::Output out = framer.feed(kReply);
    QCOMPARE(out.replies, QList<QByteArray>{kReply});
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

    const QList<QByteArray> both = {kReply, kOther};
    QTest::newRow("CR LF") << kReply + "\r\n" + kOther + "\r\n" << both;
    QTest::newRow("last unterminated") << kReply + "\r\n" + kOther << both;
    QTest::newRow("lone LF") << kReply + "\n" + kOther + "\n" << both;
    QTest::newRow("lone CR") << kReply + "\r" + kOther + "\r" << both;
    QTest::newRow("blank lines between") << "\r\n" + kReply + "\r\n  \r\n\n" + kOther << both;
    QTest::newRow("no line end") << kReply + kOther << both;
    QTest::newRow("three, no line end")
        << kReply + kOther + kReply << QList<QByteArray>{kReply, kOther, kReply};
    QTest::newRow("junk lines") << "OK\r\n" + kReply + "\r\n\t\r\n"
                                << QList<QByteArray>{"OK", kReply, "\t"};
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
    QTest::newRow("then a reply") << QList<QByteArray>{head, tail + "\r\n", kOther}
                                  << QList<QByteArray>{head, kOther};
    QTest::newRow("reply inside tail")
        << QList<QByteArray>{head, tail + kOther + "\r\n"} << QList<QByteArray>{head, kOther};
    QTest::newRow("hrs split in tail") << QList<QByteArray>{head, tail + "h", "r", kOther.mid(2)}
                                       << QList<QByteArray>{head, kOther};
    QTest::newRow("long tail") << QList<QByteArray>{head, QByteArray(100000, 'x'), "\n", kOther}
                               << QList<QByteArray>{head, kOther};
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
    QCOMPARE(
        framer.feed(kReply.mid(kReply.indexOf("37123"))).replies,
        QList<QByteArray>{"junk hrs 9 min 5 lad 51 lam 28" + kReply.mid(kReply.indexOf("37123"))});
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
                                  << QList<QByteArray>{"Broker v1", kReply};
    QTest::newRow("lower case is no banner")
        << QList<QByteArray>{"the broker"} << QList<QByteArray>{};
}

void tst_ReplyFramer::banner()
{
    QFETCH(QList<QByteArray>, deliveries);
    QFETCH(QList<QByteArray>, replies);

    ReplyFramer framer;
    QCOMPARE(feedAll(framer, deliveries).replies, replies);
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
    QCOMPARE(out.replies, QList<QByteArray>{kReply});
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
    QCOMPARE(out.replies, QList<QByteArray>{kOther});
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
    const QByteArray poll = "<poll>"; // stands for a poll going out between deliveries
    QTest::addColumn<QList<QByteArray>>("deliveries");
    QTest::addColumn<QList<QByteArray>>("replies");

    const qsizetype end = kReply.indexOf("gea") + 3;
    const QByteArray head = kReply.left(end);
    const QByteArray tail = kReply.mid(end);
    const QByteArray banner = "Tavrin Broker v2 ready";
    QTest::newRow("tail split before the poll")
        << QList<QByteArray>{head, tail.left(1), tail.mid(1), poll, kOther}
        << QList<QByteArray>{head, kOther};
    QTest::newRow("banner after the poll, unterminated broker")
        << QList<QByteArray>{kReply, poll, banner} << QList<QByteArray>{kReply, banner};
    QTest::newRow("banner line after the poll, unterminated broker")
        << QList<QByteArray>{kReply, poll, banner + "\r\n"} << QList<QByteArray>{kReply, banner};
    QTest::newRow("text holding names after the poll")
        << QList<QByteArray>{kReply, poll, "Broker says " + kOther + "\r\n"}
        << QList<QByteArray>{kReply, "Broker says " + kOther};
    QTest::newRow("next reply after the poll, unterminated broker")
        << QList<QByteArray>{kReply, poll, kOther, poll, kReply}
        << QList<QByteArray>{kReply, kOther, kReply};
    QTest::newRow("line-ended broker")
        << QList<QByteArray>{kReply + "\r\n", poll, kOther + "\r\n", poll, banner + "\r\n"}
        << QList<QByteArray>{kReply, kOther, banner};
    QTest::newRow("banner cut after its word")
        << QList<QByteArray>{"Tavrin Broker", " v2 ready\r\n", poll, kReply}
        << QList<QByteArray>{"Tavrin Broker", kReply};
    QTest::newRow("banner cut, rest dripped")
        << QList<QByteArray>{"Tavrin Broker"} + chunks(" v2 ready\r\n", 1) +
               QList<QByteArray>{poll, kReply}
        << QList<QByteArray>{"Tavrin Broker", kReply};
    QTest::newRow("fragment waits across the poll")
        << QList<QByteArray>{kReply.left(30), poll, kReply.mid(30)} << QList<QByteArray>{kReply};
}

void tst_ReplyFramer::pollEndsTail()
{
    QFETCH(QList<QByteArray>, deliveries);
    QFETCH(QList<QByteArray>, replies);

    ReplyFramer framer;
    ReplyFramer::Output all;
    for (const QByteArray &delivery : deliveries) {
        if (delivery == "<poll>") {
            framer.pollSent();
            continue;
        }
        const ReplyFramer::Output out = framer.feed(delivery);
        all.replies += out.replies;
        all.notices += out.notices;
    }
    QCOMPARE(all.replies, replies);
    QVERIFY(all.notices.isEmpty());
}

QTEST_GUILESS_MAIN(tst_ReplyFramer)
#include "tst_replyframer.moc"
