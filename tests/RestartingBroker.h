#pragma once

#include "tests/TestSupport.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>

#include <functional>

// A broker on loopback that can go away and come back on the same port, as one does when
// its simulator restarts. It keeps the lines of each connection apart, counts the
// connections it holds at once, and answers each poll with `reply` unless that is empty.
class RestartingBroker : public QObject
{
public:
    explicit RestartingBroker(quint16 port = 0)
    {
        if (port)
            m_server.listen(QHostAddress::LocalHost, port);
        else
            ListenOnLowPort(m_server);
        m_port = m_server.serverPort();
        QObject::connect(&m_server, &QTcpServer::newConnection, this, [this] { take(); });
    }

    qint16 port() const { return qint16(m_port); }
    // The answer to every poll; empty: a broker that never says anything.
    QByteArray reply;

    // Gone: nothing listening, and every connection reset, or closed in good order.
    void stop(bool reset = true)
    {
        m_server.close();
        for (QTcpSocket *peer : std::as_const(m_peers)) {
            if (peer && reset)
                peer->abort();
            else if (peer)
                peer->disconnectFromHost();
        }
    }
    // Back on the same port.
    bool start() { return m_server.listen(QHostAddress::LocalHost, m_port); }

    // The lines each connection sent, one list per connection, first connection first.
    const QList<QList<QByteArray>> &connections() const { return m_lines; }
    int registrations() const
    {
        int count = 0;
        for (const QList<QByteArray> &lines : m_lines)
            count += int(lines.count("register Tavrin Version=1.01"));
        return count;
    }
    int mostHeldAtOnce() const { return m_mostHeld; }
    // Sends bytes on the newest connection.
    void sendToLatest(const QByteArray &bytes)
    {
        if (!m_peers.isEmpty() && m_peers.last()) {
            m_peers.last()->write(bytes);
            m_peers.last()->flush();
        }
    }

private:
    void take()
    {
        while (QTcpSocket *peer = m_server.nextPendingConnection()) {
            const qsizetype index = m_lines.size();
            m_lines.emplaceBack();
            m_peers.append(peer);
            m_received.emplaceBack();
            ++m_held;
            m_mostHeld = std::max(m_mostHeld, m_held);
            QObject::connect(peer, &QTcpSocket::disconnected, this, [this, peer] {
                --m_held;
                peer->deleteLater();
            });
            QObject::connect(peer, &QTcpSocket::readyRead, this, [this, peer, index] {
                QByteArray &received = m_received[index];
                received += peer->readAll();
                while (received.contains("\r\n")) {
                    const qsizetype end = received.indexOf("\r\n");
                    const QByteArray line = received.left(end);
                    received.remove(0, end + 2);
                    m_lines[index].append(line);
                    if (line.startsWith("get ") && !reply.isEmpty())
                        peer->write(reply + "\r\n");
                }
            });
        }
    }

    QTcpServer m_server;
    quint16 m_port = 0;
    QList<QPointer<QTcpSocket>> m_peers;
    QList<QByteArray> m_received;
    QList<QList<QByteArray>> m_lines;
    int m_held = 0;
    int m_mostHeld = 0;
};
