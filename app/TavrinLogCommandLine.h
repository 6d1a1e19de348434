#pragma once

#include "app/CommandLineReading.h"
#include "logs/LogExport.h"

#include <QString>
#include <QStringList>

// What tavrin-log is asked to do.
struct TavrinLogCommand
{
    enum class Kind { Export, Info };

    Kind kind = Kind::Info;
    QString log;
    QString out;                             // export only: a file, or "-" for standard output
    ExportFormat format = ExportFormat::Gpx; // export only: --format, or else out's extension

    bool toStandardOutput() const { return out == QLatin1String("-"); }

    bool operator==(const TavrinLogCommand &) const = default;
};

CommandLineReading<TavrinLogCommand> ReadTavrinLogCommandLine(const QStringList &arguments);
