#include "app/TavrinLogCommandLine.h"

#include "logs/LogExport.h"

#include <QCommandLineParser>

namespace {

const QString kProgram = QStringLiteral("tavrin-log");

} // namespace

CommandLineReading<TavrinLogCommand> ReadTavrinLogCommandLine(const QStringList &arguments)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Looks at a log recorded by Tavrin.\n"
        "\n"
        "  export LOG OUT   Writes the flight in LOG to OUT. The extension of OUT picks\n"
        "                   the format: .gpx (GPS Exchange 1.1), .kml (Google Earth),\n"
        "                   .csv (one row a record) or .png (a picture of the track and\n"
        "                   its altitude). OUT is written only when the whole log is read.\n"
        "  info LOG         Records, times, distance flown, altitudes and bounding box.\n"
        "\n"
        "Records that are not a readable position are skipped and reported on standard\n"
        "error. Exit status: 0 done, 1 the log cannot be read or is damaged, 2 usage."));
    parser.addPositionalArgument(QStringLiteral("command"), QStringLiteral("export or info"),
                                 QStringLiteral("export LOG OUT | info LOG"));
    if (std::optional<CommandLineAnswer> answer = ReadCommonOptions(parser, kProgram, arguments))
        return *answer;

    const QStringList args = parser.positionalArguments();
    if (args.isEmpty())
        return UsageError(kProgram, QStringLiteral("no command given: export or info"));
    const QString command = args.first();
    if (command == QLatin1String("export")) {
        if (args.size() != 3)
            return UsageError(kProgram, QStringLiteral("export takes a log and an output file"));
        if (!FormatForPath(args[2]))
            return UsageError(kProgram, QStringLiteral("%1: unknown format: the name must end "
                                                       "in .gpx, .kml, .csv or .png")
                                            .arg(args[2]));
        return TavrinLogCommand{TavrinLogCommand::Kind::Export, args[1], args[2]};
    }
    if (command == QLatin1String("info")) {
        if (args.size() != 2)
            return UsageError(kProgram, QStringLiteral("info takes one log"));
        return TavrinLogCommand{TavrinLogCommand::Kind::Info, args[1], {}};
    }
    return UsageError(kProgram,
                      QStringLiteral("unknown command '%1': export or info").arg(command));
}
