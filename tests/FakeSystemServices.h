#pragma once

#include "ui/SystemServices.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <stdexcept>

// An in-memory registry below HKEY_LOCAL_MACHINE, file table and program launcher,
// recording what the lookup asked of them.
class FakeSystemServices final : public SystemServices
{
public:
    struct Value
    {
        std::uint32_t type = 0;
        QByteArray data;
    };

    // Rights a user who may only read the keys does not have.
    static constexpr std::uint32_t kWriteRights =
        0x0002 | 0x0004 | 0x0020 | 0x10000 | 0x40000 | 0x80000;

    // Set up by the test.
    QMap<QString, QMap<QString, Value>> keys;
    QStringList normalFiles; // paths the file lookup finds
    QStringList programs;    // paths that start
    bool readOnlyUser = false;
    // Where the platform raises a failure: "open", "query", "find" or "start".
    QString failAt;
    bool registry = true;
    QString installedTool;

    // Recorded.
    QStringList opened; // every key asked for, opened or not
    QList<std::uint32_t> rights;
    QStringList lookedUp;
    QStringList started; // every start asked for, started or not
    QMap<RegistryKey, QString> openKeys;
    int badCloses = 0;

    void setValue(const QString &key, const QString &name, std::uint32_t type,
                  const QByteArray &data)
    {
        keys[key][name] = Value{type, data};
    }

    std::optional<RegistryKey> openKey(RegistryRoot root, const std::string &name,
                                       std::uint32_t access) override
    {
        const QString key = QString::fromStdString(name);
        opened << key;
        rights << access;
        raiseIf("open");
        if (root != kHkeyLocalMachine || !keys.contains(key))
            return std::nullopt;
        if (readOnlyUser && (access & kWriteRights) != 0)
            return std::nullopt;
        const RegistryKey handle = m_nextHandle++;
        openKeys.insert(handle, key);
        return handle;
    }

    std::optional<RegistryValueInfo> queryValue(RegistryKey key, const std::string &name,
                                                RegistryBuffer &buffer) override
    {
        raiseIf("query");
        const auto values = keys.value(openKeys.value(key));
        const auto value = values.constFind(QString::fromStdString(name));
        if (value == values.cend())
            return std::nullopt;
        // As the registry does, a value that does not fit is not read at all.
        if (std::size_t(value->data.size()) > buffer.size())
            return std::nullopt;
        std::copy(value->data.cbegin(), value->data.cend(), buffer.begin());
        return RegistryValueInfo{value->type, std::uint32_t(value->data.size())};
    }

    void closeKey(RegistryKey key) override
    {
        if (openKeys.remove(key) != 1)
            ++badCloses;
    }

    std::string findNormalFile(const std::string &path) override
    {
        const QString file = QString::fromStdString(path);
        lookedUp << file;
        raiseIf("find");
        if (!normalFiles.contains(file))
            return {};
        return file.mid(file.lastIndexOf(QLatin1Char('\\')) + 1).toStdString();
    }

    bool startProgram(const std::string &path) override
    {
        const QString program = QString::fromStdString(path);
        started << program;
        raiseIf("start");
        return programs.contains(program);
    }

    bool hasRegistry() const override { return registry; }

    std::string findInstalledTool() override { return installedTool.toStdString(); }

private:
    void raiseIf(const char *step)
    {
        if (failAt == QLatin1String(step))
            throw std::runtime_error(step);
    }

    RegistryKey m_nextHandle = 0x100;
};
