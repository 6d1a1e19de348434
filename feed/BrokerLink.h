#pragma once

#include "feed/GeoidModel.h"
#include "feed/NetworkOutput.h"
#include "feed/PositionClock.h"
#include "feed/PositionSender.h"
#include "feed/ReplyFramer.h"
#include "feed/SerialChannel.h"

#include <QByteArrayView>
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
class BrokerLink : public QObject
{
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds kPollPeriod{1080};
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
    // The clock that gives each position its seconds and UTC date; the system's by default.
    void setComputerClock(ComputerClock clock)
    {
        m_positionClock = PositionClock(std::move(clock));
    }

    // From now on one poll request goes out every 1080 ms.
    void startPolling();
    void connectToBroker(const QString &host, qint16 port);
    // Closes the connection or the attempt; replies still in transit are dropped.
    void closeConnection();
    void closeSerial();

    bool isConnected() const { return m_connected; }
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

private:
    void sendPoll();
    void handleConnected();
    void handleData();
    void handleSocketError(QAbstractSocket::SocketError error);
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
};
