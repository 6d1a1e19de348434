#pragma once

#include "app/CommandLineReading.h"

#include <QString>
#include <QStringList>

// What tavrin-log is asked to do.
struct TavrinLogCommand
{
    enum class Kind { Export, Info };

    Kind kind = Kind::Info;
    QString log;
    QString out; // export only; its extension picks the format

    bool operator==(const TavrinLogCommand &) const = default;
};

CommandLineReading<TavrinLogCommand> ReadTavrinLogCommandLine(const QStringList &arguments);
