#include "logs/RecordFiles.h"

#include "feed/ReplyDecoder.h"

#include <QFile>

namespace {

const QString kBadNumber = QStringLiteral("bad file number");
const QString kNumberInUse = QStringLiteral("file number already in use");
const QString kNotOpen = QStringLiteral("file not open");
const QString kNotForWriting = QStringLiteral("file not open for writing");
const QString kNotForReading = QStringLiteral("file not open for reading");
const QString kNoFields = QStringLiteral("record without fields");
const QString kPastEnd = QStringLiteral("end of file");
const QString kUnclosedQuote = QStringLiteral("unclosed quote");
const QString kFieldTooLong = QStringLiteral("field too long");

bool isSeparator(char c)
{
    return c == ',' || IsLineEnd(c);
}

} // namespace

struct RecordFileTable::OpenFile
{
    // Fields are read a byte at a time; a block of the file is held here so that a byte
    // costs no call into the file.
    static constexpr qint64 kReadBlock = 64 * 1024;

    QFile file;
    bool writing = false;
    QByteArray block;
    qsizetype at = 0; // the next byte of `block`

    // The next byte, left unread; nothing at the end of the file or on a read error. A file
    // that grows is read on past where its end was.
    std::optional<char> peek()
    {
        if (at == block.size() && !readBlock())
            return std::nullopt;
        return block[at];
    }
    void skip()
    {
        if (at < block.size() || readBlock())
            ++at;
    }
    bool readBlock()
    {
        block.resize(kReadBlock);
        const qint64 read = file.read(block.data(), kReadBlock);
        block.resize(read > 0 ? read : 0);
        at = 0;
        return read > 0;
    }

    // Why reading stopped short, or empty text at the end of the file.
    QString readError() const
    {
        return file.error() == QFileDevice::NoError ? QString() : file.errorString();
    }

    // Consumes a comma or a line end, if one is next. CR LF counts as one line end.
    void skipSeparator()
    {
        const std::optional<char> c = peek();
        if (!c || !isSeparator(*c))
            return;
        skip();
        if (*c == '\r' && peek() == '\n')
            skip();
    }

    // Moves up to the next comma or line end (or the end of the file), keeping the bytes
    // passed over in `field` when one is given.
    void scanToSeparator(QByteArray *field, bool *tooLong)
    {
        for (std::optional<char> c = peek(); c && !isSeparator(*c); c = peek()) {
            if (field)
                keep(field, tooLong, *c);
            skip();
        }
    }

    // Keeps at most kMaxFieldBytes of a field and sets `tooLong` when there were more.
    static void keep(QByteArray *field, bool *tooLong, char c)
    {
        if (*tooLong)
            return;
        if (field->size() == kMaxFieldBytes) {
            *tooLong = true;
            field->clear();
            return;
        }
        field->append(c);
    }
};

RecordFileTable::RecordFileTable() = default;

RecordFileTable::~RecordFileTable()
{
    CloseAllFiles();
}

bool RecordFileTable::fail(const QString &reason)
{
    m_lastError = reason;
    return false;
}

RecordFileTable::OpenFile *RecordFileTable::fileFor(int fileNo, bool forWriting)
{
    if (fileNo < 1 || fileNo > kMaxFiles) {
        fail(kBadNumber);
        return nullptr;
    }
    OpenFile *open = m_files[fileNo].get();
    if (!open) {
        fail(kNotOpen);
        return nullptr;
    }
    if (open->writing != forWriting) {
        fail(forWriting ? kNotForWriting : kNotForReading);
        return nullptr;
    }
    return open;
}

int RecordFileTable::FreeFileNumber() const
{
    for (int fileNo = 1; fileNo <= kMaxFiles; ++fileNo) {
        if (!m_files[fileNo])
            return fileNo;
    }
    return 0;
}

bool RecordFileTable::openFile(int fileNo, const QString &path, bool forWriting)
{
    if (fileNo < 1 || fileNo > kMaxFiles)
        return fail(kBadNumber);
    if (m_files[fileNo])
        return fail(kNumberInUse);

    auto open = std::make_unique<OpenFile>();
    open->writing = forWriting;
    open->file.setFileName(path);
    // Writes are unbuffered: every record goes straight to the system, so it is on disk
    // (and visible to a reader) as soon as it is written, and survives the program being
    // killed. Reads go through a block held by the open file (OpenFile::peek).
    const QIODevice::OpenMode mode =
        forWriting ? QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered
                   : QIODevice::ReadOnly;
    if (!open->file.open(mode))
        return fail(open->file.errorString());
    m_files[fileNo] = std::move(open);
    return true;
}

bool RecordFileTable::OpenForWrite(int fileNo, const QString &path)
{
    return openFile(fileNo, path, true);
}

bool RecordFileTable::OpenForRead(int fileNo, const QString &path)
{
    return openFile(fileNo, path, false);
}

QByteArray RecordFileTable::RecordLine(const QStringList &texts)
{
    if (texts.isEmpty())
        return {};
    QByteArray line;
    for (const QString &text : texts) {
        if (!line.isEmpty())
            line += ',';
        line += '"';
        line += text.toUtf8();
        line += '"';
    }
    line += "\r\n";
    return line;
}

bool RecordFileTable::WriteRecord(int fileNo, const QStringList &texts)
{
    return WriteRecords(fileNo, {texts});
}

bool RecordFileTable::WriteRecords(int fileNo, const QList<QStringList> &records)
{
    OpenFile *open = fileFor(fileNo, true);
    if (!open)
        return false;
    QByteArray bytes;
    for (const QStringList &texts : records) {
        if (texts.isEmpty())
            return fail(kNoFields);
        bytes += RecordLine(texts);
    }
    if (bytes.isEmpty())
        return true;

    QFile &file = open->file;
    const bool seekable = !file.isSequential();
    const qint64 sizeBefore = seekable ? file.size() : 0;
    qint64 done = 0;
    QString error;
    while (done < bytes.size()) {
        // One call with every line; it returns short only when the system stopped taking
        // bytes, and the call for the rest then tells why.
        const qint64 n = file.write(bytes.constData() + done, bytes.size() - done);
        if (n <= 0) {
            error = file.errorString();
            break;
        }
        done += n;
    }
    if (done == bytes.size())
        return true;

    // Never leave part of a line behind: take the file back to where this write began.
    if (seekable && done > 0)
        file.resize(sizeBefore);
    return fail(error.isEmpty() ? QStringLiteral("write failed") : error);
}

std::optional<QString> RecordFileTable::ReadField(int fileNo)
{
    OpenFile *open = fileFor(fileNo, false);
    if (!open)
        return std::nullopt;

    while (open->peek() == ' ')
        open->skip();
    const std::optional<char> first = open->peek();
    if (!first) {
        const QString error = open->readError();
        fail(error.isEmpty() ? kPastEnd : error);
        return std::nullopt;
    }

    QByteArray field;
    bool tooLong = false;
    if (*first == '"') {
        open->skip();
        // A quoted field ends at the next quote on the same line.
        bool closed = false;
        for (std::optional<char> c = open->peek(); c; c = open->peek()) {
            if (IsLineEnd(*c))
                break;
            open->skip();
            if (*c == '"') {
                closed = true;
                break;
            }
            OpenFile::keep(&field, &tooLong, *c);
        }
        if (!closed) {
            open->skipSeparator();
            const QString error = open->readError();
            fail(error.isEmpty() ? kUnclosedQuote : error);
            return std::nullopt;
        }
        // Anything between the closing quote and the separator is not part of the field.
        open->scanToSeparator(nullptr, nullptr);
    } else {
        open->scanToSeparator(&field, &tooLong);
    }
    open->skipSeparator();

    if (const QString error = open->readError(); !error.isEmpty()) {
        fail(error);
        return std::nullopt;
    }
    if (tooLong) {
        fail(kFieldTooLong);
        return std::nullopt;
    }
    return QString::fromUtf8(field);
}

bool RecordFileTable::AtEnd(int fileNo)
{
    // A number that cannot be read from has nothing left to read; lastError says why.
    OpenFile *open = fileFor(fileNo, false);
    if (!open)
        return true;
    if (open->peek())
        return false;
    if (const QString error = open->readError(); !error.isEmpty())
        fail(error);
    return true;
}

void RecordFileTable::CloseFile(int fileNo)
{
    if (fileNo < 1 || fileNo > kMaxFiles)
        return;
    m_files[fileNo].reset();
}

void RecordFileTable::CloseAllFiles()
{
    for (auto &open : m_files)
        open.reset();
}

bool RecordFileTable::isOpen(int fileNo) const
{
    return fileNo >= 1 && fileNo <= kMaxFiles && m_files[fileNo];
}

int RecordFileTable::openCount() const
{
    int count = 0;
    for (const auto &open : m_files) {
        if (open)
            ++count;
    }
    return count;
}

RecordFileTable &Files()
{
    static RecordFileTable table;
    return table;
}

int FreeFileNumber()
{
    return Files().FreeFileNumber();
}

bool OpenForWrite(int fileNo, const QString &path)
{
    return Files().OpenForWrite(fileNo, path);
}

bool OpenForRead(int fileNo, const QString &path)
{
    return Files().OpenForRead(fileNo, path);
}

bool WriteRecord(int fileNo, const QStringList &texts)
{
    return Files().WriteRecord(fileNo, texts);
}

std::optional<QString> ReadField(int fileNo)
{
    return Files().ReadField(fileNo);
}

bool AtEnd(int fileNo)
{
    return Files().AtEnd(fileNo);
}

void CloseFile(int fileNo)
{
    Files().CloseFile(fileNo);
}

void CloseAllFiles()
{
    Files().CloseAllFiles();
}

QString NumberText(qint64 value)
{
    return QString::number(value);
}
