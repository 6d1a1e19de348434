#pragma once

#include "ui/SystemServices.h"

#include <QString>

// Finding and starting the operating system's system-information tool.

inline constexpr char kSysInfoUnavailable[] = "System Information Is Unavailable At This Time";

enum class SysInfoOutcome {
    Started,
    // The tool could not be found or started: the caller tells the user so.
    Unavailable,
};

// Reads the value `SubKeyRef` of the key `KeyName` below `KeyRoot` into `KeyVal` and
// returns true. Text values give their text, 32-bit numbers "&h" and eight hex digits,
// other types leave `KeyVal` as it was. When the key cannot be opened or the value not
// read, `KeyVal` is emptied and the result is false. Failures that the services raise go
// to the caller; the key is closed on every path.
bool GetKeyValue(SystemServices &services, RegistryRoot KeyRoot, const QString &KeyName,
                 const QString &SubKeyRef, QString &KeyVal);

// Looks the tool up in the registry (its program file, else its folder) and starts it
// without waiting. Any failure, also one the services raise, gives Unavailable.
SysInfoOutcome StartSysInfo(SystemServices &services);
