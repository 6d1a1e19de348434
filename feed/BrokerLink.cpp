#include "feed/BrokerLink.h"

#include "feed/ReplyDecoder.h"

BrokerLink::BrokerLink(QObject *parent)
    : QObject(parent)
{
    // A coarse timer may be off by 5%; polls must keep their 1080 ms without drift.
    m_pollTimer.setTimerType(Qt::PreciseTimer);
    // A broker that sends faster than replies are handled is held back by TCP, instead of
    // its backlog being read in here all at once.
    m_socket.setReadBufferSize(64 * 1024);
    connect(&m_pollTimer, &QTimer::timeout, this, &BrokerLink::sendPoll);
    connect(&m_socket, &QTcpSocket::connected, this, &BrokerLink::handleConnected);
    connect(&m_socket, &QTcpSocket::readyRead, this, &BrokerLink::handleData);
    // Queued, so that an error found inside connectToHost never cuts into the
    // step that asked for the connection.
    connect(&m_socket, &QTcpSocket::errorOccurred, this, &BrokerLink::handleSocketError,
            Qt::QueuedConnection);
    m_sender.setSerialForm(
        [this] { return m_network ? SerialLineFormOf(m_network->settings()) : SerialLineForm{}; });
    connect(&m_serial, &SerialChannel::failed, this, [this](const QString &reason) {
        Q_EMIT serialFaultChanged(tr("Serial port %1 failed (%2): no sentences are sent.")
                                      .arg(m_serial.portNumber())
                                      .arg(reason));
    });
}

BrokerLink::~BrokerLink()
{
    m_closing = true;
    m_socket.abort();
}

void BrokerLink::setSerialPort(qint16 portNumber, SerialDeviceNaming naming)
{
    m_serialPortNumber = portNumber;
    m_serial.setDeviceNaming(std::move(naming));
}

void BrokerLink::setNetworkOutput(NetworkOutput *output)
{
    m_sender.removeOutput(m_network);
    m_network = output;
    m_sender.addOutput(output);
}

void BrokerLink::startPolling()
{
    m_pollTimer.start(kPollPeriod);
}

void BrokerLink::connectToBroker(const QString &host, qint16 port)
{
    m_connected = false;
    m_closing = false;
    m_framer.clear();
    m_socket.connectToHost(host, quint16(port));
}

void BrokerLink::closeConnection()
{
    m_closing = true;
    m_socket.abort();
}

void BrokerLink::closeSerial()
{
    m_serial.close();
}

int BrokerLink::WinSockErrorNumber(QAbstractSocket::SocketError error)
{
    switch (error) {
    case QAbstractSocket::ConnectionRefusedError:
        return 10061; // WSAECONNREFUSED
    case QAbstractSocket::RemoteHostClosedError:
        return 10054; // WSAECONNRESET
    case QAbstractSocket::HostNotFoundError:
        return 11001; // WSAHOST_NOT_FOUND
    case QAbstractSocket::SocketAccessError:
        return 10013; // WSAEACCES
    case QAbstractSocket::SocketResourceError:
        return 10055; // WSAENOBUFS
    case QAbstractSocket::SocketTimeoutError:
        return 10060; // WSAETIMEDOUT
    case QAbstractSocket::NetworkError:
        return 10050; // WSAENETDOWN
    case QAbstractSocket::AddressInUseError:
        return 10048; // WSAEADDRINUSE
    case QAbstractSocket::SocketAddressNotAvailableError:
        return 10049; // WSAEADDRNOTAVAIL
    case QAbstractSocket::UnsupportedSocketOperationError:
        return 10045; // WSAEOPNOTSUPP
    default:
        return 10000 + int(error) + 1000; // outside the WinSock range: unknown
    }
}

void BrokerLink::sendPoll()
{
    // A poll while no connection is up is dropped, not queued: the first line a
    // broker reads on a new connection is always the registration line.
    if (m_socket.state() != QAbstractSocket::ConnectedState)
        return;
    m_socket.write(kPollLine.data(), kPollLine.size());
    // What came before the poll is closed: a banner still open goes out now, and a
    // fragment of a reply is rejected instead of waiting to be glued to the next one.
    const ReplyFramer::Output closed = m_framer.pollSent();
    for (const QString &notice : closed.notices)
        Q_EMIT statusTextChanged(notice);
    for (const QByteArray &reply : closed.replies)
        handleReply(reply);
}

void BrokerLink::handleConnected()
{
    m_connected = true;
    m_socket.write(kRegistrationLine.data(), kRegistrationLine.size());
    Q_EMIT connected();
    openSerial();
}

void BrokerLink::openSerial()
{
    m_serial.selectPort(m_serialPortNumber);
    m_serial.applySettings(kNmeaLineSettings);
    if (m_serial.open()) {
        Q_EMIT serialFaultChanged(QString());
        return;
    }
    Q_EMIT serialFaultChanged(tr("Serial port %1 (%2) could not be opened: %3. "
                                 "No sentences are sent.")
                                  .arg(m_serialPortNumber)
                                  .arg(m_serial.deviceName(), m_serial.errorString()));
}

void BrokerLink::handleData()
{
    const QByteArray delivery = m_socket.readAll();
    if (m_closing)
        return;
    const ReplyFramer::Output framed = m_framer.feed(delivery);
    for (const QString &notice : framed.notices)
        Q_EMIT statusTextChanged(notice);
    for (const QByteArray &reply : framed.replies)
        handleReply(reply);
}

void BrokerLink::handleReply(const QByteArray &reply)
{
    const DecodedReply decoded = DecodeReply(reply);
    switch (decoded.kind) {
    case DecodedReply::Kind::Empty:
        return;
    case DecodedReply::Kind::Banner:
        Q_EMIT statusTextChanged(QString::fromLatin1(decoded.banner));
        return;
    case DecodedReply::Kind::Invalid:
        Q_EMIT statusTextChanged(tr("Reply rejected: %1").arg(decoded.reason));
        return;
    case DecodedReply::Kind::Position:
        break;
    }
    if (m_recorder) {
        const QString fault = m_recorder(decoded.sentence, decoded.altitude);
        if (!fault.isEmpty())
            Q_EMIT logFaultChanged(fault);
    }
    Q_EMIT statusTextChanged(QString::fromLatin1(decoded.sentence + "\r\n"));
    std::optional<Position> position = decoded.position;
    if (position) {
        const QDateTime time = m_positionClock.timeOf(position->time);
        position->date = time.date();
        position->time = time.time();
        if (!m_geoid)
            m_geoid = std::make_unique<GeoidModel>();
        position->geoidSeparationMetres =
            m_geoid->separation(position->latitudeDegrees(), position->longitudeDegrees());
    }
    if (m_sender.send(decoded.sentence, position))
        Q_EMIT sentenceSent(decoded.sentence);
}

void BrokerLink::handleSocketError(QAbstractSocket::SocketError error)
{
    if (m_closing)
        return;
    const int number = WinSockErrorNumber(error);
    if (m_connected)
        Q_EMIT connectionError(number);
    else
        Q_EMIT connectionFailed(number);
}
