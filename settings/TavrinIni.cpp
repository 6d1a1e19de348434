#include "settings/TavrinIni.h"

#include "feed/SerialChannel.h"

#include <QCoreApplication>
#include <QFileInfo>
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
        m_file.beginGroup(name);
    }
    ~Section() { m_file.endGroup(); }
    Section(const Section &) = delete;
    Section &operator=(const Section &) = delete;

    QString text(const QString &key, const QString &fallback = {}) const
    {
        return m_file.value(key, fallback).toString();
    }
    // Only what QSettings writes, and the digits people type by hand; "yes" or a typo is
    // not taken as on.
    std::optional<bool> flag(const QString &key) const
    {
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
    QSettings file(path, QSettings::IniFormat);
    Settings settings;
    read(file, settings);
    return settings;
}

// Writes through `write`, then reports a file that could not be written with `failure`.
template<typename Write>
bool save(const QString &path, Write write, const QString &failure, QString *error)
{
    QSettings file(path, QSettings::IniFormat);
    write(file);
    file.sync();
    if (file.status() == QSettings::NoError)
        return true;
    if (error)
        *error = failure.arg(path);
    return false;
}

// [Output]

const QString kOutput = QStringLiteral("Output");

void readOutput(QSettings &file, NetworkOutputSettings &s)
{
    const Section section(file, kOutput);
    s.tcpEnabled = section.flag(QStringLiteral("TcpEnabled")).value_or(s.tcpEnabled);
    s.tcpPort = section.number(QStringLiteral("TcpPort")).value_or(s.tcpPort);
    s.udpEnabled = section.flag(QStringLiteral("UdpEnabled")).value_or(s.udpEnabled);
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
    return QStringLiteral("Port%1").arg(portNumber);
}

void readSerialPorts(QSettings &file, SerialPortDevices &devices)
{
    const Section section(file, kSerialPorts);
    for (int port = 1; port <= int(devices.device.size()); ++port)
        devices.device[port - 1] = section.text(portKey(port)).trimmed();
}

void writeSerialPorts(QSettings &file, const SerialPortDevices &devices)
{
    Section section(file, kSerialPorts);
    for (int port = 1; port <= int(devices.device.size()); ++port) {
        const QString device = devices.device[port - 1].trimmed();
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

// Why `path` could not be written, as far as the file system tells.
QString unwritableReason(const QString &path)
{
    const QFileInfo file(path);
    if (file.isDir())
        return tr("It is a folder.");
    if (file.exists() && !file.isWritable())
        return tr("The file is read-only.");
    const QFileInfo folder(file.absolutePath());
    if (!folder.exists())
        return tr("Its folder does not exist.");
    if (!file.exists() && !folder.isWritable())
        return tr("Its folder is read-only.");
    return tr("The system refused to write it.");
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
    const QString problem = NetworkOutputSettingsProblem(settings);
    if (!problem.isEmpty()) {
        if (error)
            *error = problem;
        return false;
    }
    return save(
        path, [&](QSettings &file) { writeOutput(file, settings); },
        tr("The output settings could not be written to %1."), error);
}

SerialPortDevices LoadSerialPortDevices(const QString &path)
{
    return load<SerialPortDevices>(path, readSerialPorts);
}

bool SaveSerialPortDevices(const SerialPortDevices &devices, QString *error, const QString &path)
{
    return save(
        path, [&](QSettings &file) { writeSerialPorts(file, devices); },
        tr("The serial ports could not be written to %1."), error);
}

QString ConfiguredSerialDevice(int portNumber)
{
    if (portNumber >= 1 && portNumber <= 4) {
        const QString chosen = LoadSerialPortDevices().device[portNumber - 1];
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
    return save(
        path, [&](QSettings &file) { writeBroker(file, settings); },
        tr("The broker settings could not be written to %1."), error);
}

TabletOutputSettings LoadTabletOutputSettings(const QString &path)
{
    return load<TabletOutputSettings>(path, readTabletApps);
}

bool SaveTabletOutputSettings(const TabletOutputSettings &settings, QString *error,
                              const QString &path)
{
    const QString problem = TabletOutputSettingsProblem(settings);
    if (!problem.isEmpty()) {
        if (error)
            *error = problem;
        return false;
    }
    if (save(
            path, [&](QSettings &file) { writeTabletApps(file, settings); },
            tr("The tablet app settings could not be written to %1."), error))
        return true;
    if (error)
        *error += QLatin1Char(' ') + unwritableReason(path);
    return false;
}
