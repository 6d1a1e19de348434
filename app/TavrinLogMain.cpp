// tavrin-log: looks at a recorded log without the windows.
//
//   tavrin-log export LOG OUT   writes OUT as GPX, KML, CSV or PNG, from its extension
//   tavrin-log info LOG         sums the flight up
//
// Exit status: 0 done, 1 the log cannot be read or is damaged (or OUT cannot be written),
// 2 the command line is wrong.

#include "logs/LogExport.h"
#include "logs/LogSummary.h"

#include <QCommandLineParser>
#include <QGuiApplication>

#include <cstdio>
#include <memory>

namespace {

enum ExitStatus { kDone = 0, kFailed = 1, kUsage = 2 };

const QString kProgram = QStringLiteral("tavrin-log");

void print(FILE *stream, const QString &text)
{
    std::fputs(text.toLocal8Bit().constData(), stream);
    std::fflush(stream);
}

int usageError(const QString &what)
{
    print(stderr, QStringLiteral("%1: %2\nTry '%1 --help'.\n").arg(kProgram, what));
    return kUsage;
}

int logFailed(const QString &message)
{
    print(stderr, QStringLiteral("%1: %2\n").arg(kProgram, message));
    return kFailed;
}

void reportSkipped(const QString &log, qint64 skipped, const QList<SkippedRecord> &first)
{
    for (const SkippedRecord &record : first)
        print(stderr, QStringLiteral("%1: %2, line %3: skipped: %4\n")
                          .arg(kProgram, log)
                          .arg(record.line)
                          .arg(record.why));
    if (skipped > first.size())
        print(
            stderr,
            QStringLiteral("%1: %2: %3 records skipped in all\n").arg(kProgram, log).arg(skipped));
}

int exportLog(const QString &log, const QString &out)
{
    const ExportResult result = ExportLog(log, out);
    reportSkipped(log, result.skipped, result.firstSkipped);
    if (!result.ok)
        return logFailed(result.error);
    print(stdout, QStringLiteral("%1: %2 track points written\n").arg(out).arg(result.written));
    return kDone;
}

int info(const QString &log)
{
    LogSummary summary;
    const LogReading reading = SummarizeLog(log, &summary);
    reportSkipped(log, reading.skipped, reading.firstSkipped);
    if (reading.fault)
        return logFailed(reading.fault->message());
    print(stdout, summary.report(log, reading));
    return kDone;
}

// Whether the command line asks for a picture; read before the application exists, which
// is why it looks at no more than the arguments' names.
bool drawsPicture(int argc, char *argv[])
{
    for (int i = 1; i < argc; ++i) {
        if (FormatForPath(QString::fromLocal8Bit(argv[i])) == ExportFormat::Png)
            return true;
    }
    return false;
}

} // namespace

int main(int argc, char *argv[])
{
    // Only a picture needs the Gui application, for its fonts. Nothing here opens a window,
    // and a picture must be drawable over ssh without X.
    std::unique_ptr<QCoreApplication> app;
    if (drawsPicture(argc, argv)) {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        app = std::make_unique<QGuiApplication>(argc, argv);
    } else {
        app = std::make_unique<QCoreApplication>(argc, argv);
    }
    QCoreApplication::setApplicationName(kProgram);
    QCoreApplication::setApplicationVersion(QStringLiteral(TAVRIN_VERSION));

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
    const QCommandLineOption help = parser.addHelpOption();
    const QCommandLineOption version = parser.addVersionOption();
    parser.addPositionalArgument(QStringLiteral("command"), QStringLiteral("export or info"),
                                 QStringLiteral("export LOG OUT | info LOG"));

    if (!parser.parse(QCoreApplication::arguments()))
        return usageError(parser.errorText());
    if (parser.isSet(help) || parser.isSet(QStringLiteral("help-all"))) {
        // The usage line names the program as it was started; a plain name reads better.
        QString text = parser.helpText();
        const QString started = QStringLiteral("Usage: ") + QCoreApplication::arguments().first();
        if (text.startsWith(started))
            text.replace(0, started.size(), QStringLiteral("Usage: ") + kProgram);
        print(stdout, text);
        return kDone;
    }
    if (parser.isSet(version)) {
        print(stdout, QStringLiteral("%1 %2\n").arg(kProgram, QStringLiteral(TAVRIN_VERSION)));
        return kDone;
    }

    const QStringList args = parser.positionalArguments();
    if (args.isEmpty())
        return usageError(QStringLiteral("no command given: export or info"));
    const QString command = args.first();
    if (command == QLatin1String("export")) {
        if (args.size() != 3)
            return usageError(QStringLiteral("export takes a log and an output file"));
        if (!FormatForPath(args[2]))
            return usageError(QStringLiteral("%1: unknown format: the name must end in .gpx, "
                                             ".kml, .csv or .png")
                                  .arg(args[2]));
        return exportLog(args[1], args[2]);
    }
    if (command == QLatin1String("info")) {
        if (args.size() != 2)
            return usageError(QStringLiteral("info takes one log"));
        return info(args[1]);
    }
    return usageError(QStringLiteral("unknown command '%1': export or info").arg(command));
}
