#include "feed/NetworkOutputSettings.h"

#include <QCoreApplication>
#include <QSettings>

#include <optional>

namespace {

constexpr int kLowestPort = 1;
constexpr int kHighestPort = 65535;

const QString kTcpEnabledKey = QStringLiteral("Output/TcpEnabled");
const QString kTcpPortKey = QStringLiteral("Output/TcpPort");
const QString kUdpEnabledKey = QStringLiteral("Output/UdpEnabled");
const QString kUdpHostKey = QStringLiteral("Output/UdpHost");
const QString kUdpPortKey = QStringLiteral("Output/UdpPort");
const QString kGgaEnabledKey = QStringLiteral("Output/GgaEnabled");
const QString kSerialStandardKey = QStringLiteral("Output/SerialStandard");

QString tr(const char *text)
{
    return QCoreApplication::translate("NetworkOutputSettings", text);
}

// Only what QSettings writes, and the digits people type by hand; "yes" or a typo is
// not taken as on.
std::optional<bool> readFlag(const QSettings &file, const QString &key)
{
    const QString text = file.value(key).toString().trimmed().toLower();
    if (text == QLatin1String("true") || text == QLatin1String("1"))
        return true;
    if (text == QLatin1String("false") || text == QLatin1String("0"))
        return false;
    return std::nullopt;
}

std::optional<int> readNumber(const QSettings &file, const QString &key)
{
    bool ok = false;
    const int number = file.value(key).toString().trimmed().toInt(&ok);
    return ok ? std::optional<int>(number) : std::nullopt;
}

bool isPort(int number)
{
    return number >= kLowestPort && number <= kHighestPort;
}

} // namespace

NetworkOutputSettings LoadNetworkOutputSettings(const QString &path)
{
    const QSettings file(path, QSettings::IniFormat);
    NetworkOutputSettings settings;
    settings.tcpEnabled = readFlag(file, kTcpEnabledKey).value_or(settings.tcpEnabled);
    settings.tcpPort = readNumber(file, kTcpPortKey).value_or(settings.tcpPort);
    settings.udpEnabled = readFlag(file, kUdpEnabledKey).value_or(settings.udpEnabled);
    settings.udpHost = file.value(kUdpHostKey, settings.udpHost).toString();
    settings.udpPort = readNumber(file, kUdpPortKey).value_or(settings.udpPort);
    settings.ggaEnabled = readFlag(file, kGgaEnabledKey).value_or(settings.ggaEnabled);
    settings.serialStandard = readFlag(file, kSerialStandardKey).value_or(settings.serialStandard);
    return settings;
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
    QSettings file(path, QSettings::IniFormat);
    file.setValue(kTcpEnabledKey, settings.tcpEnabled);
    file.setValue(kTcpPortKey, settings.tcpPort);
    file.setValue(kUdpEnabledKey, settings.udpEnabled);
    file.setValue(kUdpHostKey, settings.udpHost);
    file.setValue(kUdpPortKey, settings.udpPort);
    file.setValue(kGgaEnabledKey, settings.ggaEnabled);
    file.setValue(kSerialStandardKey, settings.serialStandard);
    file.sync();
    if (file.status() != QSettings::NoError) {
        if (error)
            *error = tr("The output settings could not be written to %1.").arg(path);
        return false;
    }
    return true;
}

QString NetworkOutputSettingsProblem(const NetworkOutputSettings &settings)
{
    if (!isPort(settings.tcpPort))
        return tr("The TCP port must be a number from 1 to 65535, not %1.").arg(settings.tcpPort);
    if (!isPort(settings.udpPort))
        return tr("The UDP port must be a number from 1 to 65535, not %1.").arg(settings.udpPort);
    for (const QChar c : settings.udpHost) {
        if (c.category() == QChar::Other_Control)
            return tr("The UDP host must not contain control characters.");
    }
    if (settings.udpEnabled && settings.udpHost.trimmed().isEmpty())
        return tr("Enter the host or address to send UDP to, or turn UDP off.");
    return {};
}
