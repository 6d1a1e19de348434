#include "feed/BrokerLink.h"

#include "feed/ReplyDecoder.h"

#include <QTime>

#include <algorithm>

using namespace std::chrono_literals;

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
    // Queued, so that an error found inside connectToHost never cuts into the step that
    // asked for the connection. An error that arrives once its attempt has been given up
    // belongs to no connection of ours.
    connect(&m_socket, &QTcpSocket::errorOccurred, this,
            [this](QAbstractSocket::SocketError error) {
                QMetaObject::invokeMethod(
                    this,
                    [this, error, attempt = m_attempt] {
                        if (attempt == m_attempt)
                            handleSocketError(error);
                    },
                    Qt::QueuedConnection);
            });
    connect(&m_socket, &QTcpSocket::disconnected, this, [this] {
        if (m_reconnect && m_connected && !m_closing)
            loseConnection();
    });
    m_retryTimer.setSingleShot(true);
    connect(&m_retryTimer, &QTimer::timeout, this, &BrokerLink::attempt);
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
    m_retryTimer.stop();
    m_socket.abort();
}

QList<std::chrono::milliseconds> BrokerLink::DefaultReconnectPauses()
{
    return {1s, 2s, 4s, 8s, 10s};
}

void BrokerLink::setReconnectPauses(QList<std::chrono::milliseconds> pauses)
{
    if (!pauses.isEmpty())
        m_pauses = std::move(pauses);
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
    m_host = host;
    m_port = port;
    m_tries = 0;
    m_lostAt.clear();
    m_closing = false;
    attempt();
}

// One socket serves every attempt: the one before is dropped first, so at most one
// connection is held, and nothing is left behind however often the broker is tried.
void BrokerLink::attempt()
{
    ++m_attempt;
    m_connected = false;
    m_silentPolls = 0;
    m_framer.clear();
    m_socket.abort();
    m_socket.connectToHost(m_host, quint16(m_port));
}

void BrokerLink::retryLater()
{
    ++m_tries;
    const std::chrono::milliseconds pause =
        m_pauses.at(std::min<qsizetype>(m_tries - 1, m_pauses.size() - 1));
    m_retryTimer.start(pause);
    if (m_lostAt.isEmpty()) {
        const auto seconds = std::chrono::ceil<std::chrono::seconds>(pause).count();
        Q_EMIT brokerWaitChanged(tr("Waiting for the broker at %1:%2 — next try in %3 s")
                                     .arg(m_host)
                                     .arg(m_port)
                                     .arg(seconds));
    } else {
        Q_EMIT brokerWaitChanged(
            tr("Broker lost at %1 — reconnecting, try %2").arg(m_lostAt).arg(m_tries));
    }
}

void BrokerLink::loseConnection()
{
    m_lostAt = QTime::currentTime().toString(QStringLiteral("HH:mm:ss"));
    m_connected = false;
    m_tries = 0;
    ++m_attempt;
    m_socket.abort();
    m_framer.clear();
    retryLater();
}

void BrokerLink::closeConnection()
{
    m_closing = true;
    m_retryTimer.stop();
    ++m_attempt;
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
    if (m_reconnect && m_connected && m_silentPolls >= kSilentPollsForLost) {
        loseConnection();
        return;
    }
    m_socket.write(kPollLine.data(), kPollLine.size());
    ++m_silentPolls;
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
    m_silentPolls = 0;
    m_socket.write(kRegistrationLine.data(), kRegistrationLine.size());
    if (m_tries > 0 || !m_lostAt.isEmpty())
        Q_EMIT brokerWaitChanged(QString());
    m_tries = 0;
    m_lostAt.clear();
    Q_EMIT connected();
    // A new connection after a lost one finds the port still open, and keeps it.
    if (!m_serial.isOpen())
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
    if (!delivery.isEmpty())
        m_silentPolls = 0;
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
    if (m_sender.send(decoded.sentence, decoded.altitude))
        Q_EMIT sentenceSent(decoded.sentence);
}

void BrokerLink::handleSocketError(QAbstractSocket::SocketError error)
{
    if (m_closing)
        return;
    if (m_reconnect) {
        if (m_retryTimer.isActive())
            return; // this attempt is already given up
        if (m_connected)
            loseConnection();
        else
            retryLater();
        return;
    }
    const int number = WinSockErrorNumber(error);
    if (m_connected)
        Q_EMIT connectionError(number);
    else
        Q_EMIT connectionFailed(number);
}
