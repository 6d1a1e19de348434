#pragma once

#include "feed/NetworkOutputSettings.h"
#include "feed/PositionOutput.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QPointer>

#include <functional>
#include <optional>

class QObject;
class SerialChannel;

// How positions are written on the serial line.
struct SerialLineForm
{
    // Checksummed NMEA lines instead of the bare sentence a navigation program of the
    // simulator's era reads.
    bool standard = false;
    // With standard lines, a GGA line (fix and altitude) after each RMC line.
    bool gga = true;
};

// The form the output settings ask for ("standard NMEA on the serial line", GGA).
SerialLineForm SerialLineFormOf(const NetworkOutputSettings &settings);

// The bytes the serial line gets for one position: the bare sentence and CR LF, or in
// the standard form the checksummed RMC line and, when asked for and the RMC holds a
// fix, its GGA line.
QByteArray SerialLineBytes(QByteArrayView rmcSentence, QByteArrayView altitude,
                           SerialLineForm form);
// The same for a position of the live feed: the bare sentence, or the standard lines built
// from the position at full precision; nothing in the standard form when the reply's numbers
// made no position.
QByteArray SerialLineBytes(QByteArrayView rmcSentence, const std::optional<Position> &position,
                           SerialLineForm form);

// The one step that sends a position on its way: first the serial line, then every
// registered output, in the order they were added. The live feed and a playback both
// send through one, so a new output is plugged in here and reaches both.
class PositionSender
{
public:
    using FormSource = std::function<SerialLineForm()>;

    explicit PositionSender(SerialChannel &serial);

    // Asked at every position, so that a change of settings holds from the next one;
    // the bare form when none is given.
    void setSerialForm(FormSource form) { m_form = std::move(form); }
    // An output that is a QObject is forgotten when it is destroyed; any other must be
    // removed before it goes.
    void addOutput(PositionOutput *output);
    void removeOutput(PositionOutput *output);

    // Whether one of the outputs is on.
    bool anyOutputOn() const;

    // Writes the position to the serial line, then hands it to every output. Whether the
    // serial line took it.
    bool send(QByteArrayView rmcSentence, QByteArrayView altitude);
    // The same for the live feed: the bare sentence where the serial line keeps its bare
    // form, the position everywhere else. A reply whose numbers made no position reaches
    // the bare serial line only.
    bool send(QByteArrayView rmcSentence, const std::optional<Position> &position);

private:
    struct Registered
    {
        PositionOutput *output = nullptr;
        QPointer<QObject> alive; // null for an output that is no QObject
        bool isObject = false;
    };

    // Drops the outputs that are gone and hands each of the others the position.
    void handToOutputs(const std::function<void(PositionOutput *)> &hand);

    SerialChannel &m_serial;
    FormSource m_form;
    QList<Registered> m_outputs;
};
