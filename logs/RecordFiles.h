#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <array>
#include <memory>
#include <optional>

class QFile;

// The open-file table: files known by numbers 1 to 255, holding quoted record lines
//   "text","text"<CR><LF>
// Fields are read as one stream: a line end separates two fields just as a comma does.
// Text is stored as UTF-8 on every system, so a file reads the same wherever it is
// opened; ASCII text, which is all a log and most settings hold, is the same in any
// 8-bit code page.
class RecordFileTable
{
public:
    static constexpr int kMaxFiles = 255;
    static constexpr qsizetype kMaxFieldBytes = 64 * 1024;

    RecordFileTable();
    ~RecordFileTable();
    RecordFileTable(const RecordFileTable &) = delete;
    RecordFileTable &operator=(const RecordFileTable &) = delete;

    // Lowest number not in use, or 0 when all 255 are taken.
    int FreeFileNumber() const;
    bool OpenForWrite(int fileNo, const QString &path);
    bool OpenForRead(int fileNo, const QString &path);
    bool WriteRecord(int fileNo, const QStringList &texts);
    // Several record lines handed to the system in one write, so none is left half done.
    bool WriteRecords(int fileNo, const QList<QStringList> &records);
    std::optional<QString> ReadField(int fileNo);
    bool AtEnd(int fileNo);
    void CloseFile(int fileNo);
    void CloseAllFiles();

    bool isOpen(int fileNo) const;
    int openCount() const;
    // Why the last failed operation failed, for messages.
    QString lastError() const { return m_lastError; }

    static QByteArray RecordLine(const QStringList &texts);

private:
    struct OpenFile;
    OpenFile *fileFor(int fileNo, bool forWriting);
    bool openFile(int fileNo, const QString &path, bool forWriting);
    bool fail(const QString &reason);

    std::array<std::unique_ptr<OpenFile>, kMaxFiles + 1> m_files;
    QString m_lastError;
};

// The program's one table, and its operations under their usual names.
RecordFileTable &Files();
int FreeFileNumber();
bool OpenForWrite(int fileNo, const QString &path);
bool OpenForRead(int fileNo, const QString &path);
bool WriteRecord(int fileNo, const QStringList &texts);
std::optional<QString> ReadField(int fileNo);
bool AtEnd(int fileNo);
void CloseFile(int fileNo);
void CloseAllFiles();

// The decimal text a number is stored as: "-" and digits only.
QString NumberText(qint64 value);
