/*
 * Sends each position first to the serial line, in the form the form source gives at that moment,
 * then to each registered output in the order added. Playback passes the bare sentence and its
 * altitude text. The live feed passes an optional full-precision Position, and only a present one
 * reaches the outputs. An output that is a QObject is watched through a QPointer, so once
 * destroyed it is skipped and then dropped at the next hand-round.
 */
#include "feed/PositionSender.h"

#include "feed/NmeaSentences.h"
#include "feed/SerialChannel.h"

#include <QObject>

#include <algorithm>

SerialLineForm SerialLineFormOf(const NetworkOutputSettings &settings)
{
    return {settings.serialStandard, settings.ggaEnabled};
}

QByteArray SerialLineBytes(QByteArrayView rmcSentence, QByteArrayView altitude, SerialLineForm form)
{
    if (!form.standard)
        return rmcSentence.toByteArray() + "\r\n";
    QByteArray lines = NmeaLine(rmcSentence);
    if (form.gga) {
        if (const std::optional<QByteArray> gga = GgaSentence(rmcSentence, altitude))
            lines += NmeaLine(*gga);
    }
    return lines;
}

QByteArray SerialLineBytes(QByteArrayView rmcSentence, const std::optional<Position> &position,
                           SerialLineForm form)
{
    if (!form.standard)
        return rmcSentence.toByteArray() + "\r\n";
    return position ? StandardLines(*position, form.gga) : QByteArray();
}

PositionSender::PositionSender(SerialChannel &serial)
    : m_serial(serial)
{}

void PositionSender::addOutput(PositionOutput *output)
{
    if (!output)
        return;
    // A QObject output gets a QPointer that turns null when it is destroyed; isObject tells that
    // null apart from an output that was never a QObject.
    auto *object = dynamic_cast<QObject *>(output);
    m_outputs.append({output, object, object != nullptr});
}

void PositionSender::removeOutput(PositionOutput *output)
{
    m_outputs.removeIf([output](const Registered &r) { return r.output == output; });
}

bool PositionSender::send(QByteArrayView rmcSentence, QByteArrayView altitude)
{
    const SerialLineForm form = m_form ? m_form() : SerialLineForm{};
    const bool sentToSerial = m_serial.write(SerialLineBytes(rmcSentence, altitude, form));
    handToOutputs([&](PositionOutput *output) { output->sendPosition(rmcSentence, altitude); });
    return sentToSerial;
}

bool PositionSender::send(QByteArrayView rmcSentence, const std::optional<Position> &position)
{
    const SerialLineForm form = m_form ? m_form() : SerialLineForm{};
    const QByteArray bytes = SerialLineBytes(rmcSentence, position, form);
    // The standard form with no position gives no bytes; nothing is written then, and the serial
    // line counts as not having taken it.
    const bool sentToSerial = !bytes.isEmpty() && m_serial.write(bytes);
    if (position)
        handToOutputs([&](PositionOutput *output) { output->sendPrecisePosition(*position); });
    return sentToSerial;
}

bool PositionSender::anyOutputOn() const
{
    return std::any_of(m_outputs.cbegin(), m_outputs.cend(), [](const Registered &r) {
        // Being const, this only skips a destroyed output; handToOutputs drops it at the next
        // send.
        return (!r.isObject || r.alive) && r.output->isOn();
    });
}

void PositionSender::handToOutputs(const std::function<void(PositionOutput *)> &hand)
{
    m_outputs.removeIf([](const Registered &r) { return r.isObject && !r.alive; });
    // A copy: an output may be removed while the position is handed round.
    const QList<Registered> outputs = m_outputs;
    for (const Registered &r : outputs) {
        if (!r.isObject || r.alive)
            hand(r.output);
    }
}
