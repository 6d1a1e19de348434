#include "logs/RecordFiles.h"

#include <QFile>

namespace {

// Reads come in chunks of this size; a field may span chunks.
constexpr qsizetype kReadChunk = 64 * 1024;

const QString kBadNumber = QStringLiteral("bad file number");
const QString kNumberInUse = QStringLiteral("file number already in use");
const QString kNotOpen = QStringLiteral("file not open");
const QString kNotForWriting = QStringLiteral("file not open for writing");
const QString kNotForReading = QStringLiteral("file not open for reading");
const QString kNoFields = QStringLiteral("record without fields");
const QString kPastEnd = QStringLiteral("end of file");
const QString kUnclosedQuote = QStringLiteral("unclosed quote");
const QString kFieldTooLong = QStringLiteral("field too long");

bool isLineEnd(char c)
{
    return c == '\r' || c == '\n';
}

} // namespace

struct RecordFileTable::OpenFile
{
    QFile file;
    bool writing = false;

    // Read side: bytes fetched from the file and not yet consumed are buffer[pos, end).
    QByteArray buffer;
    qsizetype pos = 0;
    qsizetype end = 0;
    QString readError;

    // Makes sure at least one unread byte is buffered; false at the end of the file or on a
    // read error (then readError says why).
    bool fill()
    {
        if (pos < end)
            return true;
        if (buffer.size() != kReadChunk)
            buffer.resize(kReadChunk);
        pos = 0;
        end = 0;
        const qint64 n = file.read(buffer.data(), kReadChunk);
        if (n < 0) {
            readError = file.errorString();
            return false;
        }
        end = qsizetype(n);
        return end > 0;
    }

    // Consumes a comma or a line end, if one is next. CR LF counts as one line end.
    void skipSeparator()
    {
        if (!fill())
            return;
        const char c = buffer.at(pos);
        if (c == ',' || c == '\n') {
            ++pos;
        } else if (c == '\r') {
            ++pos;
            if (fill() && buffer.at(pos) == '\n')
                ++pos;
        }
    }

    // Moves up to the next comma or line end (or the end of the file), without keeping the
    // bytes passed over unless `field` is given; keeps at most kMaxFieldBytes of them and
    // sets `tooLong` when there were more.
    void scanToSeparator(QByteArray *field, bool *tooLong)
    {
        while (fill()) {
            const char *data = buffer.constData();
            qsizetype i = pos;
            while (i < end && data[i] != ',' && !isLineEnd(data[i]))
                ++i;
            if (field)
                keep(field, tooLong, data + pos, i - pos);
            pos = i;
            if (i < end)
                return;
        }
    }

    static void keep(QByteArray *field, bool *tooLong, const char *bytes, qsizetype count)
    {
        if (*tooLong || count == 0)
            return;
        if (field->size() + count > kMaxFieldBytes) {
            *tooLong = true;
            field->clear();
            return;
        }
        field->append(bytes, count);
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
    // Unbuffered: every write goes straight to the system, so a record is on disk (and
    // visible to a reader) as soon as it is written, and survives the program being killed.
    const QIODevice::OpenMode mode = forWriting
            ? QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered
            : QIODevice::ReadOnly | QIODevice::Unbuffered;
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

    for (;;) {
        if (!open->fill()) {
            fail(open->readError.isEmpty() ? kPastEnd : open->readError);
            open->readError.clear();
            return std::nullopt;
        }
        const char *data = open->buffer.constData();
        while (open->pos < open->end && data[open->pos] == ' ')
            ++open->pos;
        if (open->pos < open->end)
            break;
    }

    QByteArray field;
    bool tooLong = false;
    if (open->buffer.at(open->pos) == '"') {
        ++open->pos;
        // A quoted field ends at the next quote on the same line.
        bool closed = false;
        while (!closed && open->fill()) {
            const char *data = open->buffer.constData();
            qsizetype i = open->pos;
            while (i < open->end && data[i] != '"' && !isLineEnd(data[i]))
                ++i;
            OpenFile::keep(&field, &tooLong, data + open->pos, i - open->pos);
            open->pos = i;
            if (i == open->end)
                continue;
            if (data[i] != '"') {
                open->skipSeparator();
                break;
            }
            ++open->pos;
            closed = true;
        }
        if (!closed) {
            fail(open->readError.isEmpty() ? kUnclosedQuote : open->readError);
            open->readError.clear();
            return std::nullopt;
        }
        // Anything between the closing quote and the separator is not part of the field.
        open->scanToSeparator(nullptr, nullptr);
    } else {
        open->scanToSeparator(&field, &tooLong);
    }
    open->skipSeparator();

    if (!open->readError.isEmpty()) {
        fail(open->readError);
        open->readError.clear();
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
    if (open->fill())
        return false;
    if (!open->readError.isEmpty()) {
        fail(open->readError);
        open->readError.clear();
    }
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
