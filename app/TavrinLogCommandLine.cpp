/*
 * Parses tavrin-log's command line into a TavrinLogCommand: a command word, export or info, then
 * its file arguments and an optional --format. The format name is checked before the command, then
 * each command checks its argument count. Export settles its format from --format, or else from
 * the output file's extension. Every refusal is a usage error naming the program.
 */
#include "app/TavrinLogCommandLine.h"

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
        "  export LOG OUT   Writes the flight in LOG to OUT, a file, or - for standard\n"
        "                   output. The format is the one --format names, or else the\n"
        "                   extension of OUT: gpx (GPS Exchange 1.1), kml (Google Earth),\n"
        "                   csv (one row a record), png (a picture of the track and its\n"
        "                   altitude) or nmea (each record as an RMC and a GGA sentence,\n"
        "                   for gpsbabel and gpsd). When --format and the extension\n"
        "                   differ, --format wins. A file is written only when the whole\n"
        "                   log is read. With -, standard output gets nothing but the\n"
        "                   data, and the count goes to standard error.\n"
        "  info LOG         Records, times, distance flown, altitudes and bounding box.\n"
        "\n"
        "Records that are not a readable position are skipped and reported on standard\n"
        "error. A log without a readable position exports as an empty track in every\n"
        "format (exit status 0). Exit status: 0 done, 1 the log cannot be read or is\n"
        "damaged, or OUT cannot be written, 2 usage."));
    // The command and its files arrive as one positional list; the usage text shows both forms.
    parser.addPositionalArgument(QStringLiteral("command"), QStringLiteral("export or info"),
                                 QStringLiteral("export LOG OUT [--format FORMAT] | info LOG"));
    const QCommandLineOption formatOption(
        QStringLiteral("format"),
        QStringLiteral("Export as <format>: gpx, kml, csv, png or nmea. Needed when OUT is -; "
                       "wins over the extension of OUT."),
        QStringLiteral("format"));
    parser.addOption(formatOption);
    if (std::optional<CommandLineAnswer> answer = ReadCommonOptions(parser, kProgram, arguments))
        return *answer;

    // An unknown --format name is refused whatever the command, before the positional arguments
    // are looked at.
    std::optional<ExportFormat> format;
    if (parser.isSet(formatOption)) {
        const QString name = parser.value(formatOption);
        format = FormatNamed(name);
        if (!format)
            return UsageError(
                kProgram,
                QStringLiteral("unknown format '%1': gpx, kml, csv, png or nmea").arg(name));
    }
    // The positional list includes the command word itself, so export needs three entries and info
    // needs two.
    const QStringList args = parser.positionalArguments();
    if (args.isEmpty())
        return UsageError(kProgram, QStringLiteral("no command given: export or info"));
    const QString command = args.first();
    if (command == QLatin1String("export")) {
        if (args.size() != 3)
            return UsageError(kProgram, QStringLiteral("export takes a log and an output file"));
        TavrinLogCommand run{TavrinLogCommand::Kind::Export, args[1], args[2]};
        // "-" has no extension to go by, so standard output without --format is refused before
        // FormatForPath is tried.
        if (!format && run.toStandardOutput())
            return UsageError(kProgram,
                              QStringLiteral("-: standard output needs --format to name the "
                                             "format: gpx, kml, csv, png or nmea"));
        // --format wins because the path is consulted only when no format was given: "export a.log
        // track.kml --format gpx" yields GPX.
        if (!format)
            format = FormatForPath(run.out);
        if (!format)
            return UsageError(kProgram, QStringLiteral("%1: unknown format: the name must end "
                                                       "in .gpx, .kml, .csv, .png or .nmea, or "
                                                       "--format must name one")
                                            .arg(run.out));
        run.format = *format;
        return run;
    }
    if (command == QLatin1String("info")) {
        if (args.size() != 2)
            return UsageError(kProgram, QStringLiteral("info takes one log"));
        // Info takes no format, so a --format given with info is a usage error rather than
        // silently ignored.
        if (format)
            return UsageError(kProgram, QStringLiteral("--format is for export only"));
        // out stays empty and format keeps its default; info uses neither.
        return TavrinLogCommand{TavrinLogCommand::Kind::Info, args[1], {}};
    }
    return UsageError(kProgram,
                      QStringLiteral("unknown command '%1': export or info").arg(command));
}
