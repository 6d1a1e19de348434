#include "ui/SystemServices.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

// The registry, file and process services of Windows, through the ANSI calls.

namespace {

HKEY ToHkey(RegistryKey key)
{
    return reinterpret_cast<HKEY>(key);
}

// The predefined root keys are 32-bit values that widen with their sign, as the
// system's own definitions of them do.
HKEY RootHkey(RegistryRoot root)
{
    return reinterpret_cast<HKEY>(
        static_cast<ULONG_PTR>(static_cast<LONG_PTR>(static_cast<LONG>(root))));
}

class WindowsSystemServices final : public SystemServices
{
public:
    std::optional<RegistryKey> openKey(RegistryRoot root, const std::string &name,
                                       std::uint32_t access) override
    {
        HKEY key = nullptr;
        if (RegOpenKeyExA(RootHkey(root), name.c_str(), 0, static_cast<REGSAM>(access), &key) !=
            ERROR_SUCCESS)
            return std::nullopt;
        return reinterpret_cast<RegistryKey>(key);
    }

    std::optional<RegistryValueInfo> queryValue(RegistryKey key, const std::string &name,
                                                RegistryBuffer &buffer) override
    {
        DWORD type = 0;
        DWORD size = static_cast<DWORD>(buffer.size());
        // A value too long for the buffer ends in ERROR_MORE_DATA, a failure like any other.
        if (RegQueryValueExA(ToHkey(key), name.c_str(), nullptr, &type,
                             reinterpret_cast<LPBYTE>(buffer.data()), &size) != ERROR_SUCCESS)
            return std::nullopt;
        return RegistryValueInfo{static_cast<std::uint32_t>(type),
                                 static_cast<std::uint32_t>(size)};
    }

    void closeKey(RegistryKey key) override { RegCloseKey(ToHkey(key)); }

    std::string findNormalFile(const std::string &path) override
    {
        WIN32_FIND_DATAA found{};
        const HANDLE search = FindFirstFileA(path.c_str(), &found);
        if (search == INVALID_HANDLE_VALUE)
            return {};
        constexpr DWORD notNormal =
            FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
        std::string name;
        do {
            if ((found.dwFileAttributes & notNormal) == 0) {
                name = found.cFileName;
                break;
            }
        } while (FindNextFileA(search, &found));
        FindClose(search);
        return name;
    }

    bool startProgram(const std::string &path) override
    {
        // Quoted, the whole path is the program's name even with blanks in it; a quote
        // cannot be part of a file name.
        if (path.empty() || path.find('"') != std::string::npos)
            return false;
        std::string commandLine = '"' + path + '"';

        STARTUPINFOA startup{};
        startup.cb = sizeof startup;
        startup.dwFlags = STARTF_USESHOWWINDOW;
        startup.wShowWindow = SW_SHOWNORMAL;
        PROCESS_INFORMATION process{};
        if (!CreateProcessA(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                            nullptr, &startup, &process))
            return false;
        // The tool runs on its own; nothing waits for it.
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
        return true;
    }

    bool hasRegistry() const override { return true; }

    std::string findInstalledTool() override { return {}; }
};

} // namespace

std::unique_ptr<SystemServices> CreatePlatformSystemServices()
{
    return std::make_unique<WindowsSystemServices>();
}
