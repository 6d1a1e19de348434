/*
 * Loads and saves the program's sections of an INI file through QSettings, one read function and
 * one write function per section. Each function scopes its keys with a Section object that opens
 * the group when built and closes it when destroyed. Loading starts from a default-constructed
 * settings struct, so a key that is missing or unreadable keeps that default. Saving runs the
 * write function, syncs, and when the status is bad asks the system for a reason. Serial port
 * devices can also be held in memory for the run, and these take the file's place until cleared.
 */
#include "settings/TavrinIni.h"

#include "feed/SerialChannel.h"

#include <QCoreApplication>
#include <QFile>
#include <QSaveFile>
#include <QSettings>

#include <optional>

// Each section is a pair of functions, one reading it from the open file and one writing
// it there; the loading, the saving and the reporting around them are the same for all.

namespace {

QString tr(const char *text)
{
    return QCoreApplication::translate("TavrinIni", text);
}

// The keys of one section, read or written inside its group.
class Section
{
public:
    Section(QSettings &file, const QString &name)
        : m_file(file)
    {
        // Each beginGroup is paired with the endGroup in the destructor, so keys land in this
        // section even when a read or write function returns early.
        m_file.beginGroup(name);
    }
    ~Section() { m_file.endGroup(); }
    // A copy would call endGroup a second time and close a group it never opened, so copying is
    // refused.
    Section(const Section &) = delete;
    Section &operator=(const Section &) = delete;

    QString text(const QString &key, const QString &fallback = {}) const
    {
        // When the key is absent the fallback comes back. A key that is present but empty gives an
        // empty string, not the fallback.
        return m_file.value(key, fallback).toString();
    }
    // Only what QSettings writes, and the digits people type by hand; "yes" or a typo is
    // not taken as on.
    std::optional<bool> flag(const QString &key) const
    {
        // For example, " TRUE " trims and lowers to "true" and gives true. "on" gives nullopt, and
        // the caller then keeps its default.
        const QString value = text(key).trimmed().toLower();
        if (value == QLatin1String("true") || value == QLatin1String("1"))
            return true;
        if (value == QLatin1String("false") || value == QLatin1String("0"))
            return false;
        return std::nullopt;
    }
    std::optional<int> number(const QString &key) const
    {
        bool ok = false;
        // toInt fails on "80x", on an empty text and on a value too large for int. Each of these
        // gives nullopt, while " 8080 " gives 8080.
        const int value = text(key).trimmed().toInt(&ok);
        return ok ? std::optional<int>(value) : std::nullopt;
    }
    void set(const QString &key, const QVariant &value) { m_file.setValue(key, value); }
    void remove(const QString &key) { m_file.remove(key); }

private:
    QSettings &m_file;
};

template<typename Settings, typename Read> Settings load(const QString &path, Read read)
{
    // A file that does not exist holds no keys, so every field keeps the default of the freshly
    // built Settings.
    QSettings file(path, QSettings::IniFormat);
    Settings settings;
    read(file, settings);
    return settings;
}

// QSettings only says that the file could not be written; the system says why when the
// file, and then a new file beside it, is opened for writing the same way.
QString whyNotWritable(const QString &path)
{
    // Whether the file existed is recorded first, so that a file this probe creates can be deleted
    // again. Append mode leaves the contents of an existing file as they were.
    const bool existed = QFile::exists(path);
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite | QIODevice::Append))
        return file.errorString();
    file.close();
    if (!existed)
        QFile::remove(path);
    // QSaveFile opens a temporary file beside the target, so a directory that refuses new files
    // shows up here. cancelWriting discards that file and leaves the target untouched.
    QSaveFile replacement(path);
    if (!replacement.open(QIODevice::WriteOnly))
        return replacement.errorString();
    replacement.cancelWriting();
    return tr("the system gave no reason");
}

// Writes through `write`, then reports a file that could not be written with `failure`
// and the system's reason.
template<typename Write>
bool save(const QString &path, Write write, const QString &failure, QString *error)
{
    QSettings file(path, QSettings::IniFormat);
    write(file);
    // sync forces the write now, so status() reports this save rather than a failure that would
    // only surface when the object is destroyed.
    file.sync();
    if (file.status() == QSettings::NoError)
        return true;
    if (error)
        *error = failure.arg(path, whyNotWritable(path));
    return false;
}

// Saves through `write` only settings without a problem; otherwise the problem is the error.
template<typename Write>
bool saveChecked(const QString &problem, const QString &path, Write write, const QString &failure,
                 QString *error)
{
    // A non-empty problem returns before QSettings opens the file, so the file stays exactly as it
    // was.
    if (!problem.isEmpty()) {
        if (error)
            *error = problem;
        return false;
    }
    return save(path, write, failure, error);
}

// [Output]

const QString kOutput = QStringLiteral("Output");

void readOutput(QSettings &file, NetworkOutputSettings &s)
{
    const Section section(file, kOutput);
    // value_or keeps the field's current value, which is its default, whenever the flag or number
    // cannot be read.
    s.tcpEnabled = section.flag(QStringLiteral("TcpEnabled")).value_or(s.tcpEnabled);
    s.tcpPort = section.number(QStringLiteral("TcpPort")).value_or(s.tcpPort);
    s.udpEnabled = section.flag(QStringLiteral("UdpEnabled")).value_or(s.udpEnabled);
    // The host is passed as its own fallback, so it stays unchanged only when the key is missing.
    s.udpHost = section.text(QStringLiteral("UdpHost"), s.udpHost);
    s.udpPort = section.number(QStringLiteral("UdpPort")).value_or(s.udpPort);
    s.ggaEnabled = section.flag(QStringLiteral("GgaEnabled")).value_or(s.ggaEnabled);
    s.serialStandard = section.flag(QStringLiteral("SerialStandard")).value_or(s.serialStandard);
}

void writeOutput(QSettings &file, const NetworkOutputSettings &s)
{
    Section section(file, kOutput);
    section.set(QStringLiteral("TcpEnabled"), s.tcpEnabled);
    section.set(QStringLiteral("TcpPort"), s.tcpPort);
    section.set(QStringLiteral("UdpEnabled"), s.udpEnabled);
    section.set(QStringLiteral("UdpHost"), s.udpHost);
    section.set(QStringLiteral("UdpPort"), s.udpPort);
    section.set(QStringLiteral("GgaEnabled"), s.ggaEnabled);
    section.set(QStringLiteral("SerialStandard"), s.serialStandard);
}

// [SerialPorts]

const QString kSerialPorts = QStringLiteral("SerialPorts");

QString portKey(int portNumber)
{
    // Port numbers 1 to 4 give the keys "Port1" to "Port4".
    return QStringLiteral("Port%1").arg(portNumber);
}

void readSerialPorts(QSettings &file, SerialPortDevices &devices)
{
    const Section section(file, kSerialPorts);
    // A missing key reads as an empty string, and an empty entry means that port follows its usual
    // rule.
    for (int port = 1; port <= int(devices.device.size()); ++port)
        devices.device[port - 1] = section.text(portKey(port)).trimmed();
}

void writeSerialPorts(QSettings &file, const SerialPortDevices &devices)
{
    Section section(file, kSerialPorts);
    for (int port = 1; port <= int(devices.device.size()); ++port) {
        const QString device = devices.device[port - 1].trimmed();
        // A blank or whitespace-only device removes the key instead of writing it. Reading it back
        // still gives an empty string.
        if (device.isEmpty())
            section.remove(portKey(port));
        else
            section.set(portKey(port), device);
    }
}

// [Broker]

const QString kBroker = QStringLiteral("Broker");

void readBroker(QSettings &file, BrokerSettings &settings)
{
    const Section section(file, kBroker);
    settings.reconnect = section.flag(QStringLiteral("Reconnect")).value_or(settings.reconnect);
}

void writeBroker(QSettings &file, const BrokerSettings &settings)
{
    Section section(file, kBroker);
    section.set(QStringLiteral("Reconnect"), settings.reconnect);
}

// [TabletApps]

const QString kTabletApps = QStringLiteral("TabletApps");

void readTabletApps(QSettings &file, TabletOutputSettings &s)
{
    const Section section(file, kTabletApps);
    s.xgpsEnabled = section.flag(QStringLiteral("XgpsEnabled")).value_or(s.xgpsEnabled);
    s.xgpsHost = section.text(QStringLiteral("XgpsHost"), s.xgpsHost);
    s.xgpsPort = section.number(QStringLiteral("XgpsPort")).value_or(s.xgpsPort);
    s.xgpsName = section.text(QStringLiteral("XgpsName"), s.xgpsName);
    s.gdl90Enabled = section.flag(QStringLiteral("Gdl90Enabled")).value_or(s.gdl90Enabled);
    s.gdl90Host = section.text(QStringLiteral("Gdl90Host"), s.gdl90Host);
    s.gdl90Port = section.number(QStringLiteral("Gdl90Port")).value_or(s.gdl90Port);
    s.callSign = section.text(QStringLiteral("CallSign"), s.callSign);
    s.findForeFlight = section.flag(QStringLiteral("FindForeFlight")).value_or(s.findForeFlight);
}

void writeTabletApps(QSettings &file, const TabletOutputSettings &s)
{
    Section section(file, kTabletApps);
    section.set(QStringLiteral("XgpsEnabled"), s.xgpsEnabled);
    section.set(QStringLiteral("XgpsHost"), s.xgpsHost);
    section.set(QStringLiteral("XgpsPort"), s.xgpsPort);
    section.set(QStringLiteral("XgpsName"), s.xgpsName);
    section.set(QStringLiteral("Gdl90Enabled"), s.gdl90Enabled);
    section.set(QStringLiteral("Gdl90Host"), s.gdl90Host);
    section.set(QStringLiteral("Gdl90Port"), s.gdl90Port);
    section.set(QStringLiteral("CallSign"), s.callSign);
    section.set(QStringLiteral("FindForeFlight"), s.findForeFlight);
}

} // namespace

NetworkOutputSettings LoadNetworkOutputSettings(const QString &path)
{
    return load<NetworkOutputSettings>(path, readOutput);
}

bool SaveNetworkOutputSettings(const NetworkOutputSettings &settings, QString *error,
                               const QString &path)
{
    // The problem is worked out before anything is written. A non-empty result stops the save, and
    // that result becomes the error.
    return saveChecked(
        NetworkOutputSettingsProblem(settings), path,
        [&](QSettings &file) { writeOutput(file, settings); },
        tr("The output settings could not be written to %1 (%2)."), error);
}

SerialPortDevices LoadSerialPortDevices(const QString &path)
{
    return load<SerialPortDevices>(path, readSerialPorts);
}

bool SaveSerialPortDevices(const SerialPortDevices &devices, QString *error, const QString &path)
{
    // Serial ports have no problem check and are written directly.
    return save(
        path, [&](QSettings &file) { writeSerialPorts(file, devices); },
        tr("The serial ports could not be written to %1 (%2)."), error);
}

namespace {

// Empty means nothing is kept for this run, and the file is read on every request.
std::optional<SerialPortDevices> g_devicesForThisRun;

} // namespace

void KeepSerialPortDevicesForThisRun(const std::optional<SerialPortDevices> &devices)
{
    g_devicesForThisRun = devices;
}

SerialPortDevices SerialPortDevicesInEffect()
{
    // With nothing kept, the file is read again on each call, so later changes to it take effect.
    return g_devicesForThisRun ? *g_devicesForThisRun : LoadSerialPortDevices();
}

QString ConfiguredSerialDevice(int portNumber)
{
    // A port outside 1 to 4 skips the lookup and goes straight to DefaultSerialDevice. For
    // example, port 2 with "COM7" chosen gives "COM7", while a blank entry for port 2 gives
    // DefaultSerialDevice(2).
    if (portNumber >= 1 && portNumber <= 4) {
        const QString chosen = SerialPortDevicesInEffect().device[portNumber - 1].trimmed();
        if (!chosen.isEmpty())
            return chosen;
    }
    return DefaultSerialDevice(portNumber);
}

BrokerSettings LoadBrokerSettings(const QString &path)
{
    return load<BrokerSettings>(path, readBroker);
}

bool SaveBrokerSettings(const BrokerSettings &settings, QString *error, const QString &path)
{
    // The broker section has no problem check, so its only failure is a file that cannot be
    // written.
    return save(
        path, [&](QSettings &file) { writeBroker(file, settings); },
        tr("The broker settings could not be written to %1 (%2)."), error);
}

TabletOutputSettings LoadTabletOutputSettings(const QString &path)
{
    return load<TabletOutputSettings>(path, readTabletApps);
}

bool SaveTabletOutputSettings(const TabletOutputSettings &settings, QString *error,
                              const QString &path)
{
    // The tablet settings are checked the same way as the output settings: a reported problem
    // means nothing is written.
    return saveChecked(
        TabletOutputSettingsProblem(settings), path,
        [&](QSettings &file) { writeTabletApps(file, settings); },
        tr("The tablet app settings could not be written to %1 (%2)."), error);
}
