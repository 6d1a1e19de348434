// tavrin-log: looks at a recorded log without the windows.
//
//   tavrin-log export LOG OUT   writes OUT as GPX, KML, CSV or PNG, from its extension
//   tavrin-log info LOG         sums the flight up
//
// Exit status: 0 done, 1 the log cannot be read or is damaged (or OUT cannot be written),
// 2 the command line is wrong.

#include "app/TavrinLogCommandLine.h"
#include "logs/LogExport.h"
#include "logs/LogSummary.h"

#include <QGuiApplication>

#include <cstdio>
#include <memory>

namespace {

const QString kProgram = QStringLiteral("tavrin-log");

void print(FILE *stream, const QString &text)
{
    std::fputs(text.toLocal8Bit().constData(), stream);
    std::fflush(stream);
}

int logFailed(const QString &message)
{
    print(stderr, QStringLiteral("%1: %2\n").arg(kProgram, message));
    return kExitFailed;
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
    return kExitDone;
}

int info(const QString &log)
{
    LogSummary summary;
    const LogReading reading = SummarizeLog(log, &summary);
    reportSkipped(log, reading.skipped, reading.firstSkipped);
    if (reading.fault)
        return logFailed(reading.fault->message());
    print(stdout, summary.report(log, reading));
    return kExitDone;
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

    const CommandLineReading<TavrinLogCommand> reading =
        ReadTavrinLogCommandLine(QCoreApplication::arguments());
    if (!reading.settings)
        return GiveAnswer(reading.answer);
    const TavrinLogCommand &command = *reading.settings;
    if (command.kind == TavrinLogCommand::Kind::Export)
        return exportLog(command.log, command.out);
    return info(command.log);
}
