/*
 * Test helpers that drive the program from outside. A pseudo-terminal pair stands in for the
 * serial device, and a temporary working directory holds per-test files. Small functions find TCP
 * ports, give and normalise the sample RMC sentence, and read or write whole files. PtyPair works
 * through one master descriptor, from construction until closeMaster() or destruction; once that
 * descriptor is -1, reads return empty, send does nothing and lineSettings() gives "unreadable".
 */
#include "tests/TestSupport.h"

#include <QCoreApplication>
#include <QDate>
#include <QDeadlineTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTcpServer>
#include <QThread>

#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

PtyPair::PtyPair()
{
    // O_NOCTTY keeps the terminal from becoming this process's controlling terminal, and
    // O_NONBLOCK lets readAvailable() drain without blocking. On any failure m_master stays -1,
    // which isValid() reports.
    m_master = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (m_master < 0)
        return;
    // The slave can be opened by path only after both of these succeed.
    if (grantpt(m_master) != 0 || unlockpt(m_master) != 0) {
        ::close(m_master);
        m_master = -1;
        return;
    }
    m_slavePath = QString::fromLocal8Bit(ptsname(m_master));
    // Raw on our side too, so bytes arrive exactly as written.
    termios tio{};
    if (tcgetattr(m_master, &tio) == 0) {
        cfmakeraw(&tio);
        tcsetattr(m_master, TCSANOW, &tio);
    }
}

PtyPair::~PtyPair()
{
    closeMaster();
}

QByteArray PtyPair::read(int minBytes, int timeoutMs)
{
    QByteArray out;
    QDeadlineTimer deadline(timeoutMs);
    // Ends once minBytes have arrived, the deadline passes or the master is closed, so the result
    // may be short. Processing events lets program code in this same process write to the slave
    // while the test waits, and the 10 ms poll keeps the loop from spinning.
    while (m_master >= 0 && out.size() < minBytes && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        out += readAvailable();
        if (out.size() < minBytes) {
            pollfd pfd{m_master, POLLIN, 0};
            ::poll(&pfd, 1, 10);
        }
    }
    return out;
}

QByteArray PtyPair::readAvailable()
{
    QByteArray out;
    char buffer[4096];
    // The descriptor is non-blocking, so read() fails once nothing is left and the loop ends; a
    // zero return ends it too.
    while (m_master >= 0) {
        const ssize_t n = ::read(m_master, buffer, sizeof buffer);
        if (n <= 0)
            break;
        out.append(buffer, n);
    }
    return out;
}

void PtyPair::send(const QByteArray &bytes)
{
    if (m_master >= 0) [[maybe_unused]]
        auto written = ::write(m_master, bytes.constData(), size_t(bytes.size()));
}

void PtyPair::closeMaster()
{
    if (m_master >= 0) {
        ::close(m_master);
        m_master = -1;
    }
}

ScopedWorkingDir::ScopedWorkingDir()
    : m_previous(QDir::currentPath())
{
    QDir::setCurrent(m_dir.path());
}

ScopedWorkingDir::~ScopedWorkingDir()
{
    // This runs before m_dir is destroyed, so the process has left the temporary directory by the
    // time it is removed.
    QDir::setCurrent(m_previous);
}

QString PtyPair::lineSettings() const
{
    termios settings{};
    if (tcgetattr(m_master, &settings) != 0)
        return QStringLiteral("unreadable");
    const speed_t speed = cfgetospeed(&settings);
    // Only 2400, 4800 and 9600 are recognised; any other speed gives -1. For example, 9600 baud
    // with PARENB, PARODD, CS7 and CSTOPB gives "9600,O,7,2".
    const int baud = speed == B4800 ? 4800 : speed == B9600 ? 9600 : speed == B2400 ? 2400 : -1;
    const char parity = !(settings.c_cflag & PARENB)  ? 'N'
                        : (settings.c_cflag & PARODD) ? 'O'
                                                      : 'E';
    const tcflag_t size = settings.c_cflag & CSIZE;
    const int dataBits = size == CS8 ? 8 : size == CS7 ? 7 : size == CS6 ? 6 : 5;
    const int stopBits = (settings.c_cflag & CSTOPB) ? 2 : 1;
    return QStringLiteral("%1,%2,%3,%4")
        .arg(baud)
        .arg(QLatin1Char(parity))
        .arg(dataBits)
        .arg(stopBits);
}

quint16 FreeTcpPort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return 0;
    sockaddr_in address{}; // any address, any port: the system picks a free one
    address.sin_family = AF_INET;
    socklen_t length = sizeof address;
    // Binding port 0 lets the system pick a free port, and getsockname reads which one it chose.
    // Any failure gives 0.
    const bool bound = ::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0 &&
                       ::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length) == 0;
    ::close(fd);
    return bound ? ntohs(address.sin_port) : 0;
}

QByteArray SampleSentence()
{
    return "$GPRMC,090500,A,5128.37,N,00427.34,W,245,123.4,DDMMYY,003,W";
}

QByteArray Undated(QByteArray text)
{
    // Skips "$GPRMC," and eight comma-ended fields without line ends, then replaces six digits at
    // the start of the ninth field. In SampleSentence that is the field after "123.4". With fewer
    // than six digits there, the text is left unchanged.
    static const QRegularExpression date(QStringLiteral("(\\$GPRMC,(?:[^,\r\n]*,){8})\\d{6}"));
    return QString::fromLatin1(text).replace(date, QStringLiteral("\\1DDMMYY")).toLatin1();
}

QByteArray ReadWholeFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

void WriteWholeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(bytes);
}

bool ListenOnLowPort(QTcpServer &server)
{
    // Ports are drawn from 20000 to 31999, all below 32768; after 200 failed tries the result is
    // false.
    for (int attempt = 0; attempt < 200; ++attempt) {
        const auto port = quint16(20000 + QRandomGenerator::global()->bounded(12000));
        if (server.listen(QHostAddress::LocalHost, port))
            return true;
    }
    return false;
}

quint16 ClosedLowPort()
{
    // The probe stops listening when it is destroyed on return, so the port is left closed; if no
    // port was taken, serverPort() gives 0.
    QTcpServer probe;
    ListenOnLowPort(probe);
    return probe.serverPort();
}
