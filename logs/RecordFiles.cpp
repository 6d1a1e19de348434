#include "logs/RecordFiles.h"

#include <QFile>

struct RecordFileTable::OpenFile
{
    QFile file;
    bool writing = false;
};

RecordFileTable::RecordFileTable() = default;
RecordFileTable::~RecordFileTable() = default;

int RecordFileTable::FreeFileNumber() const { return 1; }
bool RecordFileTable::OpenForWrite(int, const QString &) { return false; }
bool RecordFileTable::OpenForRead(int, const QString &) { return false; }
bool RecordFileTable::WriteRecord(int, const QStringList &) { return false; }
bool RecordFileTable::WriteRecords(int, const QList<QStringList> &) { return false; }
std::optional<QString> RecordFileTable::ReadField(int) { return std::nullopt; }
bool RecordFileTable::AtEnd(int) { return true; }
void RecordFileTable::CloseFile(int) {}
void RecordFileTable::CloseAllFiles() {}
bool RecordFileTable::isOpen(int) const { return false; }
int RecordFileTable::openCount() const { return 0; }
QByteArray RecordFileTable::RecordLine(const QStringList &) { return {}; }

RecordFileTable &Files()
{
    static RecordFileTable table;
    return table;
}
int FreeFileNumber() { return Files().FreeFileNumber(); }
bool OpenForWrite(int fileNo, const QString &path) { return Files().OpenForWrite(fileNo, path); }
bool OpenForRead(int fileNo, const QString &path) { return Files().OpenForRead(fileNo, path); }
bool WriteRecord(int fileNo, const QStringList &texts) { return Files().WriteRecord(fileNo, texts); }
std::optional<QString> ReadField(int fileNo) { return Files().ReadField(fileNo); }
bool AtEnd(int fileNo) { return Files().AtEnd(fileNo); }
void CloseFile(int fileNo) { Files().CloseFile(fileNo); }
void CloseAllFiles() { Files().CloseAllFiles(); }
QString NumberText(qint64 value) { return QString::number(value); }
