/*
 * Keeps the recording state in Module1::LogFileName and LogFileNo. A non-empty name means a log is
 * open for writing under that number in the shared file table, and each function checks or clears
 * that name to start, feed or end a recording.
 */
#include "logs/LogRecording.h"

#include "logs/RecordFiles.h"
#include "state/Module1.h"

QString FileNamePart(const QString &path)
{
#ifdef Q_OS_WIN
    // Both separators count on Windows and the later one wins, so "C:\logs/a.log" gives "a.log".
    const qsizetype cut =
        std::max(path.lastIndexOf(QLatin1Char('\\')), path.lastIndexOf(QLatin1Char('/')));
#else
    const qsizetype cut = path.lastIndexOf(QLatin1Char('/'));
#endif
    return cut < 0 ? path : path.mid(cut + 1);
}

bool StartLogRecording(const QString &path, QString *error)
{
    CloseAllFiles();
    // The name is cleared before opening, so a failed start leaves no recording marked active.
    Module1::LogFileName.clear();
    const int fileNo = FreeFileNumber();
    // FreeFileNumber gives 0 when every number is taken, and that is handled like a failed open.
    if (fileNo == 0 || !OpenForWrite(fileNo, path)) {
        if (error)
            *error = Files().lastError();
        return false;
    }
    Module1::LogFileName = path;
    Module1::LogFileNo = fileNo;
    return true;
}

bool AppendLogRecord(const QString &sentence, const QString &altitude, QString *error)
{
    if (Module1::LogFileName.isEmpty())
        return true;
    if (Files().WriteRecords(Module1::LogFileNo, {{sentence}, {altitude}}))
        return true;
    if (error)
        *error = Files().lastError();
    // Stop cleanly: the file keeps every whole record written so far.
    CloseFile(Module1::LogFileNo);
    Module1::LogFileName.clear();
    return false;
}

QString RecordPosition(const QByteArray &sentence, const QByteArray &altitude)
{
    // The name is taken before the append because a failed append clears LogFileName, and the
    // notice still needs it.
    const QString logName = FileNamePart(Module1::LogFileName);
    QString error;
    if (Module1::LogFileName.isEmpty() ||
        AppendLogRecord(QString::fromLatin1(sentence), QString::fromLatin1(altitude), &error))
        return {};
    return QStringLiteral("Recording to %1 stopped: %2. The records written before are kept.")
        .arg(logName, error);
}
