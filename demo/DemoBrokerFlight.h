#pragma once

#include <QByteArray>
#include <QByteArrayList>
#include <QList>

#include <utility>

// The aircraft behind the demo broker: a great-circle flight at constant ground speed
// that climbs to a cruise level, with the clock and the magnetic variation following
// along. It also writes the broker's name/value replies, so tests can use it directly.
class DemoBrokerFlight
{
public:
    struct State
    {
        double latitude = 51.4700;  // degrees, north positive
        double longitude = -0.4543; // degrees, east positive, -180..180
        double track = 270.0;       // degrees true
        double groundSpeed = 250.0; // knots
        double altitude = 3500.0;   // feet
        double variation = 0.0;     // degrees, east positive
        double secondsOfDay = 0.0;  // UTC
    };

    // Name and value text, in the order the client asked for them.
    using Fields = QList<std::pair<QByteArray, QByteArray>>;

    static constexpr double kClimbFeetPerMinute = 1500.0;
    static constexpr double kLowestCruiseAltitude = 10000.0;
    static constexpr double kGearUpAltitude = 2000.0;

    // The variation is taken from the starting position; whatever `start` holds is replaced.
    explicit DemoBrokerFlight(const State &start);

    const State &state() const { return m_state; }

    // Flies on for `seconds` of simulated time.
    void advance(double seconds);

    // The reply to the client's usual poll, without the line ending.
    QByteArray reply() const { return join(fields(m_state, pollNames())); }

    // "hrs min lad lam las lod lom los gnd trk var alt gea"
    static const QByteArrayList &pollNames();
    // Values for the names asked for; names the broker does not know are left out.
    static Fields fields(const State &state, const QByteArrayList &names);
    // "name value name value ...", single blanks between.
    static QByteArray join(const Fields &fields);
    // A smooth, made-up field that looks like the real variation from afar.
    static double variationAt(double latitude, double longitude);

private:
    State m_state;
    double m_cruiseAltitude = kLowestCruiseAltitude;
};
