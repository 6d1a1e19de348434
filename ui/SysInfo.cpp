#include "ui/SysInfo.h"

#include <algorithm>

#include <QByteArray>

namespace {

const QString kToolKey = QStringLiteral("SOFTWARE\\Microsoft\\Shared Tools\\MSINFO");
const QString kToolValue = QStringLiteral("PATH");
const QString kFolderKey = QStringLiteral("SOFTWARE\\Microsoft\\Shared Tools Location");
const QString kFolderValue = QStringLiteral("MSINFO");
const QString kToolFile = QStringLiteral("\\MSINFO32.EXE");

std::string ToAnsi(const QString &text)
{
    return text.toLocal8Bit().toStdString();
}

// Closes an open key when the read ends, also when the services raise a failure.
class OpenKey
{
public:
    OpenKey(SystemServices &services, RegistryKey key)
        : m_services(services)
        , m_key(key)
    {}
    OpenKey(const OpenKey &) = delete;
    OpenKey &operator=(const OpenKey &) = delete;

    ~OpenKey()
    {
        if (!m_open)
            return;
        try {
            m_services.closeKey(m_key);
        } catch (...) {
            // Already leaving with a failure; that one is the one to report.
        }
    }

    RegistryKey key() const { return m_key; }

    void close()
    {
        m_open = false;
        m_services.closeKey(m_key);
    }

private:
    SystemServices &m_services;
    RegistryKey m_key;
    bool m_open = true;
};

// "&h" and two upper-case hex digits per data byte, from the last byte to the first:
// the number as it is written, with its leading zeros.
QString RegistryNumberText(const RegistryBuffer &buffer, std::size_t size)
{
    QString text = QStringLiteral("&h");
    for (std::size_t i = size; i > 0; --i)
        text += QStringLiteral("%1")
                    .arg(static_cast<unsigned char>(buffer[i - 1]), 2, 16, QLatin1Char('0'))
                    .toUpper();
    return text;
}

} // namespace

bool GetKeyValue(SystemServices &services, RegistryRoot KeyRoot, const QString &KeyName,
                 const QString &SubKeyRef, QString &KeyVal)
{
    // Read rights are enough, so the lookup works for users who may not change the keys.
    const std::optional<RegistryKey> opened = services.openKey(KeyRoot, ToAnsi(KeyName), kKeyRead);
    if (!opened) {
        KeyVal.clear();
        return false;
    }
    OpenKey key(services, *opened);

    RegistryBuffer buffer{};
    const std::optional<RegistryValueInfo> value =
        services.queryValue(key.key(), ToAnsi(SubKeyRef), buffer);
    if (!value) {
        KeyVal.clear();
        key.close();
        return false;
    }

    const std::size_t size = std::min<std::size_t>(value->size, buffer.size());
    QByteArray text(buffer.data(), qsizetype(size));
    // Text usually comes with its closing zero; text stored without one keeps all of it.
    if (!text.isEmpty() && text.back() == '\0')
        text.chop(1);

    switch (value->type) {
    case kRegSz:
        KeyVal = QString::fromLocal8Bit(text);
        break;
    case kRegDword:
        KeyVal = RegistryNumberText(buffer, size);
        break;
    default:
        break;
    }
    key.close();
    return true;
}

SysInfoOutcome StartSysInfo(SystemServices &services)
{
    try {
        if (!services.hasRegistry()) {
            const std::string tool = services.findInstalledTool();
            return !tool.empty() && services.startProgram(tool) ? SysInfoOutcome::Started
                                                                : SysInfoOutcome::Unavailable;
        }

        QString SysInfoPath;
        // The program file itself is started as it stands; only a folder is checked.
        if (!GetKeyValue(services, kHkeyLocalMachine, kToolKey, kToolValue, SysInfoPath)) {
            if (!GetKeyValue(services, kHkeyLocalMachine, kFolderKey, kFolderValue, SysInfoPath))
                return SysInfoOutcome::Unavailable;
            if (services.findNormalFile(ToAnsi(SysInfoPath + kToolFile)).empty())
                return SysInfoOutcome::Unavailable;
            SysInfoPath += kToolFile;
        }

        // An empty name (a value of another type, or no data) names no program.
        if (SysInfoPath.isEmpty())
            return SysInfoOutcome::Unavailable;
        return services.startProgram(ToAnsi(SysInfoPath)) ? SysInfoOutcome::Started
                                                          : SysInfoOutcome::Unavailable;
    } catch (...) {
        return SysInfoOutcome::Unavailable;
    }
}
