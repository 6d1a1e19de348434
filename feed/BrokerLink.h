#pragma once

#include "feed/GeoidModel.h"
#include "feed/NetworkOutput.h"
#include "feed/PositionClock.h"
#include "feed/PositionSender.h"
#include "feed/ReplyFramer.h"
#include "feed/SerialChannel.h"

#include <QByteArrayView>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QTcpSocket>
#include <QTimer>

#include <chrono>
#include <functional>
#include <memory>

// Keeps a decoded position (its sentence and altitude) before it is shown and sent, the
// way a log recording does. Returns a notice for the user when keeping it failed for
// good, empty text otherwise.
using PositionRecorder =
    std::function<QString(const QByteArray &sentence, const QByteArray &altitude)>;

// The client window's conversation with the data broker: connect, register, poll
// every 1080 ms, decode each reply and pass its sentence to the recorder, the window
// and the position sender (the serial port, then the network), in that order.
//
// With reconnecting on, a broker that cannot be reached or is lost (closed, reset, an
// error, or silent for kSilentPollsForLost polls) is tried again after a pause, the
// pauses growing along the list until its last, which repeats. Each new connection
// starts with an empty reply buffer and registers again; the serial port stays open.
class BrokerLink : public QObject
{
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds kPollPeriod{1080};
    // A connected broker that has sent no byte since this many polls went out is lost.
    static constexpr int kSilentPollsForLost = 5;
    // The pauses before each try of a broker not reached or lost; the last repeats.
    static QList<std::chrono::milliseconds> DefaultReconnectPauses();
    // The broker knows the program by this line, whatever the package's version.
    static constexpr QByteArrayView kRegistrationLine = "register Tavrin Version=1.01\r\n";
    static constexpr QByteArrayView kPollLine =
        "get hrs min lad lam las lod lom los gnd trk var alt gea\r\n";

    explicit BrokerLink(QObject *parent = nullptr);
    ~BrokerLink() override;

    // The serial port that positions go to once connected, and the device it names.
    void setSerialPort(qint16 portNumber, SerialDeviceNaming naming = DefaultSerialDevice);
    void setRecorder(PositionRecorder recorder) { m_recorder = std::move(recorder); }
    // Where positions go on the network, and what the serial line's lines look like;
    // none: the serial line alone, bare sentences.
    void setNetworkOutput(NetworkOutput *output);
    // One more place every position goes, after the network; added once however often it
    // is given.
    void addOutput(PositionOutput *output)
    {
        m_sender.removeOutput(output);
        m_sender.addOutput(output);
    }
    // Off: a failed attempt or a lost connection is only reported (connectionFailed,
    // connectionError). On: it is tried again, and brokerWaitChanged says so.
    void setReconnect(bool on) { m_reconnect = on; }
    bool reconnects() const { return m_reconnect; }
    // An empty list keeps the one it had.
    void setReconnectPauses(QList<std::chrono::milliseconds> pauses);
    // The clock that gives each position its seconds and UTC date; the system's by default.
    void setComputerClock(ComputerClock clock)
    {
        m_positionClock = PositionClock(std::move(clock));
    }

    // From now on one poll request goes out every 1080 ms.
    void startPolling();
    void connectToBroker(const QString &host, qint16 port);
    // Closes the connection or the attempt and stops trying again; replies still in
    // transit are dropped.
    void closeConnection();
    void closeSerial();

    bool isConnected() const { return m_connected; }
    // Reconnecting: the tries since the broker was last connected (or since the start).
    int tries() const { return m_tries; }
    bool isWaitingToRetry() const { return m_retryTimer.isActive(); }
    // Bytes received that are not yet part of a whole reply; never more than the framer's bound.
    qsizetype pendingReplyBytes() const { return m_framer.pendingSize(); }
    SerialChannel &serial() { return m_serial; }

    // The WinSock number a user can look up for a socket error.
    static int WinSockErrorNumber(QAbstractSocket::SocketError error);

Q_SIGNALS:
    // The status text of the window changed: a banner, a sentence, a notice.
    void statusTextChanged(const QString &text);
    void connected();
    // The connection attempt failed: no connection was ever made.
    void connectionFailed(int errorNumber);
    // Something failed after the connection was made.
    void connectionError(int errorNumber);
    // A lasting fault the user must see until it is over; empty when it is over.
    void serialFaultChanged(const QString &text);
    void logFaultChanged(const QString &text);
    void sentenceSent(const QByteArray &sentence);
    // Reconnecting: what the wait for the broker is, for as long as it lasts ("Waiting
    // for the broker at ...", "Broker lost at ..."); empty once connected again.
    void brokerWaitChanged(const QString &text);

private:
    void sendPoll();
    void handleConnected();
    void handleData();
    void handleSocketError(QAbstractSocket::SocketError error);
    void attempt();
    void retryLater();
    void loseConnection();
    void handleReply(const QByteArray &reply);
    void openSerial();

    QTcpSocket m_socket;
    QTimer m_pollTimer;
    SerialChannel m_serial;
    PositionSender m_sender{m_serial};
    ReplyFramer m_framer;
    PositionRecorder m_recorder;
    QPointer<NetworkOutput> m_network;
    PositionClock m_positionClock;
    std::unique_ptr<GeoidModel> m_geoid; // made with the first position
    qint16 m_serialPortNumber = 1;
    bool m_connected = false;
    bool m_closing = false;

    bool m_reconnect = false;
    QList<std::chrono::milliseconds> m_pauses = DefaultReconnectPauses();
    QTimer m_retryTimer;
    QString m_host;
    qint16 m_port = 0;
    int m_tries = 0;       // failed tries since the last connection
    QString m_lostAt;      // when the last connection was lost; empty before any loss
    int m_silentPolls = 0; // polls sent since the broker last sent a byte
    quint64 m_attempt = 0; // errors of an earlier attempt are not this one's
};
