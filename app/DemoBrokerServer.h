#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QObject>
#include <QString>
#include <QTcpServer>

#include <chrono>

#include "demo/DemoBrokerFlight.h"

class QTcpSocket;

// How the broker misbehaves on purpose, and how much it tells.
struct DemoBrokerOptions
{
    double timeScale = 1.0; // simulated seconds per real second
    int fragments = 1;      // writes per reply
    bool join = false;      // answer every two polls with one write
    int damageEvery = 0;    // 0: never
    int dropAfter = 0;      // 0: never
    bool verbose = false;
    bool quiet = false;
};

// Serves one simulated flight to any number of clients: a banner on connection, then
// one reply per poll line. Everything it does is told on standard output, a line each.
class DemoBrokerServer : public QObject
{
    Q_OBJECT

public:
    static constexpr char kVersion[] = TAVRIN_VERSION;
    static constexpr std::chrono::milliseconds kFragmentPause{20};

    DemoBrokerServer(const DemoBrokerFlight::State &start, const DemoBrokerOptions &options,
                     QObject *parent = nullptr);

    // False with errorString() set when the address cannot be had, e.g. the port is in use.
    bool listen(const QHostAddress &address, quint16 port);
    QString errorString() const { return m_server.errorString(); }
    quint16 port() const { return m_server.serverPort(); }

private:
    class Session;

    void acceptConnections();
    // The flight, brought up to now.
    const DemoBrokerFlight &flightNow();

    DemoBrokerFlight m_flight;
    DemoBrokerOptions m_options;
    QTcpServer m_server;
    QElapsedTimer m_clock;
    qint64 m_flownNanoseconds = 0;
    int m_sessionCount = 0;
};

// Prints one line on standard output at once, so a reader on a pipe sees it in time.
void SayLine(const QString &line);
