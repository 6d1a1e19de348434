#pragma once

#include <QString>
#include <QStringList>

#include <optional>

class QCommandLineParser;

// The exit status of every program of ours.
enum ExitStatus { kExitDone = 0, kExitFailed = 1, kExitUsage = 2 };

// An answer a program gives at once, instead of running: the help, the version, or a
// usage error.
struct CommandLineAnswer
{
    int exitStatus = kExitDone;
    QString output; // for standard output: help and version
    QString errors; // for standard error: what is wrong, and where to look
};

// What a command line comes to: the settings to run with, or else the answer. Made from
// either, so a reading function can return whichever it has.
template<typename Settings> struct CommandLineReading
{
    std::optional<Settings> settings;
    CommandLineAnswer answer;

    CommandLineReading(Settings run)
        : settings(std::move(run))
    {}
    CommandLineReading(CommandLineAnswer stop)
        : answer(std::move(stop))
    {}
};

// Reads `arguments` with `parser`, which holds the program's own options; -h/--help and
// -V/--version are added here. Returns the answer when the program is to stop at once,
// nothing when its own options are to be read. Needs a QCoreApplication, not a display.
std::optional<CommandLineAnswer>
ReadCommonOptions(QCommandLineParser &parser, const QString &program, const QStringList &arguments);

// The usage error for a program that takes no arguments besides its options, when it was
// given one.
std::optional<CommandLineAnswer> RefuseArguments(const QCommandLineParser &parser,
                                                 const QString &program);

// "PROGRAM: what" and the line that points to the help, with the usage status.
CommandLineAnswer UsageError(const QString &program, const QString &what);

// Prints the answer, output and errors each on its own stream, and returns its status.
int GiveAnswer(const CommandLineAnswer &answer);
