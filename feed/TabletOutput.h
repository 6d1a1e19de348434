#pragma once

#include "feed/PositionClock.h"
#include "feed/PositionOutput.h"
#include "feed/TabletOutputSettings.h"

#include <QByteArray>
#include <QDateTime>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QUdpSocket>

#include <chrono>
#include <memory>
#include <optional>

class GeoidModel;
class QHostInfo;

// Positions for tablet flight apps over UDP: the XGPS datagram after every position, and
// GDL 90 (a heartbeat every second on its own clock, ForeFlight's ID message every few
// seconds, the Ownship Report and the geometric altitude after every position) to one host
// or to the ForeFlight apps that announce themselves on the discovery port. A host that
// cannot be found, a discovery port in use or sends that fail are reported through
// faultChanged for as long as they last; nothing here blocks or throws.
class TabletOutput : public QObject, public PositionOutput
{
    Q_OBJECT

public:
    static constexpr int kDiscoveryPort = 63093;
    static constexpr std::chrono::milliseconds kHeartbeatPeriod{1000};
    // The heartbeat says "GPS position valid" while the last position is younger.
    static constexpr qint64 kPositionValidMs = 3000;
    // ForeFlight's ID message goes with every this many heartbeats, the first among them.
    static constexpr int kIdEveryHeartbeats = 5;
    // An app that has not announced itself for this long is forgotten.
    static constexpr qint64 kAppSilenceMs = 15000;
    static constexpr int kMaxApps = 8;
    // Larger datagrams on the discovery port are no announcement.
    static constexpr qsizetype kMaxAnnouncement = 512;
    // How often a host that could not be found is looked up again.
    static constexpr qint64 kLookupRetryMs = 2000;
    // Positions further apart than this give no climb rate.
    static constexpr qint64 kLongestClimbGapMs = 10000;

    struct FoundApp
    {
        QHostAddress address;
        quint16 port = 0;
        qint64 lastHeardMs = 0;
    };

    explicit TabletOutput(QObject *parent = nullptr, ComputerClock clock = SystemComputerClock());
    ~TabletOutput() override;

    // For tests: where announcements are listened for, and how often the heartbeat goes.
    // Set before apply.
    void setDiscoveryPort(int port) { m_discoveryPort = port; }
    void setHeartbeatPeriod(std::chrono::milliseconds period);

    // Starts, stops or moves the outputs to match `settings`. Settings with a problem stop
    // both, and the problem becomes the fault.
    void apply(const TabletOutputSettings &settings);
    const TabletOutputSettings &settings() const { return m_settings; }

    // A playback's position: read back from the sentence, with the record's time.
    void sendPosition(QByteArrayView rmcSentence, QByteArrayView altitude) override;
    void sendPrecisePosition(const Position &position) override;

    bool isOn() const override { return wantsXgps() || wantsGdl90(); }
    // What goes where, e.g. "XGPS to 127.0.0.1:49002, GDL 90 to 192.168.1.20:4000
    // (ForeFlight found)"; empty when both are off.
    QString destinations() const;
    QList<FoundApp> foundApps() const { return m_apps; }
    // Every lasting fault, one after another; empty when all is well.
    QString fault() const { return m_fault; }

Q_SIGNALS:
    void faultChanged(const QString &text);
    void destinationsChanged();

private:
    struct Target
    {
        QString host;
        QHostAddress address; // null until found
        int lookupId = -1;
        qint64 failedAtMs = 0;
        QString fault;
    };

    bool wantsXgps() const;
    bool wantsGdl90() const;
    void aim(Target &target, const QString &host, bool wanted);
    void lookUp(Target &target);
    void handleLookup(Target &target, const QHostInfo &info);
    void retryLookups();
    void sendHeartbeat();
    void readAnnouncements();
    void forgetSilentApps();
    void startDiscovery();
    void sendGdl90(const QByteArray &frames);
    void sendTo(const QByteArray &datagram, const QHostAddress &address, int port, QString &fault,
                const QString &what);
    std::optional<double> climbFeetPerMinute(const Position &position);
    void updateFault();

    ComputerClock m_clock;
    TabletOutputSettings m_settings;
    QString m_settingsFault;
    int m_discoveryPort = kDiscoveryPort;

    QUdpSocket m_udp4;
    QUdpSocket m_udp6;
    Target m_xgps;
    Target m_gdl90;
    QString m_gdl90SendFault;

    QTimer m_heartbeat;
    int m_heartbeatCount = 0;
    std::optional<qint64> m_lastPositionMs;
    std::optional<QDateTime> m_previousTime;
    std::optional<double> m_previousAltitude;
    std::unique_ptr<GeoidModel> m_geoid;

    QUdpSocket m_discovery;
    QString m_discoveryFault;
    QList<FoundApp> m_apps;

    QString m_fault;
};
