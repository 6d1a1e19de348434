/*
 * Turns tavrin-demo-broker's arguments into DemoBrokerSettings, or into a CommandLineAnswer to
 * stop with. Every option is declared with its default, and the common options and stray arguments
 * are dealt with first. Each value is then read and range-checked through OptionValues, which
 * keeps only the first fault while reading goes on. Any fault ends in one usage error naming that
 * option; otherwise the filled settings are returned. When no start time was given, the time of
 * day is left for the caller to fill.
 */
#include "app/DemoBrokerCommandLine.h"

#include <QCommandLineParser>
#include <QRegularExpression>

#include <cmath>
#include <optional>

namespace {

const QString kProgram = QStringLiteral("tavrin-demo-broker");

// Accepts "h:mm" or "hh:mm" with hours 0 to 23 and minutes 0 to 59, and returns the seconds since
// midnight. For example, "09:05" gives 9*3600 + 5*60 = 32700, while "24:00" and "9:5" give
// nothing.
std::optional<int> secondsOfDay(const QString &hoursMinutes)
{
    static const QRegularExpression pattern(QStringLiteral("^(\\d{1,2}):(\\d{2})$"));
    const QRegularExpressionMatch match = pattern.match(hoursMinutes);
    if (!match.hasMatch())
        return std::nullopt;
    const int hours = match.captured(1).toInt();
    const int minutes = match.captured(2).toInt();
    if (hours > 23 || minutes > 59)
        return std::nullopt;
    return hours * 3600 + minutes * 60;
}

// The options' values, each checked against its range; the first fault is kept.
class OptionValues
{
public:
    explicit OptionValues(const QCommandLineParser &parser)
        : m_parser(parser)
    {}

    // Returns the parsed value even when it is out of range or unreadable (then 0), so the caller
    // can keep assigning. The bounds are inclusive, and non-finite values such as "inf" or "nan"
    // are refused too.
    double number(const QString &name, double low, double high)
    {
        bool ok = false;
        const double value = m_parser.value(name).toDouble(&ok);
        if (!ok || !std::isfinite(value) || value < low || value > high)
            fault(QStringLiteral("--%1 wants a number from %2 to %3, not \"%4\"")
                      .arg(name)
                      .arg(low)
                      .arg(high)
                      .arg(m_parser.value(name)));
        return value;
    }

    // Follows the same pattern for whole numbers, with only a lower bound. For example, --fragment
    // 0 with low 1 records a fault and still returns 0.
    int count(const QString &name, int low)
    {
        bool ok = false;
        const int value = m_parser.value(name).toInt(&ok);
        if (!ok || value < low)
            fault(QStringLiteral("--%1 wants a whole number of at least %2, not \"%3\"")
                      .arg(name)
                      .arg(low)
                      .arg(m_parser.value(name)));
        return value;
    }

    // Only the first fault is kept, so the error names the earliest bad option in the order the
    // reading function checks them, starting with --address.
    void fault(const QString &what)
    {
        if (m_fault.isEmpty())
            m_fault = what;
    }
    const QString &firstFault() const { return m_fault; }

private:
    const QCommandLineParser &m_parser;
    QString m_fault;
};

} // namespace

CommandLineReading<DemoBrokerSettings> ReadDemoBrokerCommandLine(const QStringList &arguments)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Demo data broker for Tavrin: serves a simulated flight to clients that poll it."));
    // A default-constructed flight state supplies the defaults for the position and motion
    // options, so those defaults follow DemoBrokerFlight. The help texts state their numbers
    // separately.
    const DemoBrokerFlight::State defaults;
    parser.addOptions({
        {QStringLiteral("address"), QStringLiteral("Address to listen on (default 127.0.0.1)."),
         QStringLiteral("ip"), QStringLiteral("127.0.0.1")},
        {QStringLiteral("port"),
         QStringLiteral("TCP port to listen on (default 1863; 0 takes any free one)."),
         QStringLiteral("port"), QString::number(DemoBrokerSettings::kDefaultPort)},
        {QStringLiteral("lat"),
         QStringLiteral("Start latitude, degrees, north positive (default 51.47)."),
         QStringLiteral("degrees"), QString::number(defaults.latitude)},
        {QStringLiteral("lon"),
         QStringLiteral("Start longitude, degrees, east positive (default -0.4543)."),
         QStringLiteral("degrees"), QString::number(defaults.longitude)},
        {QStringLiteral("heading"), QStringLiteral("Initial track, degrees true (default 270)."),
         QStringLiteral("degrees"), QString::number(defaults.track)},
        {QStringLiteral("speed"), QStringLiteral("Ground speed, knots (default 250)."),
         QStringLiteral("knots"), QString::number(defaults.groundSpeed)},
        {QStringLiteral("altitude"),
         QStringLiteral("Start altitude, feet (default 3500); the flight climbs to %1 ft or stays "
                        "level if higher.")
             .arg(DemoBrokerFlight::kLowestCruiseAltitude),
         QStringLiteral("feet"), QString::number(defaults.altitude)},
        {QStringLiteral("start-time"),
         QStringLiteral("UTC time of day to start at (default: now)."), QStringLiteral("hh:mm")},
        {QStringLiteral("time-scale"),
         QStringLiteral("Simulated seconds per real second (default 1)."), QStringLiteral("factor"),
         QStringLiteral("1")},
        {QStringLiteral("fragment"),
         QStringLiteral("Split each reply into N writes, %1 ms apart.")
             .arg(DemoBrokerServer::kFragmentPause.count()),
         QStringLiteral("N")},
        {QStringLiteral("join"), QStringLiteral("Answer every two polls with one write.")},
        {QStringLiteral("damage-every"),
         QStringLiteral("Damage every Nth reply (its lam value becomes x1y)."),
         QStringLiteral("N")},
        {QStringLiteral("drop-after"), QStringLiteral("Close each connection after N replies."),
         QStringLiteral("N")},
        {QStringLiteral("verbose"), QStringLiteral("Also print the lines that are ignored.")},
        {QStringLiteral("quiet"), QStringLiteral("Do not print each reply sent.")},
    });
    // Help, version and parse errors are answered before any value is read, and any positional
    // argument is refused next.
    if (std::optional<CommandLineAnswer> answer = ReadCommonOptions(parser, kProgram, arguments))
        return *answer;
    if (std::optional<CommandLineAnswer> answer = RefuseArguments(parser, kProgram))
        return *answer;

    DemoBrokerSettings settings;
    OptionValues values(parser);
    if (!settings.address.setAddress(parser.value(QStringLiteral("address"))))
        values.fault(QStringLiteral("--address wants an IP address such as 127.0.0.1, not \"%1\"")
                         .arg(parser.value(QStringLiteral("address"))));
    bool portOk = false;
    // toUShort fails for anything outside 0 to 65535, so "70000" is refused. A value of 0 is
    // accepted and lets the system pick a free port.
    settings.port = parser.value(QStringLiteral("port")).toUShort(&portOk);
    if (!portOk)
        values.fault(QStringLiteral("--port wants a number from 0 to 65535, not \"%1\"")
                         .arg(parser.value(QStringLiteral("port"))));

    settings.start.latitude = values.number(QStringLiteral("lat"), -90, 90);
    settings.start.longitude = values.number(QStringLiteral("lon"), -180, 180);
    settings.start.track = values.number(QStringLiteral("heading"), 0, 360);
    settings.start.groundSpeed = values.number(QStringLiteral("speed"), 0, 5000);
    settings.start.altitude = values.number(QStringLiteral("altitude"), -1500, 100000);
    if (parser.isSet(QStringLiteral("start-time"))) {
        const std::optional<int> seconds = secondsOfDay(parser.value(QStringLiteral("start-time")));
        if (!seconds)
            values.fault(QStringLiteral("--start-time wants hh:mm, such as 09:05, not \"%1\"")
                             .arg(parser.value(QStringLiteral("start-time"))));
        // On a bad time the recorded fault already guarantees a usage error, so the 0 stored here
        // is never used.
        settings.start.secondsOfDay = seconds.value_or(0);
        settings.startsNow = false;
    }

    DemoBrokerOptions &options = settings.options;
    // A time scale of 0 is allowed, and it makes every advance of the flight zero seconds, since
    // elapsed real time is multiplied by it.
    options.timeScale = values.number(QStringLiteral("time-scale"), 0, 1e6);
    // Options left out keep the DemoBrokerOptions defaults: one write per reply, no damage and no
    // dropping.
    if (parser.isSet(QStringLiteral("fragment")))
        options.fragments = values.count(QStringLiteral("fragment"), 1);
    options.join = parser.isSet(QStringLiteral("join"));
    if (parser.isSet(QStringLiteral("damage-every")))
        options.damageEvery = values.count(QStringLiteral("damage-every"), 1);
    if (parser.isSet(QStringLiteral("drop-after")))
        options.dropAfter = values.count(QStringLiteral("drop-after"), 1);
    options.verbose = parser.isSet(QStringLiteral("verbose"));
    options.quiet = parser.isSet(QStringLiteral("quiet"));

    // The fault is reported only after every option has been read, so a run shows a single fault
    // even when several options are wrong.
    if (!values.firstFault().isEmpty())
        return UsageError(kProgram, values.firstFault());
    return settings;
}
