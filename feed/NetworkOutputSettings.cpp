#include "feed/NetworkOutputSettings.h"

#include <QCoreApplication>

namespace {

constexpr int kLowestPort = 1;
constexpr int kHighestPort = 65535;

QString tr(const char *text)
{
    return QCoreApplication::translate("NetworkOutputSettings", text);
}

bool isPort(int number)
{
    return number >= kLowestPort && number <= kHighestPort;
}

} // namespace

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
