/*
 * Runs the demo broker's TCP side. DemoBrokerServer accepts connections and gives each one a
 * Session, which splits incoming bytes into lines, answers "get" polls from the shared flight and
 * logs everything through SayLine. The flight is advanced only when a poll asks for it, by the
 * real time since the last advance times the time scale. Replies pass through a per-session queue
 * of pieces, written one per timer tick. This lets the fragment, join, damage and drop options
 * shape what is written without blocking the event loop.
 */
#include "app/DemoBrokerServer.h"

#include <QTcpSocket>
#include <QTimer>

#include <algorithm>
#include <cstdio>

namespace {

// A client that never ends its line is not worth unbounded memory.
constexpr qsizetype kMaxLineLength = 64 * 1024;

// Cuts the bytes into nearly equal consecutive pieces, with the count clamped to between 1 and the
// byte count. For example, 10 bytes in 3 parts end at 3, 6 and 10, giving pieces of 3, 3 and 4.
// Four bytes asked for 9 parts give 4 single bytes.
QByteArrayList split(const QByteArray &bytes, int parts)
{
    parts = std::clamp<qsizetype>(parts, 1, std::max<qsizetype>(bytes.size(), 1));
    QByteArrayList pieces;
    qsizetype start = 0;
    for (int i = 1; i <= parts; ++i) {
        const qsizetype end = bytes.size() * i / parts;
        pieces.append(bytes.mid(start, end - start));
        start = end;
    }
    return pieces;
}

} // namespace

void SayLine(const QString &line)
{
    // Each line is flushed, so output piped to another process is seen as it happens.
    std::fputs(qPrintable(line + QLatin1Char('\n')), stdout);
    std::fflush(stdout);
}

// One client connection: its line buffer, its reply count and its queue of writes.
class DemoBrokerServer::Session : public QObject
{
public:
    // The session is a child of the server and takes the socket as its own child, so deleting the
    // session on disconnection also deletes its socket.
    Session(DemoBrokerServer &server, QTcpSocket *socket, int id)
        : QObject(&server)
        , m_server(server)
        , m_socket(socket)
        , m_id(id)
    {
        m_socket->setParent(this);
        // Each fragment must leave as its own segment rather than wait to be coalesced.
        m_socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        m_pause.setSingleShot(true);
        m_pause.setInterval(kFragmentPause);

        m_peer = QStringLiteral("%1:%2")
                     .arg(m_socket->peerAddress().toString())
                     .arg(m_socket->peerPort());
        say(QStringLiteral("connected from %1").arg(m_peer));

        connect(m_socket, &QTcpSocket::readyRead, this, &Session::readLines);
        connect(m_socket, &QTcpSocket::disconnected, this, [this] {
            say(QStringLiteral("disconnected (%1)").arg(m_peer));
            deleteLater();
        });
        connect(&m_pause, &QTimer::timeout, this, &Session::writeNext);

        // The banner goes through the same queue as replies, but always in a single write.
        send(QByteArrayLiteral("Tavrin Demo Broker ") + kVersion + " ready\r\n", 1);
    }

private:
    void say(const QString &text) { SayLine(QStringLiteral("client %1: %2").arg(m_id).arg(text)); }

    void readLines()
    {
        m_input += m_socket->readAll();
        qsizetype end;
        // Lines that follow a closing reply are left unhandled, so no reply comes after the one
        // that ended the connection.
        while (!m_closing && (end = m_input.indexOf('\n')) >= 0) {
            QByteArray line = m_input.left(end);
            m_input.remove(0, end + 1);
            if (line.endsWith('\r'))
                line.chop(1);
            handleLine(line.trimmed());
        }
        // Only the unterminated tail can exceed the limit here, since complete lines were already
        // removed; it is thrown away whole.
        if (m_input.size() > kMaxLineLength) {
            if (m_server.m_options.verbose)
                say(QStringLiteral("ignored %1 bytes without a line end").arg(m_input.size()));
            m_input.clear();
        }
    }

    void handleLine(const QByteArray &line)
    {
        // A "get" line names fields separated by spaces. An empty field list, for example only
        // unknown names, falls through to the ignored case.
        if (line.startsWith("get ")) {
            const QByteArrayList names = line.mid(4).simplified().split(' ');
            const DemoBrokerFlight::Fields fields =
                DemoBrokerFlight::fields(m_server.flightNow().state(), names);
            if (!fields.isEmpty()) {
                answer(fields);
                return;
            }
        } else if (line.startsWith("register")) {
            say(QStringLiteral("registered: %1").arg(QString::fromLatin1(line)));
            return;
        }
        if (m_server.m_options.verbose)
            say(QStringLiteral("ignored: %1").arg(QString::fromLatin1(line)));
    }

    void answer(DemoBrokerFlight::Fields fields)
    {
        const DemoBrokerOptions &options = m_server.m_options;
        // Replies are counted from 1 per connection, and that number drives damage and drop. For
        // example, with --damage-every 3, replies 3, 6 and 9 are damaged.
        const int number = ++m_replies;

        if (options.damageEvery > 0 && number % options.damageEvery == 0) {
            auto damaged = std::find_if(fields.begin(), fields.end(),
                                        [](const auto &field) { return field.first == "lam"; });
            // fields is never empty here, since handleLine answers only non-empty lists, so the
            // first field is a valid fallback when no "lam" is present.
            if (damaged == fields.end())
                damaged = fields.begin();
            damaged->second = "x1y";
            say(QStringLiteral("reply %1 damaged: %2 %3")
                    .arg(number)
                    .arg(QString::fromLatin1(damaged->first),
                         QString::fromLatin1(damaged->second)));
        }

        const QByteArray reply = DemoBrokerFlight::join(fields) + "\r\n";
        // For example, with --drop-after 5 the fifth reply is the last one.
        const bool last = options.dropAfter > 0 && number >= options.dropAfter;

        // With join on, every other reply is held and sent with the following one. The last reply
        // before a drop is never held, so nothing is left unsent when the connection closes.
        if (options.join && m_held.isEmpty() && !last) {
            m_held = reply;
            say(QStringLiteral("reply %1 held back to go with the next one").arg(number));
            return;
        }
        if (!m_held.isEmpty()) {
            say(QStringLiteral("replies %1 and %2 sent in one write").arg(number - 1).arg(number));
            sent(m_held);
        }
        sent(reply);
        const QByteArray write = m_held + reply;
        m_held.clear();

        if (options.fragments > 1) {
            // split() is called here only to count the pieces for the message. The count can be
            // lower than asked when the write is short.
            const int parts = int(split(write, options.fragments).size());
            say(QStringLiteral("write of reply %1 split into %2 pieces, %3 ms apart")
                    .arg(number)
                    .arg(parts)
                    .arg(kFragmentPause.count()));
        }
        send(write, options.fragments);

        if (last) {
            m_closing = true;
            say(QStringLiteral("closing the connection after %1 replies").arg(number));
            // If pieces are still waiting on the timer, writeNext disconnects after the last of
            // them instead.
            if (!m_pause.isActive())
                m_socket->disconnectFromHost();
        }
    }

    void sent(const QByteArray &reply)
    {
        if (!m_server.m_options.quiet)
            say(QStringLiteral("sent %1").arg(QString::fromLatin1(reply.trimmed())));
    }

    void send(const QByteArray &bytes, int parts)
    {
        m_queue += split(bytes, parts);
        // Writes at once when no pause is running; otherwise the timer reaches the new pieces
        // after the ones already queued.
        if (!m_pause.isActive())
            writeNext();
    }

    void writeNext()
    {
        if (m_queue.isEmpty())
            return;
        m_socket->write(m_queue.takeFirst());
        m_socket->flush();
        // Each piece after the first waits kFragmentPause, so a reply in 3 pieces takes two 20 ms
        // pauses.
        if (!m_queue.isEmpty())
            m_pause.start();
        else if (m_closing)
            m_socket->disconnectFromHost(); // after what is still buffered has gone out
    }

    DemoBrokerServer &m_server;
    QTcpSocket *m_socket;
    const int m_id;
    QString m_peer;
    QByteArray m_input;
    QByteArray m_held;
    QByteArrayList m_queue;
    QTimer m_pause;
    int m_replies = 0;
    bool m_closing = false;
};

DemoBrokerServer::DemoBrokerServer(const DemoBrokerFlight::State &start,
                                   const DemoBrokerOptions &options, QObject *parent)
    : QObject(parent)
    , m_flight(start)
    , m_options(options)
{
    connect(&m_server, &QTcpServer::newConnection, this, &DemoBrokerServer::acceptConnections);
}

bool DemoBrokerServer::listen(const QHostAddress &address, quint16 port)
{
    if (!m_server.listen(address, port))
        return false;
    // The clock starts only once listening succeeds, and flightNow measures from that moment.
    m_clock.start();
    m_flownNanoseconds = 0;
    return true;
}

void DemoBrokerServer::acceptConnections()
{
    // Takes every pending connection at once, with session numbers counting up from 1.
    while (QTcpSocket *socket = m_server.nextPendingConnection())
        new Session(*this, socket, ++m_sessionCount);
}

const DemoBrokerFlight &DemoBrokerServer::flightNow()
{
    // The flight moves by the real time since the previous call, scaled by the time scale. For
    // example, 500 ms at --time-scale 2 advances it by 1.0 simulated second.
    const qint64 now = m_clock.nsecsElapsed();
    m_flight.advance(double(now - m_flownNanoseconds) * 1e-9 * m_options.timeScale);
    m_flownNanoseconds = now;
    return m_flight;
}
