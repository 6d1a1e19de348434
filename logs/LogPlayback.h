#pragma once

#include "feed/NetworkOutput.h"
#include "feed/PositionSender.h"
#include "feed/SerialChannel.h"
#include "logs/RecordSeconds.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class GeoidModel;

// Milliseconds on a clock that never goes back. A wall clock would return to zero at
// midnight and jump when the computer's time is set; waits must not notice either.
using PlaybackClock = std::function<qint64()>;
qint64 SteadyMilliseconds();

// How a playback is paced: one step, then a wait of `step`; the done notice stands for
// `notice`, both measured on `clock`.
struct PlaybackPace
{
    std::chrono::milliseconds step{1000};
    std::chrono::milliseconds notice{4000};
    PlaybackClock clock = SteadyMilliseconds;
};

// Whether a stored sentence may go to the serial line: printable ASCII only, beginning
// "$GPRMC,", and short enough for the line to carry one a second.
bool IsPlayableSentence(const QString &sentence);

// A wait that keeps the window alive: it returns to the event loop and is woken by a
// timer, so the processor stays idle. The end is read from the clock, never counted
// from timer events, so an early wake-up only re-arms the timer.
class Delay : public QObject
{
    Q_OBJECT

public:
    explicit Delay(QObject *parent = nullptr);

    void setClock(PlaybackClock clock);
    void start(std::chrono::milliseconds length);
    void cancel();
    bool isActive() const { return m_active; }

Q_SIGNALS:
    void elapsed();

private:
    void check();

    QTimer m_timer;
    PlaybackClock m_clock = SteadyMilliseconds;
    qint64 m_deadline = 0;
    bool m_active = false;
};

// Plays a log back to a serial channel: each step reads `speed` records, sends the
// position of the last one (the serial line, then every output), reports it, and waits one step.
// A bare serial line gets the sentence as logged; the standard lines (the network, the tablet
// apps, standard NMEA on the serial line) get its position at the record's own moment
// (RecordMoments, as the exports give it) with the geoid separation.
// Records are read one field at a time, so a log of any size plays in constant memory. After the
// last step the port and the log are closed and the done notice stands for its time. So the records
// sent are those at every multiple of `speed` below the number of records: the last record is never
// sent, nor any of a final group that reaches the end.
class LogPlayer : public QObject
{
    Q_OBJECT

public:
    enum class Outcome {
        Done,        // every record played and the done notice has stood its time
        PortFailed,  // the serial port would not open, or failed while playing
        LogUnopened, // the log could not be opened
        LogDamaged,  // a field could not be read, or the log ends inside a record
        BadSentence, // a record to be sent holds no well-formed position sentence
    };
    Q_ENUM(Outcome)

    enum class State { Idle, Ready, Playing, Notice };
    Q_ENUM(State)

    explicit LogPlayer(QObject *parent = nullptr);
    ~LogPlayer() override;

    void setPace(const PlaybackPace &pace);
    // Where the played positions go on the network too, and what the serial line's lines
    // look like. While it or another output is on, a serial port that cannot be opened or
    // fails does not end the playback: the outputs alone are played to.
    void setNetworkOutput(NetworkOutput *output);
    // One more place every played position goes, after the network; added once however
    // often it is given.
    void addOutput(PositionOutput *output)
    {
        m_sender.removeOutput(output);
        m_sender.addOutput(output);
    }
    // Why the serial port is left out of a playback that goes to the outputs alone;
    // serialProblemChanged tells when it is found.
    QString serialProblem() const { return m_serialProblem; }

    // Takes a file number, opens the channel on `portNumber` at 4800,N,8,1 and then
    // opens the log. On failure nothing is left open and errorString() says why.
    bool open(const QString &path, qint16 portNumber, Outcome *failure = nullptr);
    // Plays the opened log. Ends with finished(), unless stop() comes first.
    void play(qint16 speed);
    // Ends a playback or its done notice at once: port and log closed, no signal.
    void stop();

    State state() const { return m_state; }
    bool isActive() const { return m_state != State::Idle; }
    QString errorString() const { return m_error; }
    SerialChannel &channel() { return m_channel; }

Q_SIGNALS:
    void sentencePlayed(const QString &sentence, const QString &altitude);
    // The serial port was left out: it would not open or failed while the outputs play on.
    void serialProblemChanged(const QString &problem);
    // The records are played; port and log are closed and the done notice begins.
    void doneNoticeStarted();
    // The playback is over, port and log closed. `reason` is empty for Done.
    void finished(LogPlayer::Outcome outcome, const QString &reason);

private:
    void step();
    void waitElapsed();
    void endRecords();
    void fail(Outcome outcome, const QString &reason);
    void deviceFailed();
    void closeAll();
    std::optional<Position> playedPosition(const QString &sentence, const QString &altitude,
                                           const std::optional<QDateTime> &moment);
    bool outputsOn() const { return m_sender.anyOutputOn(); }

    SerialChannel m_channel{this};
    PositionSender m_sender{m_channel};
    Delay m_delay{this};
    PlaybackPace m_pace;
    QPointer<NetworkOutput> m_network;
    QString m_serialProblem;
    State m_state = State::Idle;
    int m_fileNo = 0;
    qint16 m_speed = 1;
    qint64 m_recordsRead = 0;
    std::unique_ptr<RecordMoments> m_moments;
    std::unique_ptr<GeoidModel> m_geoid;
    QString m_error;
};
