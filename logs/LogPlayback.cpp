#include "logs/LogPlayback.h"

#include "feed/GeoidModel.h"
#include "feed/ReplyDecoder.h"
#include "feed/SentencePosition.h"
#include "logs/RecordFiles.h"

#include <algorithm>

namespace {

// 4800 bit/s carries 480 characters a second; a longer line could not keep up with one
// sentence a second and would pile up in the port's buffer.
constexpr qsizetype kMaxSentenceLength = 400;

// The system may end a long wait late by a thousandth of its length, a millisecond in a
// second, and a wait starts after each step's work, so that lateness would add to every
// step. The last stretch before the deadline is waited for on its own, where the
// system's lateness is a few microseconds.
constexpr qint64 kLastStretchMs = 20;

qint64 nextWakeUp(qint64 remainingMs)
{
    return remainingMs > 2 * kLastStretchMs ? remainingMs - kLastStretchMs : remainingMs;
}

} // namespace

qint64 SteadyMilliseconds()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

bool IsPlayableSentence(const QString &sentence)
{
    if (!sentence.startsWith(QLatin1StringView(kSentenceStart)) ||
        sentence.size() > kMaxSentenceLength)
        return false;
    return std::all_of(sentence.cbegin(), sentence.cend(),
                       [](QChar c) { return c.unicode() >= 0x20 && c.unicode() <= 0x7e; });
}

Delay::Delay(QObject *parent)
    : QObject(parent)
{
    m_timer.setSingleShot(true);
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &Delay::check);
}

void Delay::setClock(PlaybackClock clock)
{
    m_clock = clock ? std::move(clock) : PlaybackClock(SteadyMilliseconds);
}

void Delay::start(std::chrono::milliseconds length)
{
    m_deadline = m_clock() + std::max<qint64>(length.count(), 0);
    m_active = true;
    // Even a zero wait goes back to the event loop first, like any other.
    m_timer.start(nextWakeUp(std::max<qint64>(length.count(), 0)));
}

void Delay::cancel()
{
    m_timer.stop();
    m_active = false;
}

void Delay::check()
{
    if (!m_active)
        return;
    const qint64 remaining = m_deadline - m_clock();
    if (remaining > 0) {
        m_timer.start(nextWakeUp(remaining));
        return;
    }
    m_active = false;
    Q_EMIT elapsed();
}

LogPlayer::LogPlayer(QObject *parent)
    : QObject(parent)
{
    connect(&m_delay, &Delay::elapsed, this, &LogPlayer::waitElapsed);
    connect(&m_channel, &SerialChannel::failed, this, &LogPlayer::deviceFailed);
    m_sender.setSerialForm(
        [this] { return m_network ? SerialLineFormOf(m_network->settings()) : SerialLineForm{}; });
}

LogPlayer::~LogPlayer()
{
    stop();
}

void LogPlayer::setPace(const PlaybackPace &pace)
{
    m_pace = pace;
    m_delay.setClock(pace.clock);
}

void LogPlayer::setNetworkOutput(NetworkOutput *output)
{
    m_sender.removeOutput(m_network);
    m_network = output;
    m_sender.addOutput(output);
}

bool LogPlayer::open(const QString &path, qint16 portNumber, Outcome *failure)
{
    stop();
    m_error.clear();
    m_serialProblem.clear();
    const int fileNo = FreeFileNumber();
    // The port is opened before the log, so a busy port leaves the log untouched.
    m_channel.selectPort(portNumber);
    m_channel.applySettings(kNmeaLineSettings);
    if (!m_channel.open()) {
        const QString problem =
            tr("serial port %1 (%2) cannot be opened: %3")
                .arg(QString::number(portNumber), m_channel.deviceName(), m_channel.errorString());
        if (!outputsOn()) {
            m_error = problem;
            if (failure)
                *failure = Outcome::PortFailed;
            return false;
        }
        m_serialProblem = problem;
        Q_EMIT serialProblemChanged(m_serialProblem);
    }
    if (fileNo == 0 || !OpenForRead(fileNo, path)) {
        m_channel.close();
        m_error = tr("the file cannot be opened");
        if (failure)
            *failure = Outcome::LogUnopened;
        return false;
    }
    m_fileNo = fileNo;
    m_recordsRead = 0;
    m_moments = std::make_unique<RecordMoments>(path);
    m_state = State::Ready;
    return true;
}

void LogPlayer::play(qint16 speed)
{
    if (m_state != State::Ready)
        return;
    m_speed = std::max<qint16>(speed, 1);
    m_state = State::Playing;
    step();
}

void LogPlayer::stop()
{
    closeAll();
    m_state = State::Idle;
}

void LogPlayer::closeAll()
{
    m_delay.cancel();
    m_channel.close();
    if (m_fileNo != 0) {
        CloseFile(m_fileNo);
        m_fileNo = 0;
    }
    m_moments.reset();
}

void LogPlayer::step()
{
    // Something else closed every file: the log is gone under us.
    if (!Files().isOpen(m_fileNo))
        return fail(Outcome::LogDamaged, tr("the file was closed"));
    if (AtEnd(m_fileNo))
        return endRecords();

    QString sentence;
    QString altitude;
    std::optional<QDateTime> moment;
    for (int i = 0; i < m_speed; ++i) {
        auto readSentence = ReadField(m_fileNo);
        auto readAltitude = readSentence ? ReadField(m_fileNo) : std::nullopt;
        if (!readAltitude) {
            return fail(Outcome::LogDamaged,
                        AtEnd(m_fileNo) ? tr("it ends inside a record")
                                        : tr("record %1 cannot be read").arg(m_recordsRead + 1));
        }
        ++m_recordsRead;
        // The last record of the log is never sent.
        if (AtEnd(m_fileNo))
            return endRecords();
        // Every record goes by the moments, sent or not: a minute's moments count them all.
        moment = m_moments ? m_moments->next() : std::nullopt;
        sentence = std::move(*readSentence);
        altitude = std::move(*readAltitude);
    }

    if (!IsPlayableSentence(sentence)) {
        return fail(Outcome::BadSentence,
                    tr("record %1 is not a position sentence").arg(m_recordsRead));
    }
    const std::optional<Position> position = playedPosition(sentence, altitude, moment);
    const bool sentToSerial = position ? m_sender.send(sentence.toLatin1(), position)
                                       : m_sender.send(sentence.toLatin1(), altitude.toLatin1());
    if (!sentToSerial && !outputsOn()) {
        if (m_state == State::Playing)
            fail(Outcome::PortFailed, tr("serial port %1 failed").arg(m_channel.portNumber()));
        return;
    }
    Q_EMIT sentencePlayed(sentence, altitude);
    if (m_state == State::Playing)
        m_delay.start(m_pace.step);
}

// The record's position at its own moment, with the geoid separation at its place; nothing
// when the sentence holds no valid fix, which then goes out as it was logged.
std::optional<Position> LogPlayer::playedPosition(const QString &sentence, const QString &altitude,
                                                  const std::optional<QDateTime> &moment)
{
    std::optional<Position> position =
        PositionFromSentence(sentence.toLatin1(), altitude.toLatin1());
    if (!position)
        return std::nullopt;
    if (moment) {
        position->date = moment->date();
        position->time = moment->time();
    }
    if (!m_geoid)
        m_geoid = std::make_unique<GeoidModel>();
    position->geoidSeparationMetres =
        m_geoid->separation(position->latitudeDegrees(), position->longitudeDegrees());
    return position;
}

void LogPlayer::waitElapsed()
{
    if (m_state == State::Playing) {
        step();
    } else if (m_state == State::Notice) {
        m_state = State::Idle;
        Q_EMIT finished(Outcome::Done, QString());
    }
}

void LogPlayer::endRecords()
{
    closeAll();
    m_state = State::Notice;
    Q_EMIT doneNoticeStarted();
    if (m_state == State::Notice)
        m_delay.start(m_pace.notice);
}

void LogPlayer::fail(Outcome outcome, const QString &reason)
{
    closeAll();
    m_state = State::Idle;
    m_error = reason;
    Q_EMIT finished(outcome, reason);
}

void LogPlayer::deviceFailed()
{
    // The channel reports a lost device once per opening; only a playback cares, and
    // one that goes to an output too plays on.
    if (outputsOn()) {
        m_serialProblem = tr("serial port %1 failed").arg(m_channel.portNumber());
        Q_EMIT serialProblemChanged(m_serialProblem);
        return;
    }
    if (m_state == State::Playing || m_state == State::Ready)
        fail(Outcome::PortFailed, tr("serial port %1 failed").arg(m_channel.portNumber()));
}
