// The network output with every seat taken: 16 TCP clients and a UDP receiver in another
// process, written with plain system calls so that they cost the measured process nothing.
//
//   bench_network paced --seconds 60 [--period-ms 1080]
//       processor time of the sending process while it sends one position per period,
//       and the time from the send call to each client's read of the position's lines
//   bench_network memory --positions 100000
//       resident memory while positions go out as fast as the event loop turns, with one
//       client that stops reading (and comes back each time it is dropped) and one that
//       floods junk

#include "bench/BenchSupport.h"

#include "feed/NetworkOutput.h"
#include "feed/ReplyDecoder.h"
#include "tests/TestSupport.h"

#include <QCoreApplication>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Number of TCP clients the benches connect. The paced run makes all of them readers. The memory
// run uses kClients - 2 readers plus one stalled and one flooding client, which is kClients in
// all.
constexpr int kClients = NetworkOutput::kMaxClients;
// A position goes out as two lines, RMC then GGA; its last line end completes it.
constexpr int kLinesPerPosition = 2;

// Command-line settings and their defaults. seconds and periodMs apply only to the paced run;
// positions applies only to the memory run.
struct Options
{
    QString mode;
    double seconds = 60;
    long periodMs = 1080;
    long positions = 100'000;
};

// argv[1] names the mode, and later arguments are scanned for flags that each take the next
// argument as their value. Unknown arguments are ignored, and a flag with no value after it is
// skipped. atof and atol give 0 for text that is not a number.
Options parse(int argc, char *argv[])
{
    Options options;
    if (argc > 1)
        options.mode = QString::fromLatin1(argv[1]);
    for (int i = 2; i < argc; ++i) {
        const QByteArray arg = argv[i];
        if (arg == "--seconds" && i + 1 < argc)
            options.seconds = std::atof(argv[++i]);
        else if (arg == "--period-ms" && i + 1 < argc)
            options.periodMs = std::atol(argv[++i]);
        else if (arg == "--positions" && i + 1 < argc)
            options.positions = std::atol(argv[++i]);
    }
    return options;
}

// Connects while the socket is still blocking, so the connection is complete (or has failed,
// giving -1) before this returns. The socket is switched to non-blocking afterwards so the receive
// loops stop at EAGAIN instead of hanging. Callers keep a -1 as it is, and poll ignores negative
// descriptors.
int connectTo(quint16 port, int receiveBuffer = 0)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return -1;
    // Before connecting, so that the window offered to the sender is small from the start.
    if (receiveBuffer > 0)
        ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    if (::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    return fd;
}

// Who sits on the other end.
struct ReceiverPlan
{
    // Port the output listens on; every client of the child connects there.
    quint16 tcpPort = 0;
    int readers = kClients; // clients that read everything
    bool stalled = false;   // one more that never reads, back again whenever dropped
    bool flooder = false;   // one more that reads and sends junk as fast as it can
    bool stamp = true;      // keep the arrival time of every position
};

// Results the child reports and the parent rebuilds in finish. Index i of an arrivals list is
// position i, matched against the send times by the same index.
struct ReceiverRecord
{
    std::vector<std::vector<std::int64_t>> arrivals; // per reader, per position
    std::vector<std::int64_t> udpArrivals;           // per position
    std::int64_t readerLines = 0;                    // all readers together
    std::int64_t readersLost = 0;                    // readers the output closed
    // One count per datagram. As with TCP line ends, every kLinesPerPosition-th datagram closes a
    // position.
    std::int64_t udpDatagrams = 0;
    // Connections the stalled client made, the first one included. The memory run subtracts 1 to
    // report how many times it came back.
    std::int64_t stalledConnections = 0;
    // Bytes of junk the kernel accepted from the flooder's sends; partial sends count only what
    // was taken.
    std::int64_t junkBytes = 0;
};

// lineEnds counts '\n' bytes across every recv, so a line split between two reads is still counted
// once.
struct Reader
{
    int fd = -1;
    std::int64_t lineEnds = 0;
    std::vector<std::int64_t> arrivals;
};

// The child's whole life: wait for the word, connect, read and stamp, report, exit.
[[noreturn]] void runReceivers(const ReceiverPlan &plan, int control, int results, int ready)
{
    // Binding to loopback with port 0 lets the kernel pick a free port, which getsockname reads
    // back. The 4 MB receive buffer holds bursts of datagrams that arrive between two polls.
    const int udp = ::socket(AF_INET, SOCK_DGRAM, 0);
    const int bigBuffer = 4 * 1024 * 1024;
    ::setsockopt(udp, SOL_SOCKET, SO_RCVBUF, &bigBuffer, sizeof bigBuffer);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ::bind(udp, reinterpret_cast<sockaddr *>(&address), sizeof address);
    ::getsockname(udp, reinterpret_cast<sockaddr *>(&address), &length);
    ::fcntl(udp, F_SETFL, ::fcntl(udp, F_GETFL) | O_NONBLOCK);
    const quint16 udpPort = ntohs(address.sin_port);
    // The port goes to the parent before the child waits for the go byte; the parent's start
    // blocks on reading it.
    WriteAll(ready, &udpPort, sizeof udpPort);
    ::close(ready);

    char word = 0;
    // The parent writes the byte once the output is listening; if the pipe closes first, the child
    // exits with status 2 and never connects.
    if (!ReadAll(control, &word, 1))
        _exit(2);

    ReceiverRecord record;
    // Readers connect in order. A failed connect leaves fd at -1, and that reader is never polled
    // or read. Reserving 65536 stamps keeps reallocation out of the measured run.
    std::vector<Reader> readers(size_t(plan.readers));
    for (Reader &reader : readers) {
        reader.fd = connectTo(plan.tcpPort);
        if (plan.stamp)
            reader.arrivals.reserve(1 << 16);
    }
    if (plan.stamp)
        record.udpArrivals.reserve(1 << 16);
    // The 4096-byte receive buffer makes the window the stalled client offers small, so the
    // output's data to it backs up quickly.
    int stalled = plan.stalled ? connectTo(plan.tcpPort, 4096) : -1;
    record.stalledConnections += stalled >= 0 ? 1 : 0;
    std::int64_t stalledPokedAt = MonotonicNs();
    const int flooder = plan.flooder ? connectTo(plan.tcpPort) : -1;
    // 64 KiB of junk made by repeating the 13-character literal, hence the index modulo 13.
    std::vector<char> junk(64 * 1024);
    for (size_t i = 0; i < junk.size(); ++i)
        junk[i] = char("$PJUNK,quit\r\n"[i % 13]);
    std::vector<char> chunk(64 * 1024);

    // The list is rebuilt on every turn because descriptors change as clients close and reconnect.
    // The layout is control at 0, UDP at 1, reader i at 2 + i, then the stalled client, then the
    // flooder.
    std::vector<pollfd> fds;
    for (bool running = true; running;) {
        fds.clear();
        fds.push_back({control, POLLIN, 0});
        fds.push_back({udp, POLLIN, 0});
        for (const Reader &reader : readers)
            fds.push_back({reader.fd, POLLIN, 0});
        const size_t stalledAt = fds.size();
        // No events are requested, but poll still reports POLLERR and POLLHUP, which are the only
        // ones acted on for this client.
        fds.push_back({stalled, 0, 0});
        const size_t flooderAt = fds.size();
        fds.push_back({flooder, POLLIN | POLLOUT, 0});
        // With a stalled client the 100 ms timeout lets the poke below run even when nothing
        // arrives; otherwise the wait has no limit. EINTR retries, and any other poll error ends
        // the loop and goes straight to the report.
        if (::poll(fds.data(), nfds_t(fds.size()), stalled >= 0 ? 100 : -1) < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        // One time is taken per wake-up and used for every line found in it, so an arrival stamp
        // is the moment poll returned, not the moment of its recv.
        const std::int64_t now = MonotonicNs();
        // Any event on control, the stop byte or the pipe closing, ends the loop only after this
        // turn's data has been drained.
        if (fds[0].revents)
            running = false;

        if (fds[1].revents & POLLIN) {
            // Drains every queued datagram until recv fails with EAGAIN.
            while (::recv(udp, chunk.data(), chunk.size(), 0) > 0) {
                ++record.udpDatagrams;
                // The 2nd datagram stamps position 0 and the 4th stamps position 1.
                if (plan.stamp && record.udpDatagrams % kLinesPerPosition == 0)
                    record.udpArrivals.push_back(now);
            }
        }

        for (size_t i = 0; i < readers.size(); ++i) {
            Reader &reader = readers[i];
            // fds[2 + i] belongs to reader i because readers were pushed in order after control
            // and UDP.
            if (reader.fd < 0 || !fds[2 + i].revents)
                continue;
            for (;;) {
                const ssize_t n = ::recv(reader.fd, chunk.data(), chunk.size(), 0);
                // Zero means the output closed the connection. Errors other than EAGAIN and EINTR
                // count the same way: the reader is closed, marked -1 and skipped from then on.
                if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) {
                    ::close(reader.fd);
                    reader.fd = -1;
                    ++record.readersLost;
                    break;
                }
                // Only EAGAIN or EINTR reach here: nothing more to read this turn.
                if (n < 0)
                    break;
                for (ssize_t b = 0; b < n; ++b) {
                    if (chunk[size_t(b)] != '\n')
                        continue;
                    ++reader.lineEnds;
                    // Line ends 2, 4 and 6 stamp positions 0, 1 and 2.
                    if (plan.stamp && reader.lineEnds % kLinesPerPosition == 0)
                        reader.arrivals.push_back(now);
                }
            }
        }

        // The stalled client says a byte now and then; once the output has dropped it,
        // that byte is answered with a reset, and it comes back.
        if (stalled >= 0 && (fds[stalledAt].revents & (POLLERR | POLLHUP))) {
            ::close(stalled);
            // Reconnects with the same small buffer. If the reconnect fails, stalled stays -1 and
            // the client is gone for the rest of the run.
            stalled = connectTo(plan.tcpPort, 4096);
            record.stalledConnections += stalled >= 0 ? 1 : 0;
        } else if (stalled >= 0 && now - stalledPokedAt > 100'000'000) {
            ::send(stalled, "?", 1, MSG_NOSIGNAL);
            stalledPokedAt = now;
        }

        // The flooder throws away everything the output sends it and offers 64 KiB of junk
        // whenever the socket is writable.
        if (flooder >= 0) {
            if (fds[flooderAt].revents & POLLIN) {
                while (::recv(flooder, chunk.data(), chunk.size(), 0) > 0) {
                }
            }
            if (fds[flooderAt].revents & POLLOUT) {
                const ssize_t n = ::send(flooder, junk.data(), junk.size(), MSG_NOSIGNAL);
                record.junkBytes += n > 0 ? n : 0;
            }
        }
    }

    // The report is written in this order: reader count, readers lost, datagrams, stalled
    // connections, junk bytes, one line-end count per reader, then for each reader a uint64 count
    // followed by that many stamps, then the UDP stamps in the same form. finish reads it in
    // exactly this order.
    std::vector<std::int64_t> counts = {std::int64_t(readers.size()), record.readersLost,
                                        record.udpDatagrams, record.stalledConnections,
                                        record.junkBytes};
    for (const Reader &reader : readers)
        counts.push_back(reader.lineEnds);
    WriteAll(results, counts.data(), counts.size() * sizeof(std::int64_t));
    auto writeTimes = [results](const std::vector<std::int64_t> &times) {
        const std::uint64_t count = times.size();
        WriteAll(results, &count, sizeof count);
        WriteAll(results, times.data(), count * sizeof(std::int64_t));
    };
    for (const Reader &reader : readers)
        writeTimes(reader.arrivals);
    writeTimes(record.udpArrivals);
    ::close(results);
    // _exit leaves the forked child without running destructors or exit handlers copied from the
    // parent.
    _exit(0);
}

// Parent-side handle on the receiver child. The calls must go start, then connectClients once the
// output listens, then finish. Copying is disabled because the object holds the child's pid and
// pipe ends.
class ReceiverProcess
{
public:
    ReceiverProcess() = default;
    ReceiverProcess(const ReceiverProcess &) = delete;
    ReceiverProcess &operator=(const ReceiverProcess &) = delete;

    // Before the application object exists: the child must not inherit Qt's threads.
    bool start(const ReceiverPlan &plan)
    {
        ChildPipes ends;
        m_pid = ForkChild(
            [&plan](const ChildPipes &child) {
                runReceivers(plan, child.control, child.results, child.ready);
            },
            ends);
        // A negative pid means no child was made, and the pipe ends are not kept.
        if (m_pid < 0)
            return false;
        m_control = ends.control;
        m_results = ends.results;
        // Blocks until the child has written its UDP port; whether that read succeeded is the
        // result of start.
        const bool ok = ReadAll(ends.ready, &m_udpPort, sizeof m_udpPort);
        ::close(ends.ready);
        return ok;
    }
    quint16 udpPort() const { return m_udpPort; }
    // The output is listening: connect.
    void connectClients() { WriteAll(m_control, "g", 1); }

    // Writing "s" and closing the control pipe both wake the child's poll on control, which ends
    // its loop. The report is then read in the child's layout, the per-reader line counts are
    // summed into readerLines, and the child is reaped. If the header cannot be read, the record
    // stays empty.
    ReceiverRecord finish()
    {
        ReceiverRecord record;
        WriteAll(m_control, "s", 1);
        ::close(m_control);
        std::int64_t head[5] = {};
        if (ReadAll(m_results, head, sizeof head)) {
            record.readersLost = head[1];
            record.udpDatagrams = head[2];
            record.stalledConnections = head[3];
            record.junkBytes = head[4];
            // head[0] is the reader count; it sizes both the line counts and the arrival lists.
            std::vector<std::int64_t> lines(static_cast<size_t>(head[0]));
            ReadAll(m_results, lines.data(), lines.size() * sizeof(std::int64_t));
            for (std::int64_t count : lines)
                record.readerLines += count;
            record.arrivals.resize(size_t(head[0]));
            auto readTimes = [this](std::vector<std::int64_t> &times) {
                std::uint64_t count = 0;
                ReadAll(m_results, &count, sizeof count);
                times.resize(count);
                ReadAll(m_results, times.data(), count * sizeof(std::int64_t));
            };
            for (auto &arrivals : record.arrivals)
                readTimes(arrivals);
            readTimes(record.udpArrivals);
        }
        ::close(m_results);
        ::waitpid(m_pid, nullptr, 0);
        return record;
    }

private:
    // Child pid, waited for in finish.
    pid_t m_pid = -1;
    // Write end the go byte and the stop byte are sent on.
    int m_control = -1;
    int m_results = -1;
    // Port the child's UDP socket is bound to; the output's datagrams go there.
    quint16 m_udpPort = 0;
};

// One sentence line and its altitude line, passed together to sendPosition.
struct Position
{
    QByteArray sentence;
    QByteArray altitude;
};

// The demo flight's positions, as the broker link hands them on.
std::vector<Position> flightPositions(int count)
{
    // Each reply is trimmed and decoded. Callers cycle through the list by send count modulo its
    // size.
    std::vector<Position> positions;
    for (const QByteArray &reply : FlightReplies(count)) {
        const DecodedReply decoded = DecodeReply(reply.trimmed());
        positions.push_back({decoded.sentence, decoded.altitude});
    }
    return positions;
}

// Enables both outputs: TCP listening on tcpPort, and UDP to the receiver's port on loopback.
NetworkOutputSettings everythingOn(quint16 tcpPort, quint16 udpPort)
{
    NetworkOutputSettings settings;
    settings.tcpEnabled = true;
    settings.tcpPort = tcpPort;
    settings.udpEnabled = true;
    settings.udpHost = QStringLiteral("127.0.0.1");
    settings.udpPort = udpPort;
    return settings;
}

// Starts `run` once every client the plan holds is connected.
void whenAllConnected(NetworkOutput &output, int clients, const std::function<void()> &run)
{
    // The flag is shared so the connected copy of check and the direct call see the same state.
    // run therefore fires once, when clientCount first equals clients, even if the count changes
    // later. The direct call covers clients that connected before the signal was hooked up.
    auto started = std::make_shared<bool>(false);
    auto check = [&output, clients, run, started] {
        if (!*started && output.clientCount() == clients) {
            *started = true;
            run();
        }
    };
    QObject::connect(&output, &NetworkOutput::clientCountChanged, &output, check);
    check();
}

// The receivers are forked before the application object exists, the output is set up, and only
// then are the clients told to connect. Measurement starts when all readers are connected, runs
// for the given seconds, and ends with a 200 ms grace period before quitting.
int runPaced(int argc, char *argv[], const Options &options)
{
    ReceiverPlan plan;
    plan.tcpPort = FreeTcpPort();
    ReceiverProcess receivers;
    if (!receivers.start(plan)) {
        std::fprintf(stderr, "bench_network: cannot start the receivers\n");
        return 1;
    }
    QCoreApplication app(argc, argv);
    // 4096 positions are used in a cycle however long the run is.
    const std::vector<Position> positions = flightPositions(4096);
    NetworkOutput output;
    output.apply(everythingOn(plan.tcpPort, receivers.udpPort()));
    // A non-empty fault means the output did not take the settings; the run stops before any
    // client is told to connect.
    if (!output.fault().isEmpty()) {
        std::fprintf(stderr, "bench_network: %s\n", qPrintable(output.fault()));
        return 1;
    }

    std::vector<std::int64_t> sent;
    sent.reserve(1 << 16);
    std::int64_t cpuStart = 0, wallStart = 0, cpuEnd = 0, wallEnd = 0;
    QTimer pace;
    pace.setTimerType(Qt::PreciseTimer);
    // The stamp is taken just before sendPosition, and the position's index in sent is the index
    // its arrivals are matched by.
    QObject::connect(&pace, &QTimer::timeout, &output, [&] {
        const Position &position = positions[sent.size() % positions.size()];
        sent.push_back(MonotonicNs());
        output.sendPosition(position.sentence, position.altitude);
    });
    whenAllConnected(output, plan.readers, [&] {
        cpuStart = ProcessCpuNs();
        wallStart = MonotonicNs();
        // Processor and wall clocks start together with the pacing timer, so connection setup is
        // left out.
        pace.start(std::chrono::milliseconds(qint64(options.periodMs)));
        QTimer::singleShot(qint64(options.seconds * 1000), &app, [&] {
            cpuEnd = ProcessCpuNs();
            wallEnd = MonotonicNs();
            pace.stop();
            // The last position's lines still on their way.
            QTimer::singleShot(200, &app, &QCoreApplication::quit);
        });
    });
    receivers.connectClients();
    // A fallback quit at 30 s plus twice the run length, for example 150 s for --seconds 60. It
    // ends exec even if the clients never all connect; in that case sent is empty or wallEnd is 0
    // and the run reports an error.
    QTimer::singleShot(30'000 + qint64(options.seconds * 1000) * 2, &app, &QCoreApplication::quit);
    QCoreApplication::exec();
    // The child is stopped only after the event loop has ended, so the last lines have had the
    // grace period to arrive.
    const ReceiverRecord record = receivers.finish();
    if (sent.size() < 2 || wallEnd == 0) {
        std::fprintf(stderr, "bench_network: only %zu positions sent\n", sent.size());
        return 1;
    }

    // For example, 60 ms of processor time over 60000 ms of wall time gives 0.1 % of one core.
    const double cpuMs = double(cpuEnd - cpuStart) / 1e6;
    const double wallMs = double(wallEnd - wallStart) / 1e6;
    const double share = 100.0 * cpuMs / wallMs;
    // Processor milliseconds times 1000 divided by positions gives microseconds per position.
    const double perPositionUs = 1000.0 * cpuMs / double(sent.size());
    const QString what = QStringLiteral("%1 TCP clients + UDP, one position per %2 ms")
                             .arg(plan.readers)
                             .arg(options.periodMs);
    // With a period of 1000 ms or more, the process's share of a core is reported directly.
    // Shorter periods report the cost per position scaled to one position every 1080 ms; for
    // example, 50 µs per position gives 100 × 0.05 / 1080 ≈ 0.0046 %.
    if (options.periodMs >= 1000) {
        PrintRow(QStringLiteral("Network output processor time, %1").arg(what),
                 QStringLiteral("%1 % of one core (%2 ms in %3 s, %4 positions)")
                     .arg(Fixed(share, 4), Fixed(cpuMs, 1), Fixed(wallMs / 1000, 0))
                     .arg(sent.size()),
                 QStringLiteral("< 0.3 %"), share < 0.3);
    } else {
        // Everything the process did, idle waiting included, charged to the positions.
        const double extrapolated = 100.0 * perPositionUs / 1000.0 / 1080.0;
        PrintRow(QStringLiteral("Network output processor time per position, %1; "
                                "extrapolated to one per 1080 ms")
                     .arg(what),
                 QStringLiteral("%1 µs per position (%2 positions) → %3 % of one core")
                     .arg(Fixed(perPositionUs, 1))
                     .arg(sent.size())
                     .arg(Fixed(extrapolated, 4)),
                 QStringLiteral("< 0.3 %"), extrapolated < 0.3);
    }

    // Arrival i minus send i in milliseconds, for every position both lists hold; the readers'
    // values are pooled into one list for the percentiles.
    std::vector<double> latencies;
    for (const auto &arrivals : record.arrivals) {
        for (size_t i = 0; i < std::min(arrivals.size(), sent.size()); ++i)
            latencies.push_back(double(arrivals[i] - sent[i]) / 1e6);
    }
    const double median = Percentile(latencies, 0.5);
    PrintRow(QStringLiteral("Latency, send call → position read by a TCP client, median "
                            "(%1 reads, %2)")
                 .arg(latencies.size())
                 .arg(what),
             QStringLiteral("%1 ms (p99 %2 ms, worst %3 ms)")
                 .arg(Fixed(median, 3), Fixed(Percentile(latencies, 0.99), 3),
                      Fixed(Percentile(latencies, 1.0), 3)),
             QStringLiteral("< 1 ms"), median < 1.0);
    std::vector<double> udpLatencies;
    for (size_t i = 0; i < std::min(record.udpArrivals.size(), sent.size()); ++i)
        udpLatencies.push_back(double(record.udpArrivals[i] - sent[i]) / 1e6);
    PrintRow(QStringLiteral("  same, UDP receiver, median / p99"),
             QStringLiteral("%1 / %2 ms")
                 .arg(Fixed(Percentile(udpLatencies, 0.5), 3),
                      Fixed(Percentile(udpLatencies, 0.99), 3)));
    // Each position is two lines: each reader should read them all, and UDP should receive one
    // datagram per line. A mismatch is only printed, and the return stays 0.
    const std::int64_t expectedLines = std::int64_t(sent.size()) * kLinesPerPosition;
    if (record.readerLines != expectedLines * plan.readers || record.readersLost != 0 ||
        record.udpDatagrams != expectedLines) {
        std::fprintf(stderr,
                     "bench_network: lines read %lld of %lld, clients lost %lld, datagrams "
                     "%lld of %lld\n",
                     static_cast<long long>(record.readerLines),
                     static_cast<long long>(expectedLines * plan.readers),
                     static_cast<long long>(record.readersLost),
                     static_cast<long long>(record.udpDatagrams),
                     static_cast<long long>(expectedLines));
    }
    return 0;
}

// kClients - 2 readers plus a stalled client and a flooder, with no arrival stamps. A
// zero-interval timer sends one position per turn of the event loop. Resident memory is sampled
// from warm-up on, and the run quits at the last position or at the 900 s fallback.
int runMemory(int argc, char *argv[], const Options &options)
{
    ReceiverPlan plan;
    plan.tcpPort = FreeTcpPort();
    plan.readers = kClients - 2;
    plan.stalled = true;
    plan.flooder = true;
    plan.stamp = false;
    ReceiverProcess receivers;
    if (!receivers.start(plan)) {
        std::fprintf(stderr, "bench_network: cannot start the receivers\n");
        return 1;
    }
    QCoreApplication app(argc, argv);
    const std::vector<Position> positions = flightPositions(4096);
    NetworkOutput output;
    output.apply(everythingOn(plan.tcpPort, receivers.udpPort()));
    if (!output.fault().isEmpty()) {
        std::fprintf(stderr, "bench_network: %s\n", qPrintable(output.fault()));
        return 1;
    }

    // A tenth of the run, at least 1; for example, 100000 positions give a warm-up of 10000.
    const long warmUp = std::max(1L, options.positions / 10);
    long sent = 0, drops = 0;
    long warmKb = 0, endKb = 0, lowKb = 0, highKb = 0;
    std::int64_t warmAt = 0, endAt = 0;
    int lastCount = 0;
    // Only decreases count as drops: going from 16 clients to 15 adds 1, while a rise back to 16
    // just updates lastCount.
    QObject::connect(&output, &NetworkOutput::clientCountChanged, &output, [&](int count) {
        drops += count < lastCount ? lastCount - count : 0;
        lastCount = count;
    });
    // One position per turn of the event loop, so that sockets are served in between.
    QTimer pace;
    QObject::connect(&pace, &QTimer::timeout, &output, [&] {
        const Position &position = positions[size_t(sent) % positions.size()];
        output.sendPosition(position.sentence, position.altitude);
        ++sent;
        // Samples are taken at warm-up, at every multiple of 10000 after it, and at the last
        // position. With 100000 positions that is 10000, 20000 and so on up to 100000.
        if (sent < warmUp || (sent % 10000 != 0 && sent != warmUp && sent != options.positions))
            return;
        const long kb = ResidentKb();
        // Zero means no sample yet, so the first sample sets the low mark.
        lowKb = lowKb == 0 ? kb : std::min(lowKb, kb);
        highKb = std::max(highKb, kb);
        if (sent == warmUp) {
            warmKb = kb;
            warmAt = MonotonicNs();
        }
        if (sent == options.positions) {
            endKb = kb;
            endAt = MonotonicNs();
            pace.stop();
            QCoreApplication::quit();
        }
    });
    // All kClients must be connected, the stalled client and the flooder included, before sending
    // starts.
    whenAllConnected(output, kClients, [&] { pace.start(0); });
    receivers.connectClients();
    QTimer::singleShot(900'000, &app, &QCoreApplication::quit);
    QCoreApplication::exec();
    const long peakKb = PeakResidentKb();
    const ReceiverRecord record = receivers.finish();

    const QString what = QStringLiteral("%1 positions to %2 reading clients + UDP, one client "
                                        "stalled, one flooding junk")
                             .arg(options.positions)
                             .arg(plan.readers);
    // Fewer positions than asked means the fallback timer ended the run, which is reported as a
    // failure.
    if (sent < options.positions) {
        PrintRow(QStringLiteral("Network output resident memory, %1").arg(what),
                 QStringLiteral("run stopped after %1 positions").arg(sent),
                 QStringLiteral("< 1 MB growth"), false);
        return 1;
    }
    // Growth is measured from the warm-up sample to the final one, so start-up allocations are
    // left out.
    const double growthMb = double(endKb - warmKb) / 1024.0;
    PrintRow(QStringLiteral("Network output resident memory, %1: growth from position %2 to "
                            "the last")
                 .arg(what)
                 .arg(warmUp),
             QStringLiteral("%1 MB (%2 → %3 MB; range %4–%5 MB; peak %6 MB)")
                 .arg(Fixed(growthMb, 2), Fixed(warmKb / 1024.0, 1), Fixed(endKb / 1024.0, 1),
                      Fixed(lowKb / 1024.0, 1), Fixed(highKb / 1024.0, 1),
                      Fixed(peakKb / 1024.0, 1)),
             QStringLiteral("< 1 MB growth"), growthMb < 1.0);
    // The rate covers only the positions after warm-up; for example, 90000 positions in 30 s is
    // 3000 per second.
    const double seconds = double(endAt - warmAt) / 1e9;
    PrintRow(QStringLiteral("  meanwhile"),
             QStringLiteral("%1 positions/s; junk taken in and dropped: %2 MB; clients "
                            "dropped by the output: %3 (the stalled one came back %4 times, "
                            "reading clients lost: %5); datagrams received %6 of %7")
                 .arg(Fixed(double(options.positions - warmUp) / seconds, 0))
                 .arg(Fixed(double(record.junkBytes) / 1e6, 0))
                 .arg(drops)
                 .arg(record.stalledConnections - 1)
                 .arg(record.readersLost)
                 .arg(record.udpDatagrams)
                 .arg(sent * kLinesPerPosition));
    return 0;
}

} // namespace

// Dispatches on the mode; an unknown or missing mode prints the usage and returns 2.
int main(int argc, char *argv[])
{
    const Options options = parse(argc, argv);
    if (options.mode == QLatin1String("paced"))
        return runPaced(argc, argv, options);
    if (options.mode == QLatin1String("memory"))
        return runMemory(argc, argv, options);
    std::fprintf(stderr, "usage: bench_network paced --seconds S [--period-ms P]\n"
                         "       bench_network memory --positions N\n");
    return 2;
}
