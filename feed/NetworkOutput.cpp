#include "feed/NetworkOutput.h"

#include "feed/NmeaClient.h"
#include "feed/NmeaSentences.h"

#include <QHostInfo>
#include <QStringList>

namespace {

// The lines for one position, each checksummed and ending in CR LF.
struct PositionLines
{
    QByteArray rmc;
    QByteArray gga; // empty when GGA is off or the RMC holds no fix
};

PositionLines positionLines(QByteArrayView rmcSentence, QByteArrayView altitude, bool withGga)
{
    PositionLines lines{NmeaLine(rmcSentence), {}};
    if (withGga) {
        if (const std::optional<QByteArray> gga = GgaSentence(rmcSentence, altitude))
            lines.gga = NmeaLine(*gga);
    }
    return lines;
}

} // namespace

NetworkOutput::NetworkOutput(QObject *parent)
    : QObject(parent)
{
    m_server.take = [this](qintptr socket) { takeClient(socket); };
    connect(&m_retryTimer, &QTimer::timeout, this, &NetworkOutput::retry);
    // Nothing is expected back on the UDP socket; whatever comes is dropped so that it
    // cannot pile up.
    connect(&m_udp, &QUdpSocket::readyRead, this, [this] {
        while (m_udp.hasPendingDatagrams())
            m_udp.readDatagram(nullptr, 0);
    });
}

NetworkOutput::~NetworkOutput()
{
    // Clients go before the server that owns them, so none reports to a half-destroyed
    // output.
    stopServer();
    stopUdp();
}

void NetworkOutput::apply(const NetworkOutputSettings &settings)
{
    const NetworkOutputSettings previous = m_settings;
    m_settings = settings;
    m_settingsFault = NetworkOutputSettingsProblem(settings);

    if (!wantsTcp())
        stopServer();
    else if (!m_server.isListening() || m_server.serverPort() != settings.tcpPort) {
        stopServer();
        startServer();
    }

    const QString host = settings.udpHost.trimmed();
    if (!wantsUdp())
        stopUdp();
    else if (host != m_udpHost || settings.udpPort != previous.udpPort) {
        stopUdp();
        m_udpHost = host;
        startUdp();
    }

    updateRetry();
    updateFault();
}

void NetworkOutput::sendPosition(QByteArrayView rmcSentence, QByteArrayView altitude)
{
    const bool toClients = !m_clients.isEmpty();
    const bool toUdp = !m_udpAddress.isNull();
    if (!toClients && !toUdp)
        return;
    const PositionLines lines = positionLines(rmcSentence, altitude, m_settings.ggaEnabled);

    if (toClients) {
        const QByteArray both = lines.rmc + lines.gga;
        // A copy: dropping a client changes the list.
        const QList<NmeaClient *> clients = m_clients;
        for (NmeaClient *client : clients) {
            // Only what the system would not take waits here: the client is not reading.
            if (!client->write(both) || client->bytesToWrite() > kMaxClientBacklog)
                dropClient(client);
        }
    }
    if (toUdp) {
        sendDatagram(lines.rmc);
        if (!lines.gga.isEmpty())
            sendDatagram(lines.gga);
    }
}

bool NetworkOutput::wantsTcp() const
{
    return m_settings.tcpEnabled && m_settingsFault.isEmpty();
}

bool NetworkOutput::wantsUdp() const
{
    return m_settings.udpEnabled && m_settingsFault.isEmpty();
}

void NetworkOutput::startServer()
{
    const int port = m_settings.tcpPort;
    // Any is both IPv4 and IPv6 at once; on a system without IPv6, IPv4 alone.
    if (m_server.listen(QHostAddress::Any, quint16(port))) {
        m_tcpFault.clear();
        return;
    }
    m_tcpFault = tcpPortFault(port, m_server.serverError(), m_server.errorString());
}

QString NetworkOutput::tcpPortFault(int port, QAbstractSocket::SocketError error,
                                    const QString &reason)
{
    switch (error) {
    case QAbstractSocket::AddressInUseError:
        return tr("TCP port %1 is in use: %2").arg(port).arg(reason);
    case QAbstractSocket::SocketAccessError:
        return tr("TCP port %1 is not permitted: %2").arg(port).arg(reason);
    default:
        return tr("TCP port %1 cannot be opened: %2").arg(port).arg(reason);
    }
}

void NetworkOutput::stopServer()
{
    m_server.close();
    m_tcpFault.clear();
    const bool hadClients = !m_clients.isEmpty();
    const QList<NmeaClient *> clients = m_clients;
    m_clients.clear();
    for (NmeaClient *client : clients) {
        client->disconnect(this);
        client->close();
        client->deleteLater();
    }
    if (hadClients)
        Q_EMIT clientCountChanged(0);
}

void NetworkOutput::takeClient(qintptr socket)
{
    auto *client = new NmeaClient(socket, kClientSendBuffer, this);
    if (m_clients.size() >= kMaxClients) {
        delete client; // closes it
        return;
    }
    connect(client, &NmeaClient::failed, this, [this, client] { dropClient(client); });
    m_clients.append(client);
    Q_EMIT clientCountChanged(clientCount());
}

void NetworkOutput::dropClient(NmeaClient *client)
{
    if (!m_clients.removeOne(client))
        return;
    client->disconnect(this);
    client->close();
    client->deleteLater();
    Q_EMIT clientCountChanged(clientCount());
}

void NetworkOutput::startUdp()
{
    const QHostAddress literal(m_udpHost);
    if (!literal.isNull()) {
        useUdpAddress(literal);
        return;
    }
    // Looked up once, away from this thread; lines for UDP are dropped until it is found.
    m_lookupId = QHostInfo::lookupHost(m_udpHost, this, &NetworkOutput::handleLookup);
}

void NetworkOutput::stopUdp()
{
    if (m_lookupId != -1)
        QHostInfo::abortHostLookup(m_lookupId);
    m_lookupId = -1;
    m_udpHost.clear();
    m_udpAddress.clear();
    m_udpFault.clear();
    m_udp.close();
}

void NetworkOutput::handleLookup(const QHostInfo &info)
{
    if (info.lookupId() != m_lookupId)
        return; // an answer for a host given up on since
    m_lookupId = -1;
    const QList<QHostAddress> addresses = info.addresses();
    if (info.error() != QHostInfo::NoError || addresses.isEmpty()) {
        m_udpFault = tr("UDP host %1 cannot be found").arg(m_udpHost);
    } else {
        // Receivers listening on IPv4 are the common case, and only IPv4 has broadcast.
        QHostAddress chosen = addresses.first();
        for (const QHostAddress &address : addresses) {
            if (address.protocol() == QAbstractSocket::IPv4Protocol) {
                chosen = address;
                break;
            }
        }
        useUdpAddress(chosen);
    }
    updateRetry();
    updateFault();
}

void NetworkOutput::useUdpAddress(QHostAddress address)
{
    bool mapped = false;
    const quint32 ipv4 = address.toIPv4Address(&mapped);
    if (mapped)
        address.setAddress(ipv4);
    // A socket of the address's own family: a broadcast goes out on IPv4 only.
    const QHostAddress local = address.protocol() == QAbstractSocket::IPv6Protocol
                                   ? QHostAddress(QHostAddress::AnyIPv6)
                                   : QHostAddress(QHostAddress::AnyIPv4);
    m_udp.close();
    if (!m_udp.bind(local, 0)) {
        m_udpFault = tr("UDP to %1 cannot be sent: %2").arg(m_udpHost, m_udp.errorString());
        return;
    }
    m_udpAddress = address;
    m_udpFault.clear();
}

void NetworkOutput::sendDatagram(const QByteArray &line)
{
    const qint64 sent = m_udp.writeDatagram(line, m_udpAddress, quint16(m_settings.udpPort));
    if (sent == line.size()) {
        if (!m_udpFault.isEmpty()) {
            m_udpFault.clear();
            updateFault();
        }
        return;
    }
    // Told once; the fault stays as first worded until a send gets through again.
    if (m_udpFault.isEmpty()) {
        m_udpFault = tr("UDP sends to %1:%2 fail: %3")
                         .arg(m_udpHost)
                         .arg(m_settings.udpPort)
                         .arg(m_udp.errorString());
        updateFault();
    }
}

void NetworkOutput::retry()
{
    if (wantsTcp() && !m_server.isListening())
        startServer();
    if (wantsUdp() && m_udpAddress.isNull() && m_lookupId == -1)
        startUdp();
    updateRetry();
    updateFault();
}

void NetworkOutput::updateRetry()
{
    const bool needed = (wantsTcp() && !m_server.isListening()) ||
                        (wantsUdp() && m_udpAddress.isNull() && m_lookupId == -1);
    if (!needed)
        m_retryTimer.stop();
    else if (!m_retryTimer.isActive())
        m_retryTimer.start(kRetryPeriod);
}

void NetworkOutput::updateFault()
{
    QStringList faults;
    for (const QString *fault : {&m_settingsFault, &m_tcpFault, &m_udpFault}) {
        if (!fault->isEmpty())
            faults.append(*fault);
    }
    const QString text = faults.join(QStringLiteral("; "));
    if (text == m_fault)
        return;
    m_fault = text;
    Q_EMIT faultChanged(m_fault);
}
