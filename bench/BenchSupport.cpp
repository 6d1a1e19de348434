/*
 * Helpers for benchmarks: clock and /proc readings, nearest-rank percentiles, Markdown table rows,
 * and a forked child that plays the broker. The child listens on loopback TCP and either answers
 * each "get" poll with a canned reply or floods replies after "register". It also counts lines
 * arriving on a pty master. BrokerProcess::start forks it and reads its port from the ready pipe.
 * finish writes to the control pipe, then reads three timestamp lists and three counts in the
 * order the child writes them, and reaps it.
 */
#include "bench/BenchSupport.h"

#include "demo/DemoBrokerFlight.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <numeric>
#include <random>
#include <string>

#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

namespace {

// Combines seconds and nanoseconds into one count: 2 s and 5 ns give 2000000005.
std::int64_t nsOf(clockid_t clock)
{
    timespec ts{};
    clock_gettime(clock, &ts);
    return std::int64_t(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

// A pid of zero or below reads the calling process's own entry.
std::string procPath(pid_t pid, const char *file)
{
    return pid > 0 ? "/proc/" + std::to_string(pid) + "/" + file
                   : std::string("/proc/self/") + file;
}

// Finds the line that starts with key and parses the number after it. "VmHWM:   1234 kB" gives
// 1234; a missing key or unreadable file gives -1.
long statusKb(pid_t pid, const char *key)
{
    std::ifstream status(procPath(pid, "status"));
    std::string line;
    const size_t keyLength = std::strlen(key);
    while (std::getline(status, line)) {
        if (line.compare(0, keyLength, key) == 0)
            return std::strtol(line.c_str() + keyLength, nullptr, 10);
    }
    return -1;
}

// Sends the count as a 64-bit value, then the raw values; readTimes reads them back in the same
// layout. Byte order needs no care because both ends run on the same machine.
void writeTimes(int fd, const std::vector<std::int64_t> &times)
{
    const std::uint64_t count = times.size();
    WriteAll(fd, &count, sizeof count);
    WriteAll(fd, times.data(), count * sizeof(std::int64_t));
}

bool readTimes(int fd, std::vector<std::int64_t> &times)
{
    std::uint64_t count = 0;
    if (!ReadAll(fd, &count, sizeof count))
        return false;
    times.resize(count);
    return ReadAll(fd, times.data(), count * sizeof(std::int64_t));
}

// A loopback listener on a port below 32768.
int listenLow(qint16 *port)
{
    // Random ports from 20000 to 32000, up to 200 tries. Every port tried is below 32768, so it
    // fits the qint16 that carries it.
    std::mt19937 random(std::random_device{}());
    std::uniform_int_distribution<int> ports(20000, 32000);
    for (int attempt = 0; attempt < 200; ++attempt) {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        if (fd < 0)
            return -1;
        const int yes = 1;
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        const int candidate = ports(random);
        address.sin_port = htons(quint16(candidate));
        // A port that is taken fails bind; its socket is closed and another port is drawn.
        if (::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0 &&
            ::listen(fd, 4) == 0) {
            *port = qint16(candidate);
            return fd;
        }
        ::close(fd);
    }
    return -1;
}

void setNonBlocking(int fd)
{
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
}

// The child's whole life: serve, measure, report, exit.
[[noreturn]] void runBroker(const BrokerPlan &plan, int control, int results, int ready)
{
    BrokerRecord record;
    // Reserving ahead keeps reallocation out of the timed loop.
    record.polls.reserve(1 << 16);
    record.repliesSent.reserve(1 << 16);
    if (plan.stampLines)
        record.lineArrivals.reserve(1 << 16);

    qint16 port = 0;
    int listener = -1;
    if (plan.listen) {
        listener = listenLow(&port);
        if (listener < 0)
            _exit(2);
        setNonBlocking(listener);
    }
    // Written even when not listening, as 0. start treats 0 as failure only when plan.listen is
    // set.
    WriteAll(ready, &port, sizeof port);
    ::close(ready);

    int peer = -1;
    std::string received;
    size_t nextReply = 0;
    bool flooding = false;
    std::string floodBuffer;
    size_t floodOffset = 0;
    std::vector<char> chunk(1 << 16);

    for (bool running = true; running;) {
        pollfd fds[4];
        int count = 0;
        fds[count++] = {control, POLLIN, 0};
        // The listener is polled only while there is no peer, so one client is served at a time.
        const int listenerAt = listener >= 0 && peer < 0 ? count : -1;
        if (listenerAt >= 0)
            fds[count++] = {listener, POLLIN, 0};
        const int peerAt = peer >= 0 ? count : -1;
        if (peerAt >= 0) {
            // POLLOUT is asked for only while flood data remains, so poll does not wake without
            // cause once the flood is done.
            const bool wantsOut = flooding && (floodOffset < floodBuffer.size() ||
                                               record.repliesFlooded < plan.floodCount);
            fds[count++] = {peer, short(POLLIN | (wantsOut ? POLLOUT : 0)), 0};
        }
        const int ptyAt = plan.ptyMaster >= 0 ? count : -1;
        if (ptyAt >= 0)
            fds[count++] = {plan.ptyMaster, POLLIN, 0};

        // Waits without a timeout; a signal interruption just polls again.
        if (::poll(fds, nfds_t(count), -1) < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        // One timestamp per wake-up, shared by every line and poll handled in this pass.
        const std::int64_t now = MonotonicNs();

        // Any event on the control pipe, a byte or its closing, ends the loop after this pass's
        // work is done.
        if (fds[0].revents)
            running = false;

        if (ptyAt >= 0 && (fds[ptyAt].revents & POLLIN)) {
            for (;;) {
                const ssize_t n = ::read(plan.ptyMaster, chunk.data(), chunk.size());
                if (n <= 0)
                    break;
                record.bytesOnPty += n;
                // Counts bytes and newline-terminated lines; with stampLines each line also gets
                // this pass's timestamp.
                for (ssize_t i = 0; i < n; ++i) {
                    if (chunk[size_t(i)] == '\n') {
                        ++record.linesOnPty;
                        if (plan.stampLines)
                            record.lineArrivals.push_back(now);
                    }
                }
            }
        }

        if (listenerAt >= 0 && (fds[listenerAt].revents & POLLIN)) {
            peer = ::accept(listener, nullptr, nullptr);
            if (peer >= 0) {
                const int yes = 1;
                ::setsockopt(peer, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
                setNonBlocking(peer);
            }
        }

        if (peerAt >= 0 && (fds[peerAt].revents & (POLLIN | POLLHUP | POLLERR))) {
            for (;;) {
                const ssize_t n = ::recv(peer, chunk.data(), chunk.size(), 0);
                // Zero means the peer closed and another error drops it. EAGAIN or EINTR ends this
                // read pass with the peer kept.
                if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) {
                    ::close(peer);
                    peer = -1;
                    break;
                }
                if (n < 0)
                    break;
                received.append(chunk.data(), size_t(n));
            }
            size_t end;
            // Lines end in CRLF; a partial line stays in received until the rest arrives.
            while ((end = received.find("\r\n")) != std::string::npos) {
                const std::string line = received.substr(0, end);
                received.erase(0, end + 2);
                if (line.rfind("get ", 0) == 0) {
                    record.polls.push_back(now);
                    if (plan.mode == BrokerPlan::Mode::AnswerPolls && peer >= 0 &&
                        !plan.replies.empty()) {
                        // Replies cycle through plan.replies: with three replies, polls 1 to 4 get
                        // replies 0, 1, 2 and 0.
                        const QByteArray &reply = plan.replies[nextReply++ % plan.replies.size()];
                        record.repliesSent.push_back(MonotonicNs());
                        ::send(peer, reply.constData(), size_t(reply.size()), MSG_NOSIGNAL);
                    }
                } else if (line.rfind("register", 0) == 0) {
                    // A register line starts the flood only in Flood mode; in other modes it stops
                    // any flood.
                    flooding = plan.mode == BrokerPlan::Mode::Flood;
                }
            }
        }

        if (peer >= 0 && flooding && peerAt >= 0 && (fds[peerAt].revents & POLLOUT)) {
            for (;;) {
                if (floodOffset == floodBuffer.size()) {
                    floodBuffer.clear();
                    floodOffset = 0;
                    // Refills with whole replies, chosen cyclically by repliesFlooded, until about
                    // 60000 bytes are buffered or floodCount is reached.
                    while (floodBuffer.size() < 60000 && record.repliesFlooded < plan.floodCount) {
                        const QByteArray &reply =
                            plan.replies[size_t(record.repliesFlooded) % plan.replies.size()];
                        floodBuffer.append(reply.constData(), size_t(reply.size()));
                        ++record.repliesFlooded;
                    }
                    // An empty buffer after refilling means floodCount replies have all gone out.
                    if (floodBuffer.empty())
                        break;
                }
                const ssize_t n = ::send(peer, floodBuffer.data() + floodOffset,
                                         floodBuffer.size() - floodOffset, MSG_NOSIGNAL);
                // A full socket ends this pass; the next POLLOUT resumes at floodOffset.
                if (n <= 0)
                    break;
                floodOffset += size_t(n);
            }
        }
    }

    // This order must match the reads in BrokerProcess::finish.
    writeTimes(results, record.polls);
    writeTimes(results, record.repliesSent);
    writeTimes(results, record.lineArrivals);
    const std::int64_t counts[3] = {record.linesOnPty, record.bytesOnPty, record.repliesFlooded};
    WriteAll(results, counts, sizeof counts);
    ::close(results);
    // _exit leaves the forked copy without running the parent's destructors or exit handlers.
    _exit(0);
}

} // namespace

std::int64_t MonotonicNs()
{
    return nsOf(CLOCK_MONOTONIC);
}

std::int64_t ProcessCpuNs()
{
    return nsOf(CLOCK_PROCESS_CPUTIME_ID);
}

long MajorFaults()
{
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_majflt;
}

// Reads the first, aggregate cpu line of /proc/stat, whose eighth number is steal time since boot,
// in clock ticks. 250 ticks at 100 ticks a second give 2500 ms.
double StolenMs()
{
    std::ifstream stat("/proc/stat");
    std::string cpu;
    long long user = 0, nice = 0, system = 0, idle = 0, iowait = 0, irq = 0, softirq = 0, steal = 0;
    stat >> cpu >> user >> nice >> system >> idle >> iowait >> irq >> softirq >> steal;
    return double(steal) * 1000.0 / double(::sysconf(_SC_CLK_TCK));
}

// The second field of statm is resident pages; with 4096-byte pages each counts 4 KB.
long ResidentKb(pid_t pid)
{
    std::ifstream statm(procPath(pid, "statm"));
    long size = 0, resident = -1;
    statm >> size >> resident;
    return resident < 0 ? -1 : resident * (::sysconf(_SC_PAGESIZE) / 1024);
}

long PeakResidentKb(pid_t pid)
{
    return statusKb(pid, "VmHWM:");
}

// Takes the values by copy, so sorting leaves the caller's vector alone, and returns NaN for none.
double Percentile(std::vector<double> values, double fraction)
{
    if (values.empty())
        return std::nan("");
    std::sort(values.begin(), values.end());
    // Nearest rank: the smallest value with at least `fraction` of the values at or below it.
    const size_t rank = size_t(std::ceil(fraction * double(values.size())));
    // With ten values, 0.9 gives rank 9, the ninth smallest. A fraction of 0 gives rank 0, clamped
    // to 1, the smallest.
    return values[std::clamp<size_t>(rank, 1, values.size()) - 1];
}

double Mean(const std::vector<double> &values)
{
    if (values.empty())
        return std::nan("");
    // NaN for no values, as in Percentile, rather than dividing by zero.
    return std::accumulate(values.begin(), values.end(), 0.0) / double(values.size());
}

void PrintRow(const QString &what, const QString &measured, const QString &target,
              std::optional<bool> met)
{
    // No verdict prints a dash, so rows that are only measured still fill all four columns.
    const QString verdict = !met   ? QStringLiteral("—")
                            : *met ? QStringLiteral("met")
                                   : QStringLiteral("**missed**");
    std::printf("| %s | %s | %s | %s |\n", qPrintable(what), qPrintable(measured),
                qPrintable(target.isEmpty() ? QStringLiteral("—") : target), qPrintable(verdict));
    // Flushed so each row appears as soon as it is measured.
    std::fflush(stdout);
}

QString Fixed(double value, int decimals)
{
    return QString::number(value, 'f', decimals);
}

std::vector<QByteArray> FlightReplies(int count)
{
    DemoBrokerFlight flight{DemoBrokerFlight::State{}};
    std::vector<QByteArray> replies;
    replies.reserve(size_t(count));
    for (int i = 0; i < count; ++i) {
        // Each reply carries its CRLF; consecutive replies come from the flight advanced by the
        // same step.
        replies.push_back(flight.reply() + "\r\n");
        flight.advance(1.08);
    }
    return replies;
}

BrokerProcess::~BrokerProcess()
{
    // A child still running is stopped and reaped rather than left behind.
    if (m_pid > 0)
        finish();
}

bool BrokerProcess::start(const BrokerPlan &plan)
{
    ChildPipes ends;
    m_pid = ForkChild(
        [&plan](const ChildPipes &child) {
            runBroker(plan, child.control, child.results, child.ready);
        },
        ends);
    if (m_pid < 0)
        return false;
    m_control = ends.control;
    m_results = ends.results;
    // Blocks until the child has reported its port, so the caller can connect right away.
    const bool ok = ReadAll(ends.ready, &m_port, sizeof m_port);
    ::close(ends.ready);
    // Fails if the port never arrived, or if a listening broker reported no port.
    return ok && (!plan.listen || m_port > 0);
}

BrokerRecord BrokerProcess::finish()
{
    BrokerRecord record;
    if (m_pid <= 0)
        return record;
    const char stop = 1;
    // Any byte, or the closing, on control ends the child's loop.
    WriteAll(m_control, &stop, 1);
    ::close(m_control);
    readTimes(m_results, record.polls);
    readTimes(m_results, record.repliesSent);
    readTimes(m_results, record.lineArrivals);
    std::int64_t counts[3] = {};
    if (ReadAll(m_results, counts, sizeof counts)) {
        record.linesOnPty = counts[0];
        record.bytesOnPty = counts[1];
        record.repliesFlooded = counts[2];
    }
    ::close(m_results);
    ::waitpid(m_pid, nullptr, 0);
    // Marks the child as reaped, so a second call and the destructor do nothing.
    m_pid = -1;
    return record;
}

pid_t ForkChild(const std::function<void(const ChildPipes &ends)> &child, ChildPipes &parent)
{
    int control[2], results[2], ready[2];
    if (::pipe(control) != 0 || ::pipe(results) != 0 || ::pipe(ready) != 0)
        return -1;
    // Flushing first keeps buffered stdio output from being written once by each process.
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid < 0)
        return -1;
    if (pid == 0) {
        ::close(control[1]);
        ::close(results[0]);
        ::close(ready[0]);
        // The child keeps control's read end and the write ends of results and ready, and leaves
        // through _Exit if the function returns.
        child(ChildPipes{control[0], results[1], ready[1]});
        std::_Exit(0);
    }
    ::close(control[0]);
    ::close(results[1]);
    ::close(ready[1]);
    // The parent keeps the opposite ends: it writes control and reads results and ready.
    parent = ChildPipes{control[1], results[0], ready[0]};
    return pid;
}

// Loops over partial writes and retries interrupted ones; an error or a zero-byte write returns
// false.
bool WriteAll(int fd, const void *data, size_t size)
{
    const char *p = static_cast<const char *>(data);
    while (size > 0) {
        const ssize_t n = ::write(fd, p, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        p += n;
        size -= size_t(n);
    }
    return true;
}

// Loops over partial reads; end of file before size bytes returns false, as does an error other
// than an interruption.
bool ReadAll(int fd, void *data, size_t size)
{
    char *p = static_cast<char *>(data);
    while (size > 0) {
        const ssize_t n = ::read(fd, p, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        p += n;
        size -= size_t(n);
    }
    return true;
}
