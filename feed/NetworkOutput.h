#pragma once

#include "feed/NetworkOutputSettings.h"
#include "feed/PositionOutput.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QString>
#include <QTcpServer>
#include <QTimer>
#include <QUdpSocket>

#include <chrono>
#include <functional>

class QHostInfo;
class NmeaClient;

// Position sentences for navigation programs on the network: a TCP server on every
// address (IPv4 and IPv6) whose clients each get every line from the moment they connect,
// and UDP datagrams to one host, which may be a broadcast address. A client that falls
// behind is dropped rather than waited for. A port that cannot be had, a host that cannot
// be found or sends that fail are reported through faultChanged for as long as they last;
// nothing here blocks or throws.
class NetworkOutput : public QObject, public PositionOutput
{
    Q_OBJECT

public:
    static constexpr int kMaxClients = 16;
    // About eight minutes of sentences: a client this far behind is not reading.
    static constexpr qint64 kMaxClientBacklog = 64 * 1024;
    static constexpr int kClientSendBuffer = 16 * 1024;
    // How often a port in use or a host not found is tried again.
    static constexpr std::chrono::milliseconds kRetryPeriod{2000};

    explicit NetworkOutput(QObject *parent = nullptr);
    ~NetworkOutput() override;

    // Starts, stops or moves the outputs to match `settings`. Clients stay connected
    // while the TCP port stays the same. Settings with a problem stop both outputs and
    // the problem becomes the fault.
    void apply(const NetworkOutputSettings &settings);
    const NetworkOutputSettings &settings() const { return m_settings; }

    // The RMC sentence as a checksummed line, then its GGA line when GGA is on: to every
    // client in one write, and to the UDP host as one datagram each.
    void sendPosition(QByteArrayView rmcSentence, QByteArrayView altitude) override;
    // The same lines built from a position of the live feed at full precision.
    void sendPrecisePosition(const Position &position) override;

    // Whether positions go anywhere on the network: the TCP server or UDP is turned on.
    bool isOn() const override { return m_settings.tcpEnabled || m_settings.udpEnabled; }
    int clientCount() const { return int(m_clients.size()); }
    // Every lasting fault, one after another; empty when all is well.
    QString fault() const { return m_fault; }
    // What is said when the TCP port cannot be had: in use, not permitted or otherwise,
    // then the system's reason.
    static QString tcpPortFault(int port, QAbstractSocket::SocketError error,
                                const QString &reason);
    // What the output really does now, in one line: the TCP server serving its clients or
    // waiting for its port, UDP going to its host or waiting for it to be found, or
    // nothing because the settings cannot be used.
    QString status() const;

Q_SIGNALS:
    void clientCountChanged(int count);
    void faultChanged(const QString &text);
    // status() may say something else now.
    void statusChanged();

private:
    bool wantsTcp() const;
    bool wantsUdp() const;
    void startServer();
    void stopServer();
    void takeClient(qintptr socket);
    void dropClient(NmeaClient *client);
    void startUdp();
    void stopUdp();
    void handleLookup(const QHostInfo &info);
    void useUdpAddress(QHostAddress address);
    void sendLines(const QByteArray &rmc, const QByteArray &gga);
    void sendDatagram(const QByteArray &line);
    void retry();
    void updateRetry();
    void updateFault();

    NetworkOutputSettings m_settings;
    // Hands each new connection over as a bare socket, for an NmeaClient to hold.
    class Listener : public QTcpServer
    {
    public:
        std::function<void(qintptr socket)> take;

    protected:
        void incomingConnection(qintptr socket) override { take(socket); }
    };

    Listener m_server;
    QList<NmeaClient *> m_clients;
    QUdpSocket m_udp;
    QString m_udpHost;
    QHostAddress m_udpAddress; // null until the host is found
    int m_lookupId = -1;
    QTimer m_retryTimer;
    QString m_settingsFault;
    QString m_tcpFault;
    QString m_tcpWaiting; // why the server waits for its port, in a few words
    QString m_udpFault;
    QString m_udpWaiting; // why UDP waits for its host, in a few words
    QString m_fault;
};
