// The Windows registry, file and process services (ui/SysInfoWin.cpp) against the real
// system calls: built with MinGW-w64 and run under Wine by .ci/run-windows-tests, or on
// Windows. Plain C++: the services know nothing of Qt.
//
// The test writes its own keys below Software\TavrinTest, in HKEY_LOCAL_MACHINE where the
// program reads (HKEY_CURRENT_USER when this user may not write there), and its files in a
// fresh folder of the temporary folder; both are removed at the end. The program to start
// is stand-in-tool.exe from the test's own folder. Each case prints PASS or FAIL; the exit
// status is 0 when every case passed.

#include "ui/SystemServices.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

// Every test value lives in this one key, below whichever root main chose; RemoveTestKeys deletes
// it under both roots.
const std::string kTestKey = "Software\\TavrinTest";
constexpr RegistryRoot kHkeyCurrentUser = 0x80000001;

// What a case found wrong; empty when it passed.
using Failure = std::string;

// State shared by every case: the services under test, set in main, and the paths that MakeFiles
// fills in.
struct Fixture
{
    SystemServices *services = nullptr;
    RegistryRoot root = kHkeyLocalMachine; // where the test keys were written
    std::string folder;                    // the test's own folder of files, ending in '\'
    std::string standIn;                   // the program to start, in a folder with a blank
    std::string decoy;                     // what an unquoted command line would start instead
};

// Any root other than kHkeyLocalMachine maps to HKEY_CURRENT_USER, so only these two roots can be
// written by the helpers.
HKEY Hkey(RegistryRoot root)
{
    return root == kHkeyLocalMachine ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER;
}

// Writes through the Win32 calls directly, not through the services, so each read case checks the
// services against data they did not write. The key is created on first use.
bool SetValue(RegistryRoot root, const std::string &name, DWORD type, const void *data, DWORD size)
{
    HKEY key = nullptr;
    if (RegCreateKeyExA(Hkey(root), kTestKey.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &key,
                        nullptr) != ERROR_SUCCESS)
        return false;
    const bool set = RegSetValueExA(key, name.c_str(), 0, type, static_cast<const BYTE *>(data),
                                    size) == ERROR_SUCCESS;
    RegCloseKey(key);
    return set;
}

bool SetText(RegistryRoot root, const std::string &name, const std::string &text)
{
    // The size counts the closing zero, which ExpectText then expects back as part of the data.
    return SetValue(root, name, REG_SZ, text.c_str(), DWORD(text.size() + 1));
}

void RemoveTestKeys()
{
    // Both roots are cleared because the root is chosen at run time. Results are ignored, so a key
    // that is not there is no error.
    RegDeleteTreeA(HKEY_LOCAL_MACHINE, kTestKey.c_str());
    RegDeleteTreeA(HKEY_CURRENT_USER, kTestKey.c_str());
}

bool WriteFile(const std::string &path, DWORD attributes = FILE_ATTRIBUTE_NORMAL)
{
    // CREATE_ALWAYS makes an empty file and replaces one already there; the attributes argument
    // lets a hidden file be made.
    const HANDLE file =
        CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, attributes, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    CloseHandle(file);
    return true;
}

bool Exists(const std::string &path)
{
    // Folders count too, since any readable attributes mean the path exists.
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// Opens the test key, reads one value and closes the key again.
Failure ReadValue(Fixture &f, RegistryRoot root, const std::string &name, RegistryBuffer &buffer,
                  std::optional<RegistryValueInfo> &value)
{
    // Only a key that will not open is a failure here. A missing value leaves value empty for the
    // caller to judge, and an opened key is always closed again.
    const std::optional<RegistryKey> key = f.services->openKey(root, kTestKey, kKeyRead);
    if (!key)
        return "the test key did not open";
    value = f.services->queryValue(*key, name, buffer);
    f.services->closeKey(*key);
    return {};
}

Failure ExpectText(Fixture &f, RegistryRoot root, const std::string &name, const std::string &text)
{
    RegistryBuffer buffer{};
    std::optional<RegistryValueInfo> value;
    if (Failure failure = ReadValue(f, root, name, buffer, value); !failure.empty())
        return failure;
    // ExpectText passes only for REG_SZ data equal to the text and its zero: for "abc", size 4 and
    // the bytes a, b, c and 0.
    if (!value)
        return "the value was not read";
    if (value->type != kRegSz)
        return "type " + std::to_string(value->type) + ", not text";
    // The data as stored: the text and its closing zero.
    if (value->size != text.size() + 1 || std::memcmp(buffer.data(), text.c_str(), value->size))
        return "read " + std::to_string(value->size) + " bytes \"" +
               std::string(buffer.data(), std::strlen(buffer.data())) + "\"";
    return {};
}

// Waits until one of the files is there; false when none came.
bool WaitForEither(const std::string &path, const std::string &other)
{
    // The started program runs on its own; give it up to a minute on a slow machine.
    for (int i = 0; i < 1200; ++i) {
        // Both files are checked, so a run of the wrong program is noticed as soon as its marker
        // appears.
        if (Exists(path) || Exists(other))
            return true;
        Sleep(50);
    }
    return false;
}

struct Case
{
    const char *name;
    std::function<Failure(Fixture &)> run;
};

// Cases run in this order against one fixture. The registry cases use distinct value names in the
// same key, and the file cases use what MakeFiles made.
const std::vector<Case> kCases = {
    {"text value (REG_SZ) with blanks",
     [](Fixture &f) {
         const std::string path = "C:\\Program Files\\Tavrin Test\\msinfo32.exe";
         if (!SetText(f.root, "PATH", path))
             return Failure("cannot write the value");
         return ExpectText(f, f.root, "PATH", path);
     }},
    {"32-bit value (REG_DWORD)",
     [](Fixture &f) {
         const DWORD number = 0x12345678;
         // REG_DWORD data must come back as exactly four bytes, compared against the number
         // written lowest byte first.
         if (!SetValue(f.root, "Number", REG_DWORD, &number, sizeof number))
             return Failure("cannot write the value");
         RegistryBuffer buffer{};
         std::optional<RegistryValueInfo> value;
         if (Failure failure = ReadValue(f, f.root, "Number", buffer, value); !failure.empty())
             return failure;
         if (!value || value->type != kRegDword || value->size != 4)
             return Failure("not read as a 4-byte number");
         if (std::memcmp(buffer.data(), "\x78\x56\x34\x12", 4) != 0)
             return Failure("the bytes are not the number's, lowest first");
         return Failure();
     }},
    {"text filling the buffer exactly, zero included",
     [](Fixture &f) {
         // kRegistryBufferSize - 1 characters plus the closing zero fill the buffer to its last
         // byte.
         const std::string text(kRegistryBufferSize - 1, 'x');
         if (!SetText(f.root, "Full", text))
             return Failure("cannot write the value");
         return ExpectText(f, f.root, "Full", text);
     }},
    {"text one byte too long for the buffer",
     [](Fixture &f) {
         // kRegistryBufferSize characters plus the zero are one byte over, and the read must then
         // give nothing, not a cut text.
         if (!SetText(f.root, "Long", std::string(kRegistryBufferSize, 'x')))
             return Failure("cannot write the value");
         RegistryBuffer buffer{};
         std::optional<RegistryValueInfo> value;
         if (Failure failure = ReadValue(f, f.root, "Long", buffer, value); !failure.empty())
             return failure;
         return value ? Failure("read although it does not fit") : Failure();
     }},
    {"missing value of an existing key",
     [](Fixture &f) {
         RegistryBuffer buffer{};
         std::optional<RegistryValueInfo> value;
         if (Failure failure = ReadValue(f, f.root, "Missing", buffer, value); !failure.empty())
             return failure;
         return value ? Failure("a value was read") : Failure();
     }},
    {"missing key",
     [](Fixture &f) {
         const auto key = f.services->openKey(f.root, kTestKey + "\\Missing", kKeyRead);
         // A key that does open is closed before the case reports, so no handle is left open.
         if (key)
             f.services->closeKey(*key);
         return key ? Failure("the key opened") : Failure();
     }},
    {"text value below another root, HKEY_CURRENT_USER",
     [](Fixture &f) {
         // Written under HKEY_CURRENT_USER whatever root the fixture uses; when the probe fell
         // back, this is the same root.
         if (!SetText(kHkeyCurrentUser, "User", "user's own"))
             return Failure("cannot write the value");
         return ExpectText(f, kHkeyCurrentUser, "User", "user's own");
     }},
    {"normal file found",
     [](Fixture &f) {
         // findNormalFile gives back the bare file name, not the path, so a match is compared with
         // "tool.exe".
         const std::string found = f.services->findNormalFile(f.folder + "tool.exe");
         return found == "tool.exe" ? Failure() : Failure("found \"" + found + "\"");
     }},
    {"folder is not a normal file",
     [](Fixture &f) {
         // MakeFiles made folder.exe as a folder and hidden.exe as a hidden file; neither may be
         // found.
         const std::string found = f.services->findNormalFile(f.folder + "folder.exe");
         return found.empty() ? Failure() : Failure("found \"" + found + "\"");
     }},
    {"hidden file is not a normal file",
     [](Fixture &f) {
         const std::string found = f.services->findNormalFile(f.folder + "hidden.exe");
         return found.empty() ? Failure() : Failure("found \"" + found + "\"");
     }},
    {"pattern matching a folder, a hidden file and a normal file finds the normal one",
     [](Fixture &f) {
         // All three entries match *.exe, and only tool.exe is a normal file.
         const std::string found = f.services->findNormalFile(f.folder + "*.exe");
         return found == "tool.exe" ? Failure() : Failure("found \"" + found + "\"");
     }},
    {"missing file",
     [](Fixture &f) {
         const std::string found = f.services->findNormalFile(f.folder + "missing.exe");
         return found.empty() ? Failure() : Failure("found \"" + found + "\"");
     }},
    // Unquoted, "...\with blank\stand in.exe" would start "...\with.exe", the first
    // program file that its words up to a blank name.
    {"program in a folder with a blank starts, and nothing else",
     [](Fixture &f) {
         if (!f.services->startProgram(f.standIn))
             return Failure("not started");
         if (!WaitForEither(f.standIn + ".ran", f.decoy + ".ran"))
             return Failure("started but never ran");
         return Exists(f.decoy + ".ran") ? Failure("another program ran instead") : Failure();
     }},
    {"missing program does not start",
     [](Fixture &f) {
         return f.services->startProgram(f.folder + "missing.exe") ? Failure("started") : Failure();
     }},
    {"empty path starts nothing",
     [](Fixture &f) {
         return f.services->startProgram(std::string()) ? Failure("started") : Failure();
     }},
    {"path with a quote starts nothing",
     [](Fixture &f) {
         // Quotes around and inside the path; startProgram must refuse the string rather than run
         // anything from it.
         const std::string quoted = '"' + f.standIn + "\" \"" + f.standIn;
         return f.services->startProgram(quoted) ? Failure("started") : Failure();
     }},
    {"a registry to look in",
     [](Fixture &f) { return f.services->hasRegistry() ? Failure() : Failure("no registry"); }},
};

// The folder of files the cases look at, and the program they start.
bool MakeFiles(Fixture &f)
{
    char temp[MAX_PATH] = {};
    char self[MAX_PATH] = {};
    if (!GetTempPathA(MAX_PATH, temp) || !GetModuleFileNameA(nullptr, self, MAX_PATH))
        return false;
    // The process id keeps this folder apart from another run's. CreateDirectoryA fails if the
    // folder exists, so only a fresh folder is used.
    f.folder = std::string(temp) + "tavrin test " + std::to_string(GetCurrentProcessId()) + "\\";
    std::string selfFolder(self);
    // Cuts after the last backslash and keeps it, so the tool's name can be appended.
    selfFolder.erase(selfFolder.find_last_of('\\') + 1);
    const std::string programs = f.folder + "programs\\";
    const std::string tool = selfFolder + "stand-in-tool.exe";
    f.standIn = programs + "with blank\\stand in.exe";
    f.decoy = programs + "with.exe";
    // && stops at the first step that fails. CopyFileA with TRUE will not overwrite an existing
    // file.
    return CreateDirectoryA(f.folder.c_str(), nullptr) && WriteFile(f.folder + "tool.exe") &&
           CreateDirectoryA((f.folder + "folder.exe").c_str(), nullptr) &&
           WriteFile(f.folder + "hidden.exe", FILE_ATTRIBUTE_HIDDEN) &&
           CreateDirectoryA(programs.c_str(), nullptr) &&
           CreateDirectoryA((programs + "with blank").c_str(), nullptr) &&
           CopyFileA(tool.c_str(), f.standIn.c_str(), TRUE) &&
           CopyFileA(tool.c_str(), f.decoy.c_str(), TRUE);
}

void RemoveFiles(const Fixture &f)
{
    // RemoveFiles clears the hidden attribute first. Files go before their folders and inner
    // folders before outer, because RemoveDirectoryA removes only empty folders. Every result is
    // ignored, so a half-made tree is removed as far as it exists.
    SetFileAttributesA((f.folder + "hidden.exe").c_str(), FILE_ATTRIBUTE_NORMAL);
    for (const char *file :
         {"tool.exe", "hidden.exe", "programs\\with blank\\stand in.exe",
          "programs\\with blank\\stand in.exe.ran", "programs\\with.exe", "programs\\with.exe.ran"})
        DeleteFileA((f.folder + file).c_str());
    RemoveDirectoryA((f.folder + "programs\\with blank").c_str());
    RemoveDirectoryA((f.folder + "programs").c_str());
    RemoveDirectoryA((f.folder + "folder.exe").c_str());
    RemoveDirectoryA(f.folder.c_str());
}

} // namespace

int main()
{
    // Unbuffered, so each PASS or FAIL line is written before the next case runs.
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    const std::unique_ptr<SystemServices> services = CreatePlatformSystemServices();
    Fixture fixture;
    fixture.services = services.get();

    // Clears keys left by an earlier run before the probe writes.
    RemoveTestKeys();
    // A write is the test of whether HKEY_LOCAL_MACHINE can be written. The probe value stays in
    // the key until RemoveTestKeys at the end.
    if (!SetText(kHkeyLocalMachine, "Probe", "")) {
        fixture.root = kHkeyCurrentUser;
        std::printf("note: HKEY_LOCAL_MACHINE cannot be written here; the test keys are below "
                    "HKEY_CURRENT_USER\n");
    }
    // When setup fails, part of the tree may exist; RemoveFiles and RemoveTestKeys then remove
    // what is there.
    if (!MakeFiles(fixture)) {
        std::printf("FAIL: cannot make the test's files in %s\n", fixture.folder.c_str());
        RemoveFiles(fixture);
        RemoveTestKeys();
        return 1;
    }

    // Every case runs even after a failure, and any failure makes the exit status 1.
    int failed = 0;
    for (const Case &test : kCases) {
        const Failure failure = test.run(fixture);
        if (failure.empty()) {
            std::printf("PASS: %s\n", test.name);
        } else {
            std::printf("FAIL: %s: %s\n", test.name, failure.c_str());
            ++failed;
        }
    }

    RemoveFiles(fixture);
    RemoveTestKeys();
    std::printf("%zu cases, %d failed\n", kCases.size(), failed);
    return failed == 0 ? 0 : 1;
}
