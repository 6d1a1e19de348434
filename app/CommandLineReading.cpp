/*
 * Holds the command-line steps shared by the programs. ReadCommonOptions adds -h/--help and
 * -V/--version and parses without exiting, and RefuseArguments rejects positional arguments. Both
 * hand back a CommandLineAnswer instead of printing. The caller stops with GiveAnswer, which
 * writes output and errors to their own streams and returns the status, so parsing itself never
 * ends the process.
 */
#include "app/CommandLineReading.h"

#include <QCommandLineParser>

#include <cstdio>

namespace {

void print(FILE *stream, const QString &text)
{
    // The text is converted to the local 8-bit encoding and flushed at once, so it appears before
    // the program returns its status.
    std::fputs(text.toLocal8Bit().constData(), stream);
    std::fflush(stream);
}

// Qt names the program in the usage line as it was started, often with a full path.
QString helpFor(const QCommandLineParser &parser, const QString &program)
{
    QString text = parser.helpText();
    const QString usage = QStringLiteral("Usage: ");
    if (text.startsWith(usage)) {
        qsizetype end = usage.size();
        // Scans to the end of the program word and replaces it. For example, "Usage:
        // /opt/x/tavrin-demo-broker [options]" becomes "Usage: tavrin-demo-broker [options]".
        while (end < text.size() && text.at(end) != QLatin1Char(' ') &&
               text.at(end) != QLatin1Char('\n'))
            ++end;
        text.replace(usage.size(), end - usage.size(), program);
    }
    return text;
}

} // namespace

std::optional<CommandLineAnswer>
ReadCommonOptions(QCommandLineParser &parser, const QString &program, const QStringList &arguments)
{
    const QCommandLineOption help = parser.addHelpOption();
    const QCommandLineOption version({QStringLiteral("V"), QStringLiteral("version")},
                                     QStringLiteral("Displays the program's name and version."));
    parser.addOption(version);
    // Uses parse() rather than process(), so an unknown option becomes a usage-error answer here
    // instead of Qt printing and exiting.
    if (!parser.parse(arguments))
        return UsageError(program, parser.errorText());
    if (parser.isSet(help) || parser.isSet(QStringLiteral("help-all")))
        return CommandLineAnswer{kExitDone, helpFor(parser, program), {}};
    if (parser.isSet(version))
        return CommandLineAnswer{
            kExitDone, QStringLiteral("%1 %2\n").arg(program, QStringLiteral(TAVRIN_VERSION)), {}};
    return std::nullopt;
}

std::optional<CommandLineAnswer> RefuseArguments(const QCommandLineParser &parser,
                                                 const QString &program)
{
    const QStringList arguments = parser.positionalArguments();
    if (arguments.isEmpty())
        return std::nullopt;
    return UsageError(program, QStringLiteral("unexpected argument \"%1\"").arg(arguments.first()));
}

CommandLineAnswer UsageError(const QString &program, const QString &what)
{
    // For example, program "tavrin-demo-broker" with what "bad" gives "tavrin-demo-broker: bad"
    // and then "Try 'tavrin-demo-broker --help'.", with status 2.
    return {kExitUsage, {}, QStringLiteral("%1: %2\nTry '%1 --help'.\n").arg(program, what)};
}

int GiveAnswer(const CommandLineAnswer &answer)
{
    // Empty text is not printed, so a help answer writes nothing to standard error and an error
    // answer nothing to standard output.
    if (!answer.output.isEmpty())
        print(stdout, answer.output);
    if (!answer.errors.isEmpty())
        print(stderr, answer.errors);
    return answer.exitStatus;
}
