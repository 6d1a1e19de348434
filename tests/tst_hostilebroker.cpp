// A broker that misbehaves in every way a byte stream allows, against the real link: the
// event loop must keep turning, memory must stay bounded, only well-formed sentences may
// reach the serial line, and a good reply afterwards must still give its sentence.

#include "feed/BrokerLink.h"
#include "feed/ReplyFramer.h"
#include "tests/TestSupport.h"
#include "tests/WellFormedRmc.h"

#include <QDate>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>

#include <sys/socket.h>
#include <unistd.h>

#include <functional>

#if defined(__SANITIZE_ADDRESS__)
#define TAVRIN_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TAVRIN_ASAN 1
#endif
#endif

#ifdef TAVRIN_ASAN
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace {

const QByteArray kReply = kSampleReply;

constexpr qsizetype kChunk = 64 * 1024;
// How much the process may grow while hostile input passes through it.
constexpr qint64 kMemoryBound = 64 * 1024 * 1024;
// Generous, so that a slow or busy machine never fails; a link that stops the loop for
// the length of a flood takes far longer.
constexpr qint64 kGapBound = 2000;

// The good reply that follows the hostile input differs from every reply in it.
const QByteArray kGoodReply = QByteArray(kReply).replace("hrs 9 ", "hrs 23 ");

QByteArray sentenceOf(const QByteArray &hours)
{
    return "$GPRMC," + hours + "0500,A,5128.37,N,00427.34,W,245,123.4," +
           QDate::currentDate().toString(QStringLiteral("ddMMyy")).toLatin1() + ",003,W";
}

// Memory in use by the process. Under AddressSanitizer freed blocks wait in a quarantine
// that would count as resident, so there the live heap is measured instead.
qint64 MemoryInUse()
{
#ifdef TAVRIN_ASAN
    return qint64(__sanitizer_get_current_allocated_bytes());
#else
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.value(1).toLongLong() * sysconf(_SC_PAGESIZE);
#endif
}

// Runs the event loop until `done` holds or the time is up.
bool RunUntil(const std::function<bool()> &done, int timeoutMs)
{
    if (done())
        return true;
    QEventLoop loop;
    QTimer check;
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        if (done())
            loop.quit();
    });
    check.start(5);
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    loop.exec();
    return done();
}

// A broker on loopback that streams whatever it is given, as fast as the connection
// takes it (never more than a few chunks waiting in our own buffer), or one chunk per
// tick of `pace` milliseconds.
class HostileBroker : public QObject
{
public:
    using Chunk = std::function<QByteArray(qint64 index)>;

    HostileBroker()
    {
        ListenOnLowPort(m_server);
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            m_peer = m_server.nextPendingConnection();
            m_peer->setSocketOption(QAbstractSocket::LowDelayOption, 1);
            connect(m_peer, &QTcpSocket::bytesWritten, this, &HostileBroker::topUp);
        });
        connect(&m_pacer, &QTimer::timeout, this, &HostileBroker::writeNext);
    }

    qint16 port() const { return qint16(m_server.serverPort()); }
    QTcpSocket *peer() const { return m_peer; }

    void stream(Chunk chunk, qint64 count, int pace = 0)
    {
        m_chunk = std::move(chunk);
        m_next = 0;
        m_count = count;
        if (pace > 0)
            m_pacer.start(pace);
        else
            topUp();
    }
    bool streamed() const { return m_next == m_count && (!m_peer || m_peer->bytesToWrite() == 0); }
    // Ends the connection with a reset instead of an orderly close.
    void reset()
    {
        const linger immediately{1, 0};
        ::setsockopt(int(m_peer->socketDescriptor()), SOL_SOCKET, SO_LINGER, &immediately,
                     sizeof immediately);
        m_peer->abort();
        m_peer = nullptr;
    }

private:
    void topUp()
    {
        while (m_peer && !m_pacer.isActive() && m_next < m_count &&
               m_peer->bytesToWrite() < 4 * kChunk)
            m_peer->write(m_chunk(m_next++));
    }
    void writeNext()
    {
        if (m_next < m_count)
            m_peer->write(m_chunk(m_next++));
        if (m_next == m_count)
            m_pacer.stop();
    }

    QTcpServer m_server;
    QTcpSocket *m_peer = nullptr;
    QTimer m_pacer;
    Chunk m_chunk;
    qint64 m_next = 0;
    qint64 m_count = 0;
};

// Watches the program while hostile input passes: the longest gap between ticks of a
// 50 ms timer, memory growth, the link's unframed bytes, and every line on the serial port.
class Watch
{
public:
    Watch(BrokerLink &link, PtyPair &pty)
        : m_link(link)
        , m_pty(pty)
    {
        m_base = MemoryInUse();
        m_sinceTick.start();
        m_sinceLine.start();
        QObject::connect(&m_tick, &QTimer::timeout, &m_tick, [this] { sample(); });
        QObject::connect(&link, &BrokerLink::statusTextChanged, &m_tick,
                         [this] { m_pending = std::max(m_pending, m_link.pendingReplyBytes()); });
        m_tick.setTimerType(Qt::PreciseTimer);
        m_tick.start(50);
    }

    void sample()
    {
        m_worstGap = std::max(m_worstGap, m_sinceTick.restart());
        m_growth = std::max(m_growth, MemoryInUse() - m_base);
        m_pending = std::max(m_pending, m_link.pendingReplyBytes());
        const QByteArray arrived = m_pty.readAvailable();
        if (!arrived.isEmpty())
            m_sinceLine.restart();
        m_unsplit += arrived;
        for (qsizetype end; (end = m_unsplit.indexOf("\r\n")) >= 0; m_unsplit.remove(0, end + 2))
            m_lines.append(m_unsplit.left(end));
    }

    // Nothing has reached the serial port for `ms`: whatever was queued has gone out.
    bool quietFor(qint64 ms) const { return m_sinceLine.elapsed() >= ms; }
    qint64 worstGap() const { return m_worstGap; }
    qint64 growth() const { return m_growth; }
    qsizetype pending() const { return m_pending; }
    const QList<QByteArray> &lines() const { return m_lines; }
    QByteArray unsplit() const { return m_unsplit; }

private:
    BrokerLink &m_link;
    PtyPair &m_pty;
    QTimer m_tick;
    QElapsedTimer m_sinceTick;
    QElapsedTimer m_sinceLine;
    qint64 m_base = 0;
    qint64 m_worstGap = 0;
    qint64 m_growth = 0;
    qsizetype m_pending = 0;
    QByteArray m_unsplit;
    QList<QByteArray> m_lines;
};

// Garbage of several kinds, 64 KiB each, from a fixed seed.
QList<QByteArray> GarbagePool()
{
    QRandomGenerator random(20240305);
    auto bytes = [&](int lowest, int highest) {
        QByteArray chunk(kChunk, Qt::Uninitialized);
        for (char &c : chunk)
            c = char(random.bounded(lowest, highest + 1));
        return chunk;
    };
    const QList<QByteArray> words = {
        "hrs", "min",  "lad",     "lam", "las", "lod",      "lom",
        "los", "gnd",  "trk",     "var", "alt", "gea",      "Broker",
        " ",   " ",    "$",       "*",   ",",   "\"",       "-",
        ".",   "\r\n", "\n",      "\r",  "n",   "S",        "e",
        "W",   "0",    "5999999", "12",  "1e9", "\xc3\xa9", QByteArray(1, '\0'),
        "\t"};

    QList<QByteArray> pool;
    for (int round = 0; round < 4; ++round) {
        pool.append(bytes(0, 255)); // binary, line ends every hundred bytes or so

        QByteArray noLineEnds = bytes(0, 255);
        noLineEnds.replace('\r', 'x').replace('\n', 'y');
        pool.append(noLineEnds); // a line longer than any reply

        pool.append(bytes(0x80, 0xff)); // nothing but non-ASCII

        QByteArray soup; // reply words in random order, with and without values
        while (soup.size() < kChunk)
            soup += words.at(random.bounded(int(words.size())));
        pool.append(soup.left(kChunk));

        QByteArray flipped; // good replies with one byte changed in each
        while (flipped.size() < kChunk) {
            QByteArray reply = kReply + "\r\n";
            reply[random.bounded(int(reply.size()))] = char(random.bounded(256));
            flipped += reply;
        }
        pool.append(flipped.left(kChunk));

        pool.append(QByteArray("hrs 9 min 5 ").repeated(kChunk / 12 + 1).left(kChunk));
    }
    return pool;
}

// A reply with `value` standing for the value of `name`.
QByteArray WithValue(const QByteArray &name, const QByteArray &value)
{
    const qsizetype at = kReply.indexOf(name + ' ') + name.size() + 1;
    const qsizetype end = kReply.indexOf(' ', at);
    return kReply.left(at) + value + kReply.mid(end);
}

} // namespace

class TestHostileBroker : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        m_pty = std::make_unique<PtyPair>();
        QVERIFY(m_pty->isValid());
        const QString device = m_pty->devicePath();
        m_naming = [device](int) { return device; };
    }
    void cleanup() { m_pty.reset(); }

    void hostileInput_data()
    {
        QTest::addColumn<int>("input");
        QTest::addColumn<int>("sentences"); // before the good reply; -1: any number
        QTest::newRow("100 MB of garbage in 64 KiB writes") << int(Garbage) << -1;
        QTest::newRow("one 10 MB reply") << int(HugeReply) << 0;
        QTest::newRow("binary and non-ASCII values") << int(BinaryValues) << 0;
        QTest::newRow("line ends, $ and quotes in values") << int(InjectedValues) << 0;
        QTest::newRow("a reply dripped byte by byte") << int(Dripped) << 1;
        // The line cannot carry them all; which of them go out is the port's business.
        QTest::newRow("replies without polls at full speed") << int(FullSpeed) << -1;
    }

    void hostileInput()
    {
        QFETCH(int, input);
        QFETCH(int, sentences);

        HostileBroker broker;
        BrokerLink link;
        link.setSerialPort(1, m_naming);
        link.connectToBroker(QStringLiteral("127.0.0.1"), broker.port());
        QTRY_VERIFY(broker.peer() && link.serial().isOpen());
        Watch watch(link, *m_pty);

        switch (Input(input)) {
        case Garbage: {
            const QList<QByteArray> pool = GarbagePool();
            broker.stream([pool](qint64 i) { return pool.at(i % pool.size()); },
                          100 * 1024 * 1024 / kChunk);
            break;
        }
        case HugeReply: {
            // Made piece by piece, so that only the program's memory is measured.
            const qsizetype gnd = kReply.indexOf("gnd ") + 4;
            constexpr qint64 pieces = 10 * 1024 * 1024 / kChunk;
            broker.stream(
                [gnd](qint64 i) {
                    if (i == 0)
                        return kReply.left(gnd);
                    if (i <= pieces)
                        return QByteArray(kChunk, '9');
                    return kReply.mid(kReply.indexOf(' ', gnd)) + "\r\n";
                },
                pieces + 2);
            break;
        }
        case BinaryValues:
        case InjectedValues: {
            QList<QByteArray> values;
            if (input == BinaryValues) {
                values = {QByteArray("2\0"
                                     "45",
                                     4),
                          "2\x01",
                          "\x7f",
                          "24\x80",
                          "\xff\xfe",
                          "\xc3\xa9",
                          "\t245",
                          "2\x1b[0m"};
            } else {
                values = {"24\r\n5", "24\n5",  "24\r5", "$GPRMC",
                          "2$45",    "245*7A", "2\"45", "\r\n$GPRMC,1,2,3*00\r\n"};
            }
            QByteArray replies;
            for (const char *name :
                 {"hrs", "lad", "lam", "las", "lod", "los", "gnd", "trk", "var", "alt"}) {
                for (const QByteArray &value : values)
                    replies += WithValue(name, value) + "\r\n";
            }
            // Hemisphere letters a receiver cannot read.
            replies += WithValue("las", "q") + "\r\n" + WithValue("los", "nw") + "\r\n";
            broker.stream([replies](qint64) { return replies; }, 1);
            break;
        }
        case Dripped: {
            const QByteArray reply = kReply + "\r\n";
            broker.stream([reply](qint64 i) { return reply.mid(i, 1); }, reply.size(), 2);
            break;
        }
        case FullSpeed: {
            const QByteArray line = kReply + "\r\n";
            const QByteArray chunk = line.repeated(kChunk / line.size());
            broker.stream([chunk](qint64) { return chunk; }, 20000 / (kChunk / line.size()));
            break;
        }
        }
        QVERIFY2(RunUntil([&] { return broker.streamed(); }, 120000), "broker stalled");
        QVERIFY(RunUntil([&] { return watch.quietFor(300); }, 60000));

        // A good reply on a line of its own still gives its sentence.
        broker.peer()->write("\r\n" + kGoodReply + "\r\n");
        const QByteArray good = sentenceOf("23");
        QVERIFY2(RunUntil([&] { return watch.lines().contains(good); }, 30000),
                 "the good reply gave no sentence");
        watch.sample();

        for (const QByteArray &line : watch.lines())
            QVERIFY2(IsWellFormedRmc(line), line.left(200).toHex(' ').constData());
        QCOMPARE(watch.unsplit(), QByteArray());
        QCOMPARE(watch.lines().last(), good);
        if (sentences >= 0) {
            QCOMPARE(watch.lines().size(), sentences + 1);
            QVERIFY(watch.lines().count(sentenceOf("09")) == sentences);
        }
        QVERIFY2(watch.pending() <= ReplyFramer::kMaxPending, QByteArray::number(watch.pending()));
        QVERIFY2(watch.growth() < kMemoryBound,
                 qPrintable(QStringLiteral("grew by %1 MB").arg(watch.growth() >> 20)));
        QVERIFY2(
            watch.worstGap() < kGapBound,
            qPrintable(QStringLiteral("event loop stood still for %1 ms").arg(watch.worstGap())));
        qInfo("worst gap %lld ms, memory growth %lld KiB, %lld lines on the port", watch.worstGap(),
              watch.growth() >> 10, qint64(watch.lines().size()));
    }

    // A reset in the middle of a reply: the half reply is forgotten, the loss is reported
    // once, and a new connection starts clean.
    void resetInTheMiddleOfAReply()
    {
        HostileBroker broker;
        BrokerLink link;
        link.setSerialPort(1, m_naming);
        QSignalSpy lost(&link, &BrokerLink::connectionError);
        link.connectToBroker(QStringLiteral("127.0.0.1"), broker.port());
        QTRY_VERIFY(broker.peer() && link.serial().isOpen());

        const qsizetype cut = kReply.indexOf("lam") + 6;
        broker.peer()->write(kReply.left(cut));
        QTRY_VERIFY(link.pendingReplyBytes() == cut);
        broker.reset();
        QTRY_COMPARE(lost.size(), 1);
        QCOMPARE(lost.at(0).at(0).toInt(), 10054);

        link.connectToBroker(QStringLiteral("127.0.0.1"), broker.port());
        QTRY_VERIFY(broker.peer() && link.isConnected());
        // The rest of the cut reply must not join up with the half that came before.
        broker.peer()->write(kReply.mid(cut) + "\r\n" + kReply + "\r\n");
        const QByteArray line = sentenceOf("09") + "\r\n";
        QCOMPARE(m_pty->read(int(line.size())), line);
        QTest::qWait(100);
        QCOMPARE(m_pty->readAvailable(), QByteArray());
        QCOMPARE(lost.size(), 1);
    }

private:
    enum Input { Garbage, HugeReply, BinaryValues, InjectedValues, Dripped, FullSpeed };

    std::unique_ptr<PtyPair> m_pty;
    SerialDeviceNaming m_naming;
};

QTEST_GUILESS_MAIN(TestHostileBroker)
#include "tst_hostilebroker.moc"
