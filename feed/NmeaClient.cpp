#include "feed/NmeaClient.h"

#include <algorithm>

#ifdef Q_OS_WIN
#include <winsock2.h>
#else
#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace {

// What clients send is read in pieces of this size, and thrown away.
constexpr int kReadPiece = 4 * 1024;

#ifdef Q_OS_WIN
using Native = SOCKET;
constexpr int kSendFlags = 0;
bool wouldBlock()
{
    return WSAGetLastError() == WSAEWOULDBLOCK;
}
void closeSocket(Native s)
{
    ::closesocket(s);
}
void makeNonBlocking(Native s)
{
    u_long on = 1;
    ::ioctlsocket(s, FIONBIO, &on);
}
#else
using Native = int;
// A client that has gone must not end the program with SIGPIPE.
#ifdef MSG_NOSIGNAL
constexpr int kSendFlags = MSG_NOSIGNAL;
#else
constexpr int kSendFlags = 0;
#endif
bool wouldBlock()
{
    return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
}
void closeSocket(Native s)
{
    ::close(s);
}
void makeNonBlocking(Native s)
{
    ::fcntl(s, F_SETFL, ::fcntl(s, F_GETFL) | O_NONBLOCK);
}
#endif

} // namespace

NmeaClient::NmeaClient(qintptr socket, int sendBufferSize, QObject *parent)
    : QObject(parent)
    , m_socket(socket)
    , m_readable(socket, QSocketNotifier::Read)
    , m_writable(socket, QSocketNotifier::Write)
{
    const auto s = Native(socket);
    makeNonBlocking(s);
#if !defined(Q_OS_WIN) && defined(SO_NOSIGPIPE)
    const int noSigPipe = 1;
    ::setsockopt(s, SOL_SOCKET, SO_NOSIGPIPE, &noSigPipe, sizeof noSigPipe);
#endif
    // Each line goes out at once instead of waiting for the previous one's ACK.
    const int noDelay = 1;
    ::setsockopt(s, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char *>(&noDelay),
                 sizeof noDelay);
    // A small system buffer, so that a client that stops reading is found behind by our
    // own bound within minutes, not after megabytes the system would hold.
    ::setsockopt(s, SOL_SOCKET, SO_SNDBUF, reinterpret_cast<const char *>(&sendBufferSize),
                 sizeof sendBufferSize);
    m_writable.setEnabled(false);
    connect(&m_readable, &QSocketNotifier::activated, this, &NmeaClient::readAndDiscard);
    connect(&m_writable, &QSocketNotifier::activated, this, [this] {
        if (!flush())
            fail();
    });
}

NmeaClient::~NmeaClient()
{
    close();
}

bool NmeaClient::write(QByteArrayView bytes)
{
    if (!isOpen())
        return false;
    m_backlog.append(bytes.data(), bytes.size());
    if (flush())
        return true;
    fail();
    return false;
}

void NmeaClient::close()
{
    if (!isOpen())
        return;
    m_readable.setEnabled(false);
    m_writable.setEnabled(false);
    closeSocket(Native(m_socket));
    m_socket = kNoSocket;
    m_backlog.clear();
}

bool NmeaClient::flush()
{
    while (!m_backlog.isEmpty()) {
        const auto sent = ::send(Native(m_socket), m_backlog.constData(),
                                 int(std::min<qsizetype>(m_backlog.size(), 1 << 20)), kSendFlags);
        if (sent < 0) {
            if (!wouldBlock())
                return false;
            break;
        }
        m_backlog.remove(0, qsizetype(sent));
    }
    m_writable.setEnabled(!m_backlog.isEmpty());
    return true;
}

void NmeaClient::readAndDiscard()
{
    char piece[kReadPiece];
    const auto got = ::recv(Native(m_socket), piece, kReadPiece, 0);
    if (got > 0)
        return;
    if (got == 0) {
        // The end of its input: nothing more will come, but it may well listen on.
        m_inputEnded = true;
        m_readable.setEnabled(false);
        return;
    }
    if (!wouldBlock())
        fail();
}

void NmeaClient::fail()
{
    close();
    Q_EMIT failed();
}
