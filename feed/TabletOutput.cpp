/*
 * Sends each position to tablet apps over UDP: XGPS datagrams to one host, and GDL 90 frames
 * either to one configured host or to every app found through ForeFlight announcements on a
 * discovery port. apply() must come first: it aims each target, resolving host names in the
 * background, and starts or stops the heartbeat timer and the discovery socket. The heartbeat
 * sends GDL 90 heartbeats, retries failed lookups and forgets apps that fell silent. Faults from
 * the settings, lookups, sends and discovery are joined into one text, emitted whenever it
 * changes.
 */
#include "feed/TabletOutput.h"

#include "feed/Gdl90.h"
#include "feed/GeoidModel.h"
#include "feed/SentencePosition.h"
#include "feed/XgpsText.h"

#include <QHostInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>
#include <QTimeZone>

namespace {

QString endpoint(const QString &host, int port)
{
    // An IPv6 host contains colons, so it is bracketed: "::1" and 4000 give "[::1]:4000".
    return host.contains(QLatin1Char(':')) ? QStringLiteral("[%1]:%2").arg(host).arg(port)
                                           : QStringLiteral("%1:%2").arg(host).arg(port);
}

// An IPv4 address written as one, whatever form the system gave it in.
QHostAddress plain(QHostAddress address)
{
    // toIPv4Address succeeds for IPv4-mapped IPv6 addresses as well. Rewriting those as plain IPv4
    // lets one app match itself in m_apps whichever form a datagram arrives in, and sends it
    // through the IPv4 socket.
    bool mapped = false;
    const quint32 ipv4 = address.toIPv4Address(&mapped);
    if (mapped)
        address.setAddress(ipv4);
    return address;
}

// The port a ForeFlight announcement names, or nothing for anything else.
std::optional<quint16> announcedPort(const QByteArray &datagram)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(datagram, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();
    if (object.value(QStringLiteral("App")).toString() != QLatin1String("ForeFlight"))
        return std::nullopt;
    const QJsonValue port =
        object.value(QStringLiteral("GDL90")).toObject().value(QStringLiteral("port"));
    if (!port.isDouble())
        return std::nullopt;
    const double number = port.toDouble();
    // Only whole numbers from 1024 to 65535 count: 4000 is taken, while 4000.5 and 80 are not.
    if (number != double(qint64(number)) || number < 1024 || number > 65535)
        return std::nullopt;
    return quint16(number);
}

} // namespace

TabletOutput::TabletOutput(QObject *parent, ComputerClock clock)
    : QObject(parent)
    , m_clock(std::move(clock))
{
    // The timer only gets its period here; apply() starts it once GDL 90 is wanted.
    m_heartbeat.setInterval(kHeartbeatPeriod);
    connect(&m_heartbeat, &QTimer::timeout, this, &TabletOutput::sendHeartbeat);
    connect(&m_discovery, &QUdpSocket::readyRead, this, &TabletOutput::readAnnouncements);
    // Nothing is expected back on the sending sockets; whatever comes is dropped.
    for (QUdpSocket *socket : {&m_udp4, &m_udp6}) {
        connect(socket, &QUdpSocket::readyRead, this, [socket] {
            while (socket->hasPendingDatagrams())
                socket->readDatagram(nullptr, 0);
        });
    }
}

TabletOutput::~TabletOutput()
{
    // A lookup still running is abandoned, so it does not keep working for an object that is gone.
    for (Target *target : {&m_xgps, &m_gdl90}) {
        if (target->lookupId != -1)
            QHostInfo::abortHostLookup(target->lookupId);
    }
}

void TabletOutput::setHeartbeatPeriod(std::chrono::milliseconds period)
{
    m_heartbeat.setInterval(period);
}

bool TabletOutput::wantsXgps() const
{
    // A settings problem turns off both outputs until the settings are applied again.
    return m_settings.xgpsEnabled && m_settingsFault.isEmpty();
}

bool TabletOutput::wantsGdl90() const
{
    return m_settings.gdl90Enabled && m_settingsFault.isEmpty();
}

void TabletOutput::apply(const TabletOutputSettings &settings)
{
    const TabletOutputSettings previous = m_settings;
    m_settings = settings;
    m_settingsFault = TabletOutputSettingsProblem(settings);

    aim(m_xgps, settings.xgpsHost.trimmed(), wantsXgps());
    // While finding ForeFlight, the fixed GDL 90 host is not aimed, since frames go to the found
    // apps instead.
    aim(m_gdl90, settings.gdl90Host.trimmed(), wantsGdl90() && !settings.findForeFlight);
    m_gdl90SendFault.clear();

    // The count restarts only when the timer starts, so the first heartbeat carries the ID
    // message, as count 0 is a multiple of kIdEveryHeartbeats.
    if (wantsGdl90() && !m_heartbeat.isActive()) {
        m_heartbeatCount = 0;
        m_heartbeat.start();
    } else if (!wantsGdl90()) {
        m_heartbeat.stop();
    }

    const bool discovering = wantsGdl90() && settings.findForeFlight;
    if (!discovering) {
        m_discovery.close();
        m_discoveryFault.clear();
        m_apps.clear();
    } else if (m_discovery.state() != QAbstractSocket::BoundState) {
        startDiscovery();
    }
    // Turning GDL 90 on or off forgets the last fix, so a climb is never worked out across the
    // time it was off.
    if (previous.gdl90Enabled != settings.gdl90Enabled)
        m_previousTime.reset();

    updateFault();
    Q_EMIT destinationsChanged();
}

// Points `target` at `host`, looking a name up away from this thread; datagrams for it are
// dropped until it is found.
void TabletOutput::aim(Target &target, const QString &host, bool wanted)
{
    // The same host, already found or still being looked up, is left alone; any other change
    // restarts the target from an empty Target with no fault.
    if (wanted && host == target.host && (!target.address.isNull() || target.lookupId != -1))
        return;
    if (target.lookupId != -1)
        QHostInfo::abortHostLookup(target.lookupId);
    target = Target{};
    if (!wanted)
        return;
    target.host = host;
    const QHostAddress literal(host);
    // A literal address needs no lookup and is used at once.
    if (!literal.isNull()) {
        target.address = plain(literal);
        return;
    }
    lookUp(target);
}

void TabletOutput::lookUp(Target &target)
{
    // The callback refers to the target by pointer; both targets are members, so they live as long
    // as this object.
    Target *aimed = &target;
    target.lookupId = QHostInfo::lookupHost(
        target.host, this, [this, aimed](const QHostInfo &info) { handleLookup(*aimed, info); });
}

// A host not found is looked up again now and then, as positions and heartbeats go by; its
// fault stands until it is found.
void TabletOutput::retryLookups()
{
    const qint64 now = m_clock.monotonicMs();
    for (Target *target : {&m_xgps, &m_gdl90}) {
        // A host is retried only when it is set, unresolved, not already being looked up, and at
        // least kLookupRetryMs has passed since it failed.
        if (!target->host.isEmpty() && target->address.isNull() && target->lookupId == -1 &&
            now - target->failedAtMs >= kLookupRetryMs)
            lookUp(*target);
    }
}

void TabletOutput::handleLookup(Target &target, const QHostInfo &info)
{
    // An answer from a lookup that was aborted or replaced carries an old id and is ignored.
    if (info.lookupId() != target.lookupId)
        return;
    target.lookupId = -1;
    const QList<QHostAddress> addresses = info.addresses();
    if (info.error() != QHostInfo::NoError || addresses.isEmpty()) {
        target.fault = tr("Host %1 for the tablet apps cannot be found").arg(target.host);
        target.failedAtMs = m_clock.monotonicMs();
    } else {
        target.fault.clear();
        // The first IPv4 address is preferred; if there is none, the first address of any kind is
        // used.
        QHostAddress chosen = addresses.first();
        for (const QHostAddress &address : addresses) {
            if (address.protocol() == QAbstractSocket::IPv4Protocol) {
                chosen = address;
                break;
            }
        }
        target.address = plain(chosen);
    }
    updateFault();
}

void TabletOutput::startDiscovery()
{
    // Not shared: another program holding the port is told, not silently joined.
    if (m_discovery.bind(QHostAddress::AnyIPv4, quint16(m_discoveryPort))) {
        m_discoveryFault.clear();
        return;
    }
    // A port held by another program gets its own wording, so the user can tell it apart from
    // other bind failures.
    m_discoveryFault = m_discovery.error() == QAbstractSocket::AddressInUseError
                           ? tr("UDP port %1 for finding ForeFlight is in use: %2")
                                 .arg(m_discoveryPort)
                                 .arg(m_discovery.errorString())
                           : tr("UDP port %1 for finding ForeFlight cannot be opened: %2")
                                 .arg(m_discoveryPort)
                                 .arg(m_discovery.errorString());
}

void TabletOutput::readAnnouncements()
{
    bool changed = false;
    while (m_discovery.hasPendingDatagrams()) {
        const qint64 size = m_discovery.pendingDatagramSize();
        QHostAddress sender;
        // A datagram too big to be an announcement is read into nothing, which discards it and
        // lets the loop go on to the next.
        if (size < 0 || size > kMaxAnnouncement) {
            m_discovery.readDatagram(nullptr, 0);
            continue;
        }
        QByteArray datagram(size, '\0');
        if (m_discovery.readDatagram(datagram.data(), size, &sender) != size)
            continue;
        const std::optional<quint16> port = announcedPort(datagram);
        if (!port || sender.isNull())
            continue;
        sender = plain(sender);
        const qint64 now = m_clock.monotonicMs();
        auto known = std::find_if(m_apps.begin(), m_apps.end(),
                                  [&](const FoundApp &app) { return app.address == sender; });
        // Only a new app or a changed port emits destinationsChanged; hearing a known app again
        // just refreshes its time. Past kMaxApps, new senders are ignored.
        if (known != m_apps.end()) {
            changed = changed || known->port != *port;
            known->port = *port;
            known->lastHeardMs = now;
        } else if (m_apps.size() < kMaxApps) {
            m_apps.append({sender, *port, now});
            changed = true;
        }
    }
    if (changed)
        Q_EMIT destinationsChanged();
}

void TabletOutput::forgetSilentApps()
{
    const qint64 now = m_clock.monotonicMs();
    // An app is dropped once it has been silent for kAppSilenceMs; it comes back with its next
    // announcement.
    const qsizetype removed = m_apps.removeIf(
        [now](const FoundApp &app) { return now - app.lastHeardMs >= kAppSilenceMs; });
    if (removed > 0)
        Q_EMIT destinationsChanged();
}

void TabletOutput::sendHeartbeat()
{
    retryLookups();
    if (m_settings.findForeFlight) {
        // A discovery port that failed to bind is tried again on each heartbeat, and the fault is
        // updated with the result.
        if (m_discovery.state() != QAbstractSocket::BoundState) {
            startDiscovery();
            updateFault();
        }
        forgetSilentApps();
    }
    // The heartbeat claims a valid position only if one was sent within kPositionValidMs.
    const bool valid =
        m_lastPositionMs && m_clock.monotonicMs() - *m_lastPositionMs < kPositionValidMs;
    const QTime utc = m_clock.utcNow().toUTC().time();
    // Seconds since UTC midnight: 12:00:30.500 gives 43230.
    QByteArray frames = Gdl90Frame(Gdl90Heartbeat(valid, utc.msecsSinceStartOfDay() / 1000));
    if (m_heartbeatCount % kIdEveryHeartbeats == 0)
        frames += Gdl90Frame(Gdl90ForeFlightId());
    ++m_heartbeatCount;
    sendGdl90(frames);
}

void TabletOutput::sendPosition(QByteArrayView rmcSentence, QByteArrayView altitude)
{
    if (!isOn())
        return;
    if (const std::optional<Position> position = PositionFromSentence(rmcSentence, altitude))
        sendPrecisePosition(*position);
}

void TabletOutput::sendPrecisePosition(const Position &position)
{
    if (!isOn())
        return;
    // This time is recorded even when no target is resolved yet, since the heartbeat's valid flag
    // depends on it.
    m_lastPositionMs = m_clock.monotonicMs();
    retryLookups();
    if (wantsXgps() && !m_xgps.address.isNull()) {
        sendTo(XgpsDatagram(position, m_settings.xgpsName.toLatin1()), m_xgps.address,
               m_settings.xgpsPort, m_xgps.fault, QStringLiteral("XGPS"));
    }
    if (!wantsGdl90())
        return;
    const std::optional<double> climb = climbFeetPerMinute(position);
    QByteArray frames =
        Gdl90Frame(Gdl90OwnshipReport(position, climb, m_settings.callSign.toLatin1()));
    // A copy is filled in, so the caller's position keeps its unknown separation. The geoid model
    // is built only the first time a position lacks one.
    Position placed = position;
    if (!placed.geoidSeparationMetres) {
        if (!m_geoid)
            m_geoid = std::make_unique<GeoidModel>();
        placed.geoidSeparationMetres =
            m_geoid->separation(placed.latitudeDegrees(), placed.longitudeDegrees());
    }
    // Without the geoid there is no height above the ellipsoid, and no message for it.
    if (const std::optional<double> ellipsoid = EllipsoidFeet(placed))
        frames += Gdl90Frame(Gdl90GeometricAltitude(*ellipsoid));
    sendGdl90(frames);
}

// From the altitudes and the positions' own times, so that a playback at any speed gives
// the recorded climb. Nothing for the first position, after a gap or a time going back.
std::optional<double> TabletOutput::climbFeetPerMinute(const Position &position)
{
    // An altitude of 1000 ft and then 1100 ft, 30000 ms apart, gives 100 × 60000 / 30000 = 200
    // ft/min. The previous fix is replaced on every call, even when no climb is worked out.
    const QDateTime time(position.date, position.time, QTimeZone::utc());
    std::optional<double> climb;
    if (m_previousTime && m_previousAltitude && position.altitudeFeet && time.isValid()) {
        const qint64 elapsed = m_previousTime->msecsTo(time);
        if (elapsed > 0 && elapsed <= kLongestClimbGapMs)
            climb = (*position.altitudeFeet - *m_previousAltitude) * 60000.0 / double(elapsed);
    }
    m_previousTime = time.isValid() ? std::optional(time) : std::nullopt;
    m_previousAltitude = position.altitudeFeet;
    return climb;
}

void TabletOutput::sendGdl90(const QByteArray &frames)
{
    // Finding ForeFlight with no apps found, or a fixed host not yet resolved, sends nothing.
    if (m_settings.findForeFlight) {
        for (const FoundApp &app : std::as_const(m_apps))
            sendTo(frames, app.address, app.port, m_gdl90SendFault, QStringLiteral("GDL 90"));
    } else if (!m_gdl90.address.isNull()) {
        sendTo(frames, m_gdl90.address, m_settings.gdl90Port, m_gdl90SendFault,
               QStringLiteral("GDL 90"));
    }
}

void TabletOutput::sendTo(const QByteArray &datagram, const QHostAddress &address, int port,
                          QString &fault, const QString &what)
{
    // The address family picks the socket. The first send binds it to any local port, as port 0
    // lets the system choose one.
    QUdpSocket &socket = address.protocol() == QAbstractSocket::IPv6Protocol ? m_udp6 : m_udp4;
    if (socket.state() != QAbstractSocket::BoundState) {
        socket.bind(address.protocol() == QAbstractSocket::IPv6Protocol
                        ? QHostAddress(QHostAddress::AnyIPv6)
                        : QHostAddress(QHostAddress::AnyIPv4),
                    0);
    }
    const qint64 sent = socket.writeDatagram(datagram, address, quint16(port));
    // updateFault runs only when this fault actually changes, so repeated successes or failures do
    // not recompute it.
    if (sent == datagram.size()) {
        if (!fault.isEmpty()) {
            fault.clear();
            updateFault();
        }
        return;
    }
    // Told once; the fault stays as first worded until a send gets through again.
    if (fault.isEmpty()) {
        fault = tr("%1 sends to %2 fail: %3")
                    .arg(what, endpoint(address.toString(), port), socket.errorString());
        updateFault();
    }
}

QString TabletOutput::destinations() const
{
    QStringList parts;
    if (wantsXgps())
        parts.append(tr("XGPS to %1").arg(endpoint(m_xgps.host, m_settings.xgpsPort)));
    if (wantsGdl90()) {
        if (!m_settings.findForeFlight) {
            parts.append(tr("GDL 90 to %1").arg(endpoint(m_gdl90.host, m_settings.gdl90Port)));
        } else if (m_apps.isEmpty()) {
            parts.append(tr("GDL 90 to ForeFlight (none found yet)"));
        } else {
            for (const FoundApp &app : m_apps) {
                parts.append(tr("GDL 90 to %1 (ForeFlight found)")
                                 .arg(endpoint(app.address.toString(), app.port)));
            }
        }
    }
    return parts.join(QStringLiteral(", "));
}

void TabletOutput::updateFault()
{
    QStringList faults;
    // Faults are listed in a fixed order, so the same set always gives the same text. faultChanged
    // is emitted only when that text differs from the last one.
    for (const QString *fault :
         {&m_settingsFault, &m_xgps.fault, &m_gdl90.fault, &m_gdl90SendFault, &m_discoveryFault}) {
        if (!fault->isEmpty())
            faults.append(*fault);
    }
    const QString text = faults.join(QStringLiteral("; "));
    if (text == m_fault)
        return;
    m_fault = text;
    Q_EMIT faultChanged(m_fault);
}
