#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QObject>
#include <QSocketNotifier>

// One navigation program connected to the TCP output, held as the bare socket the server
// accepted. A QTcpSocket closes a connection as soon as its peer ends its own sending, and
// a program that only listens may do that at once (nc does when its input ends); here the
// end of a client's input only stops the reading, and sending goes on until a send fails.
// Whatever the client sends is read only to be thrown away.
class NmeaClient : public QObject
{
    Q_OBJECT

public:
    // Takes over `socket`; `sendBufferSize` bytes of system buffer for what it is sent.
    NmeaClient(qintptr socket, int sendBufferSize, QObject *parent = nullptr);
    ~NmeaClient() override;

    // Sends what the system takes now and keeps the rest for when it takes more. False
    // once a send has failed: the connection is gone and the socket closed.
    bool write(QByteArrayView bytes);
    // What the system would not take yet.
    qint64 bytesToWrite() const { return m_backlog.size(); }
    bool isOpen() const { return m_socket != kNoSocket; }
    // The client has ended its sending; it may still be listening.
    bool inputEnded() const { return m_inputEnded; }
    void close();

Q_SIGNALS:
    // A send or a read failed: the client is gone. The socket is closed by then.
    void failed();

private:
    static constexpr qintptr kNoSocket = -1;

    void readAndDiscard();
    bool flush();
    void fail();

    qintptr m_socket = kNoSocket;
    QSocketNotifier m_readable;
    QSocketNotifier m_writable;
    QByteArray m_backlog;
    bool m_inputEnded = false;
};
