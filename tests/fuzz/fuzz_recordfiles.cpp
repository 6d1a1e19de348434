// The record reader over a file of arbitrary bytes, read field by field to its end the way
// playback reads a log. Every read either moves on or finds the end, so a file of n bytes
// takes at most n reads; fields keep to the field cap and hold no line end; reading never
// changes the file.

#include "logs/RecordFiles.h"
#include "tests/fuzz/FuzzCheck.h"

#include <QFile>
#include <QTemporaryDir>

#include <cstdint>

namespace {

QString FilePath()
{
    static QTemporaryDir dir;
    return dir.filePath(QStringLiteral("fuzz.log"));
}

QByteArray ReadBack(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        Broken("file gone");
    return file.readAll();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    QByteArray bytes;
    const char *rest = reinterpret_cast<const char *>(data);
    qsizetype restSize = qsizetype(size);
    if (size >= 3 && data[0] == 0xff) {
        // The rest goes across the reader's 64 KiB chunk boundary, behind a run of one
        // byte; a run of a field byte is itself a field over the cap.
        const qsizetype lead = 64 * 1024 - 64 + data[1] % 128;
        bytes.fill(char(data[2]), lead);
        rest += 3;
        restSize -= 3;
    }
    bytes.append(rest, restSize);

    const QString path = FilePath();
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
            file.write(bytes) != bytes.size())
            Broken("cannot write the input file");
    }

    RecordFileTable table;
    if (!table.OpenForRead(1, path))
        Broken("cannot open the input file");
    qsizetype reads = 0;
    while (!table.AtEnd(1)) {
        if (++reads > bytes.size())
            Broken("a read did not move on", bytes);
        const std::optional<QString> field = table.ReadField(1);
        if (field) {
            if (field->size() > RecordFileTable::kMaxFieldBytes)
                Broken("field over the cap");
            if (field->contains(QLatin1Char('\r')) || field->contains(QLatin1Char('\n')))
                Broken("field holds a line end", field->toUtf8());
        } else if (table.lastError().isEmpty()) {
            Broken("failed read without a reason", bytes);
        }
    }
    if (table.ReadField(1))
        Broken("a field after the end", bytes);
    if (!table.AtEnd(1))
        Broken("the end went away", bytes);
    table.CloseFile(1);
    if (table.openCount() != 0)
        Broken("file left open");
    if (ReadBack(path) != bytes)
        Broken("reading changed the file", bytes);
    return 0;
}
