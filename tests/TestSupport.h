#pragma once

#include <QByteArray>
#include <QDir>
#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QString>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

// A pseudo-terminal pair standing in for a serial line: the program opens
// `devicePath()`, the test reads what arrived at the other end.
class PtyPair
{
public:
    PtyPair();
    ~PtyPair();
    PtyPair(const PtyPair &) = delete;
    PtyPair &operator=(const PtyPair &) = delete;

    bool isValid() const { return m_master >= 0; }
    QString devicePath() const { return m_slavePath; }
    // Our end's descriptor, for a process of its own to read (the benchmarks' broker).
    int master() const { return m_master; }
    // Everything that arrived so far, waiting up to `timeoutMs` for at least `minBytes`.
    QByteArray read(int minBytes = 1, int timeoutMs = 5000);
    // What arrived so far, without waiting.
    QByteArray readAvailable();
    // Sends bytes towards the program, as a connected device would.
    void send(const QByteArray &bytes);
    // Closes our end, as an unplugged device would.
    void closeMaster();
    // How the program set the line up, e.g. "4800,N,8,1".
    QString lineSettings() const;

private:
    int m_master = -1;
    QString m_slavePath;
};

// Runs a test inside a fresh temporary working directory, where "setup.cfg" and the
// "com1".."com4" links live, and returns to the old one afterwards.
class ScopedWorkingDir
{
public:
    ScopedWorkingDir();
    ~ScopedWorkingDir();
    QString path() const { return m_dir.path(); }
    QString filePath(const QString &name) const { return m_dir.filePath(name); }

private:
    QTemporaryDir m_dir;
    QString m_previous;
};

// The broker port is a 16-bit signed number, so test brokers listen below 32768.
bool ListenOnLowPort(QTcpServer &server);
// A loopback port below 32768 on which nothing listens.
quint16 ClosedLowPort();
// A TCP port on which nothing listens now, on any address. Plain system calls: it may be
// called before the application object exists.
quint16 FreeTcpPort();

// The worked-example broker reply, without a line end, and the sentence it gives, its
// date written DDMMYY.
inline const QByteArray kSampleReply =
    "hrs 9 min 5 lad 51 lam 2837123 las n lod 4 lom 2734560 los w gnd 245 trk 1234 var -3 "
    "alt 3500 gea 1";
QByteArray SampleSentence();
// The text with the date of every sentence in it written DDMMYY, so that a run across
// midnight compares the same.
QByteArray Undated(QByteArray text);

QByteArray ReadWholeFile(const QString &path);
void WriteWholeFile(const QString &path, const QByteArray &bytes);

// A broker on loopback that records every line it receives.
class FakeBroker : public QObject
{
public:
    FakeBroker()
    {
        ListenOnLowPort(m_server);
        QObject::connect(&m_server, &QTcpServer::newConnection, this, [this] {
            m_peer = m_server.nextPendingConnection();
            QObject::connect(m_peer, &QTcpSocket::readyRead, this, [this] {
                m_received += m_peer->readAll();
                while (m_received.contains("\r\n")) {
                    const qsizetype end = m_received.indexOf("\r\n");
                    m_lines.append(m_received.left(end));
                    m_lineTimes.append(m_clock.elapsed());
                    m_received.remove(0, end + 2);
                }
            });
        });
        m_clock.start();
    }

    qint16 port() const { return qint16(m_server.serverPort()); }
    // Milliseconds on the clock that lineTimes() are read from.
    qint64 now() const { return m_clock.elapsed(); }
    QTcpSocket *peer() const { return m_peer; }
    const QList<QByteArray> &lines() const { return m_lines; }
    const QList<qint64> &lineTimes() const { return m_lineTimes; }
    void send(const QByteArray &bytes)
    {
        m_peer->write(bytes);
        m_peer->flush();
    }

private:
    QTcpServer m_server;
    QTcpSocket *m_peer = nullptr;
    QByteArray m_received;
    QList<QByteArray> m_lines;
    QList<qint64> m_lineTimes;
    QElapsedTimer m_clock;
};
