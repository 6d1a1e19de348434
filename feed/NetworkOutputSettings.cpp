/*
 * Checks network output settings before they are used, and turns user text into a UDP host or into
 * a host and port. NetworkOutputSettingsProblem reports only the first problem it finds, in a
 * fixed order. HostAndPortFromText splits off the port and passes the rest to UdpHostFromText, so
 * both accept the same hosts.
 */
#include "feed/NetworkOutputSettings.h"

#include <QCoreApplication>
#include <QHostAddress>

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
    // Control characters are refused even while UDP is turned off.
    for (const QChar c : settings.udpHost) {
        if (c.category() == QChar::Other_Control)
            return tr("The UDP host must not contain control characters.");
    }
    // The text is trimmed first, so a host of only spaces counts as empty.
    if (settings.udpEnabled && settings.udpHost.trimmed().isEmpty())
        return tr("Enter the host or address to send UDP to, or turn UDP off.");
    return {};
}

std::optional<QString> UdpHostFromText(const QString &text)
{
    const auto isIpv6 = [](const QString &address) {
        return QHostAddress(address).protocol() == QAbstractSocket::IPv6Protocol;
    };
    // Brackets must enclose an IPv6 address: "[::1]" gives "::1", and "[tablet]" gives nullopt.
    if (text.startsWith(QLatin1Char('['))) {
        const QString inner = text.mid(1, text.size() - 2);
        if (!text.endsWith(QLatin1Char(']')) || !isIpv6(inner))
            return std::nullopt;
        return inner;
    }
    if (text.isEmpty() || text.contains(QLatin1Char(']')))
        return std::nullopt;
    // A colon belongs to an IPv6 address, never to a port.
    if (text.contains(QLatin1Char(':')) && !isIpv6(text))
        return std::nullopt;
    return text;
}

std::optional<std::pair<QString, int>> HostAndPortFromText(const QString &text)
{
    // For "[::1]:10110", "]:" is at 4, so the colon is at 5 and the host text is "[::1]". Without
    // "]:", the index is -1 + 1 = 0, which the check below refuses.
    const qsizetype colon = text.startsWith(QLatin1Char('['))
                                ? text.indexOf(QStringLiteral("]:")) + 1
                                : text.lastIndexOf(QLatin1Char(':'));
    // Zero also refuses a text that starts with a colon and so has no host.
    if (colon <= 0)
        return std::nullopt;
    bool ok = false;
    const int port = text.mid(colon + 1).toInt(&ok);
    const std::optional<QString> host = UdpHostFromText(text.left(colon));
    if (!ok || !isPort(port) || !host)
        return std::nullopt;
    return std::pair(*host, port);
}
