#include "settings/TavrinIni.h"

#include "feed/SerialChannel.h"

#include <QCoreApplication>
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
