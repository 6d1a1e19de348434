#include "ui/SystemServices.h"

#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

// Where there is no registry of the Windows kind: the system-information viewers
// that desktops ship, looked up on PATH.

namespace {

// In order of preference: KDE's info centre, then the desktop-neutral viewers.
constexpr const char *kSystemInformationTools[] = {"kinfocenter", "hardinfo2", "hardinfo", "cpu-x"};

QString FromAnsi(const std::string &text)
{
    return QString::fromLocal8Bit(text.data(), qsizetype(text.size()));
}

class PosixSystemServices final : public SystemServices
{
public:
    std::optional<RegistryKey> openKey(RegistryRoot, const std::string &, std::uint32_t) override
    {
        return std::nullopt;
    }

    std::optional<RegistryValueInfo> queryValue(RegistryKey, const std::string &,
                                                RegistryBuffer &) override
    {
        return std::nullopt;
    }

    void closeKey(RegistryKey) override {}

    std::string findNormalFile(const std::string &path) override
    {
        const QFileInfo info(FromAnsi(path));
        if (!info.isFile() || info.isHidden())
            return {};
        return info.fileName().toLocal8Bit().toStdString();
    }

    bool startProgram(const std::string &path) override
    {
        if (path.empty())
            return false;
        // A program and an empty argument list: no shell reads the path.
        return QProcess::startDetached(FromAnsi(path), QStringList());
    }

    bool hasRegistry() const override { return false; }

    std::string findInstalledTool() override
    {
        for (const char *tool : kSystemInformationTools) {
            const QString path = QStandardPaths::findExecutable(QString::fromLatin1(tool));
            if (!path.isEmpty())
                return path.toLocal8Bit().toStdString();
        }
        return {};
    }
};

} // namespace

std::unique_ptr<SystemServices> CreatePlatformSystemServices()
{
    return std::make_unique<PosixSystemServices>();
}
