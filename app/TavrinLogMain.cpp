// tavrin-log: looks at a recorded log without the windows.
//
//   tavrin-log export LOG OUT [--format F]   writes OUT (- for standard output) as GPX,
//                                            KML, CSV, PNG or NMEA
//   tavrin-log info LOG                      sums the flight up
//
// Exit status: 0 done, 1 the log cannot be read or is damaged (or OUT cannot be written),
// 2 the command line is wrong.

#include "app/TavrinLogCommandLine.h"
#include "logs/LogExport.h"
#include "logs/LogSummary.h"

#include <QFile>
#include <QGuiApplication>

#include <unistd.h>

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

QString trackPoints(qint64 count)
{
    return count == 1 ? QStringLiteral("1 track point")
                      : QStringLiteral("%1 track points").arg(count);
}

int exportLog(const TavrinLogCommand &command)
{
    ExportResult result;
    if (command.toStandardOutput()) {
        QFile out;
        if (!out.open(STDOUT_FILENO, QIODevice::WriteOnly, QFileDevice::DontCloseHandle))
            return logFailed(
                QStringLiteral("standard output cannot be written: %1").arg(out.errorString()));
        result = ExportLog(command.log, out, QStringLiteral("standard output"), command.format);
    } else {
        result = ExportLog(command.log, command.out, command.format);
    }
    reportSkipped(command.log, result.skipped, result.firstSkipped);
    if (!result.ok)
        return logFailed(result.error);
    // Standard output holds nothing but the data.
    if (command.toStandardOutput())
        print(stderr, QStringLiteral("%1: %2 written to standard output\n")
                          .arg(kProgram, trackPoints(result.written)));
    else
        print(stdout,
              QStringLiteral("%1: %2 written\n").arg(command.out, trackPoints(result.written)));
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

// Qt's notice that XDG_RUNTIME_DIR is not set, as it is not over ssh or from cron. The
// Gui application looks in that folder once as it starts, for a sign of a sandbox; nothing
// of tavrin-log uses the folder, so the notice says nothing to its user.
bool isRuntimeFolderNotice(const QString &message)
{
    return message.startsWith(QLatin1String("QStandardPaths: XDG_RUNTIME_DIR not set"));
}

QtMessageHandler g_passOn = nullptr;

void dropRuntimeFolderNotice(QtMsgType type, const QMessageLogContext &context,
                             const QString &message)
{
    if (!isRuntimeFolderNotice(message))
        g_passOn(type, context, message);
}

// The Gui application, for a picture's fonts. Nothing here opens a window, and a picture
// must be drawable over ssh or from cron, without a display.
std::unique_ptr<QCoreApplication> makePictureApplication(int &argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    g_passOn = qInstallMessageHandler(dropRuntimeFolderNotice);
    auto app = std::make_unique<QGuiApplication>(argc, argv);
    qInstallMessageHandler(g_passOn);
    return app;
}

QStringList argumentsOf(int argc, char *argv[])
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    return arguments;
}

} // namespace

int main(int argc, char *argv[])
{
    // The command line is read before the application exists, since what it asks for
    // decides which application that is: only a picture needs the Gui one.
    const CommandLineReading<TavrinLogCommand> reading =
        ReadTavrinLogCommandLine(argumentsOf(argc, argv));
    if (!reading.settings)
        return GiveAnswer(reading.answer);
    const TavrinLogCommand &command = *reading.settings;

    const bool picture =
        command.kind == TavrinLogCommand::Kind::Export && command.format == ExportFormat::Png;
    const std::unique_ptr<QCoreApplication> app =
        picture ? makePictureApplication(argc, argv)
                : std::make_unique<QCoreApplication>(argc, argv);
    QCoreApplication::setApplicationName(kProgram);
    QCoreApplication::setApplicationVersion(QStringLiteral(TAVRIN_VERSION));

    if (command.kind == TavrinLogCommand::Kind::Export)
        return exportLog(command);
    return info(command.log);
}
