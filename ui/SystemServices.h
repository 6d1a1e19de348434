#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

// The operating system's registry, file and process services behind "&System Info...".
// Plain C++ without Qt, so that the Windows implementation builds with any Windows
// compiler. All text is in the system's ANSI code page, as the registry's "A" calls
// take and give it.

// A predefined root key, as its 32-bit handle value.
using RegistryRoot = std::uint32_t;
// An open key; only the services that opened it know what it means.
using RegistryKey = std::uintptr_t;

constexpr RegistryRoot kHkeyLocalMachine = 0x80000002;

// Access rights asked for when opening a key.
constexpr std::uint32_t kKeyRead = 0x20019;

// Value types.
constexpr std::uint32_t kRegSz = 1;
constexpr std::uint32_t kRegDword = 4;

// A value is read into a buffer of this size; a longer one cannot be read.
constexpr std::size_t kRegistryBufferSize = 1024;
using RegistryBuffer = std::array<char, kRegistryBufferSize>;

struct RegistryValueInfo
{
    std::uint32_t type = 0;
    // Number of data bytes written to the buffer.
    std::uint32_t size = 0;
};

class SystemServices
{
public:
    virtual ~SystemServices() = default;

    // Opens `name` below `root` with the `access` rights; nullopt when it cannot be opened.
    virtual std::optional<RegistryKey> openKey(RegistryRoot root, const std::string &name,
                                               std::uint32_t access) = 0;
    // Reads the value `name` of an open key into `buffer`. nullopt when the read fails,
    // also when the data do not fit into the buffer.
    virtual std::optional<RegistryValueInfo> queryValue(RegistryKey key, const std::string &name,
                                                        RegistryBuffer &buffer) = 0;
    virtual void closeKey(RegistryKey key) = 0;

    // The name of a normal file (no directory, hidden or system file) matching `path`,
    // or empty text when there is none.
    virtual std::string findNormalFile(const std::string &path) = 0;

    // Starts the program file `path` with a normal window that takes the focus, and
    // returns at once. The path is a file name and nothing more: no shell sees it.
    virtual bool startProgram(const std::string &path) = 0;

    // False where the platform has no registry that knows the system-information tool.
    virtual bool hasRegistry() const = 0;
    // Where there is no such registry: the full path of an installed system-information
    // tool, or empty text when none is installed.
    virtual std::string findInstalledTool() = 0;
};

// The services of the platform the program runs on.
std::unique_ptr<SystemServices> CreatePlatformSystemServices();
