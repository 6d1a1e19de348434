#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include <sys/types.h>

// Clocks, memory and statistics shared by the benchmarks, and the result table they print.

// CLOCK_MONOTONIC in nanoseconds: one clock for every process on the machine, so a time
// taken in one process can be set against a time taken in another.
// The ends of the three pipes between a measuring child process and this one: control
// (this process writes), results (the child writes) and ready (the child writes once, when
// it is up).
struct ChildPipes
{
    int control = -1;
    int results = -1;
    int ready = -1;
};

// Starts `child` in a process of its own, with the child's pipe ends; it must not return.
// The parent's ends go to `parent`. The pid, or -1. Call it before the application object
// exists: the child must not inherit Qt's threads.
pid_t ForkChild(const std::function<void(const ChildPipes &ends)> &child, ChildPipes &parent);

// The whole buffer through a pipe or socket, across interruptions; false when it closed.
bool WriteAll(int fd, const void *data, size_t size);
bool ReadAll(int fd, void *data, size_t size);

std::int64_t MonotonicNs();
// Processor time of the whole process (every thread), user and system.
std::int64_t ProcessCpuNs();
// Pages of this process read back from the disk so far (major page faults): code or
// data the system had dropped from memory.
long MajorFaults();
// Processor time the host of this virtual machine took from it, all processors together
// (the steal column of /proc/stat); 0 on a machine of its own.
double StolenMs();
// Resident memory in KiB: now, and the highest so far (VmHWM).
long ResidentKb(pid_t pid = 0);
long PeakResidentKb(pid_t pid = 0);

double Percentile(std::vector<double> values, double fraction);
double Mean(const std::vector<double> &values);

// One row of the results table: | what | measured | target | verdict |. A row without
// a target carries a figure for comparison only.
void PrintRow(const QString &what, const QString &measured, const QString &target = QString(),
              std::optional<bool> met = std::nullopt);
QString Fixed(double value, int decimals);

// Replies of the demo broker's simulated flight, one poll period apart, each ending in
// CR LF as a broker sends it.
std::vector<QByteArray> FlightReplies(int count);

// A broker in a child process, written with plain system calls so that it costs the
// measured process nothing: it listens on loopback, answers or floods, and drains and
// time-stamps the serial line at the pseudo-terminal's master end. Start it before the
// Qt application object exists.
struct BrokerPlan
{
    enum class Mode {
        Silent,      // reads the requests and answers nothing
        AnswerPolls, // one reply to every poll request
        Flood,       // after the registration line: `floodCount` replies, as fast as it can
    };
    Mode mode = Mode::Silent;
    bool listen = true;
    std::vector<QByteArray> replies; // sent in turn, round and round
    long floodCount = 0;
    int ptyMaster = -1;     // the serial line to drain, or -1
    bool stampLines = true; // keep the arrival time of every line on the pty
};

struct BrokerRecord
{
    std::vector<std::int64_t> polls;        // arrival of each poll request
    std::vector<std::int64_t> repliesSent;  // just before each reply's send()
    std::vector<std::int64_t> lineArrivals; // arrival of each line end on the serial line
    std::int64_t linesOnPty = 0;
    std::int64_t bytesOnPty = 0;
    std::int64_t repliesFlooded = 0;
};

class BrokerProcess
{
public:
    BrokerProcess() = default;
    ~BrokerProcess();
    BrokerProcess(const BrokerProcess &) = delete;
    BrokerProcess &operator=(const BrokerProcess &) = delete;

    bool start(const BrokerPlan &plan);
    // The loopback port, below 32768 because the program holds a port in 16 signed bits.
    qint16 port() const { return m_port; }
    // Stops the child and collects what it measured.
    BrokerRecord finish();

private:
    pid_t m_pid = -1;
    int m_control = -1;
    int m_results = -1;
    qint16 m_port = 0;
};
