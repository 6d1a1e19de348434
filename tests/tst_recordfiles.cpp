/*
 * Tests RecordFileTable, a table of numbered files that writes records as quoted, comma-separated
 * CRLF lines and reads them back one field at a time. Each test opens files under a number, writes
 * or reads through that number, and checks the bytes on disk or the value of lastError(), which
 * holds the reason for the latest failure. The data-driven cases cover the writer's line format
 * and the reader's parsing rules, including field-size limits and reads that cross 64 KiB pieces.
 * Other tests cover number allocation, errors and write failures, memory use on very long lines,
 * and the program-wide functions behind Files(). The last tests check that "setup.cfg" numbers are
 * locale-independent.
 */
#include "logs/RecordFiles.h"
#include "logs/SetupSettings.h"

#include <QFile>
#include <QLocale>
#include <QTemporaryDir>
#include <QTest>

#include "tests/TestSupport.h"

#ifdef Q_OS_UNIX
#include <signal.h>
#include <sys/resource.h>
#endif

namespace {

// A sample log sentence that holds commas, so it only reads back as one field because the writer
// quotes it.
const QString kSentence =
        QStringLiteral("$GPRMC,090500,A,5128.37,N,00427.34,W,245,123.4,050324,003,W");

// Writes `bytes` to `path` in pieces, so a large test file needs no large buffer here.
void WriteRepeated(const QString &path, const QByteArray &head, char fill, qint64 count)
{
    // QVERIFY and QCOMPARE here return only from this helper, not from the test, so callers must
    // check QTest::currentTestFailed() afterwards.
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(head);
    const QByteArray piece(64 * 1024, fill);
    // The last piece is trimmed by qMin: for a count of 70000, one full 65536-byte piece is
    // written, then 4464 bytes.
    for (qint64 left = count; left > 0; left -= piece.size())
        QCOMPARE(file.write(piece.constData(), qMin<qint64>(left, piece.size())),
                 qMin<qint64>(left, piece.size()));
}

#ifdef Q_OS_LINUX
// On Linux ru_maxrss is the process's peak resident set size in kilobytes; it never goes down, so
// only its growth across a step shows that step's memory.
qint64 PeakResidentKiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}
#endif

} // namespace

// m_dir lives as long as the test object, so every test function shares one temporary directory;
// tests use their own file names, or rewrite the file for each data row.
class TestRecordFiles : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void recordLine_data();
    void recordLine();
    void roundTrip_data();
    void roundTrip();
    void readFields_data();
    void readFields();
    void fileNumbers();
    void allNumbersTaken();
    void failures();
    void openForWriteEmptiesFile();
    void numberInUseLeavesFileAlone();
    void zeroByteFile();
    void fullDevice();
    void failedWriteLeavesWholeLines();
    void longLineBoundedMemory_data();
    void longLineBoundedMemory();
    void readWhileWriting();
    void programTable();
    void settingsNumbers_data();
    void settingsNumbers();

private:
    QTemporaryDir m_dir;
    QString path(const QString &name) const { return m_dir.filePath(name); }
};

// Runs before each test, so a temporary directory that could not be created fails every test
// instead of letting them write elsewhere.
void TestRecordFiles::init()
{
    QVERIFY(m_dir.isValid());
}

// The rows show that RecordLine puts each text in quotes as it stands: inner commas and inner
// quotes are not escaped, and text is encoded as UTF-8.
void TestRecordFiles::recordLine_data()
{
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<QByteArray>("line");

    QTest::newRow("settings") << QStringList{"localhost", "1863", "1"}
                              << QByteArray("\"localhost\",\"1863\",\"1\"\r\n");
    QTest::newRow("empty text") << QStringList{""} << QByteArray("\"\"\r\n");
    QTest::newRow("empty texts") << QStringList{"", ""} << QByteArray("\"\",\"\"\r\n");
    QTest::newRow("commas stay inside") << QStringList{"a,b", "c"}
                                        << QByteArray("\"a,b\",\"c\"\r\n");
    QTest::newRow("quote unchanged") << QStringList{"say \"hi\""}
                                     << QByteArray("\"say \"hi\"\"\r\n");
    QTest::newRow("utf-8") << QStringList{QStringLiteral("h\u00f6st")}
                           << QByteArray("\"h\xc3\xb6st\"\r\n");
}

// Checks that the static RecordLine and a WriteRecord through an open number produce the same
// bytes; the number is closed before the file is read back.
void TestRecordFiles::recordLine()
{
    QFETCH(QStringList, texts);
    QFETCH(QByteArray, line);
    QCOMPARE(RecordFileTable::RecordLine(texts), line);

    RecordFileTable files;
    QVERIFY(files.OpenForWrite(1, path("line.txt")));
    QVERIFY(files.WriteRecord(1, texts));
    files.CloseFile(1);
    QCOMPARE(ReadWholeFile(path("line.txt")), line);
}

// Only texts that parse back unchanged are used here: commas and blanks inside quotes, empty
// texts, and non-ASCII characters.
void TestRecordFiles::roundTrip_data()
{
    QTest::addColumn<QList<QStringList>>("records");

    QTest::newRow("settings") << QList<QStringList>{{"192.168.0.10", "1863", "2"}};
    QTest::newRow("empty text") << QList<QStringList>{{""}, {"", "x", ""}};
    QTest::newRow("log records") << QList<QStringList>{{kSentence}, {"3500"}, {kSentence}, {"-12"}};
    QTest::newRow("blanks inside") << QList<QStringList>{{"  two  blanks  ", " , "}};
    QTest::newRow("non-ascii host")
            << QList<QStringList>{
                       {QStringLiteral("\u00fcber-h\u00f6st.\u4f8b\u3048.jp"), "1863", "1"}};
}

// All records go out in one batch, and are read back field by field without regard to lines,
// because ReadField returns the next field wherever it is.
void TestRecordFiles::roundTrip()
{
    QFETCH(QList<QStringList>, records);

    RecordFileTable files;
    QVERIFY(files.OpenForWrite(1, path("round.txt")));
    QVERIFY(files.WriteRecords(1, records));
    files.CloseFile(1);

    QVERIFY(files.OpenForRead(1, path("round.txt")));
    for (const QStringList &texts : records) {
        for (const QString &text : texts) {
            QVERIFY(!files.AtEnd(1));
            QCOMPARE(files.ReadField(1), std::optional<QString>(text));
        }
    }
    QVERIFY(files.AtEnd(1));
    // One read too many fails instead of giving an empty text, and leaves AtEnd as it was.
    QCOMPARE(files.ReadField(1), std::nullopt);
    QCOMPARE(files.lastError(), QStringLiteral("end of file"));
    QVERIFY(files.AtEnd(1));
}

// Each expected entry is a field's text, or "!" and the reason when that read fails.
void TestRecordFiles::readFields_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("expected");

    // A boundary pair: quoted64k holds exactly kMaxFieldBytes between its quotes and must be
    // accepted, while quotedOver holds one byte more and must be refused.
    const QByteArray quoted64k = '"' + QByteArray(RecordFileTable::kMaxFieldBytes, 'q') + '"';
    const QByteArray quotedOver = '"' + QByteArray(RecordFileTable::kMaxFieldBytes + 1, 'q') + '"';

    QTest::newRow("three on one line") << QByteArray("\"a\",\"b\",\"c\"\r\n")
                                       << QStringList{"a", "b", "c"};
    QTest::newRow("two and one") << QByteArray("\"a\",\"b\"\r\n\"c\"\r\n")
                                 << QStringList{"a", "b", "c"};
    QTest::newRow("no final line end") << QByteArray("\"a\",\"b\"") << QStringList{"a", "b"};
    // Blanks before a field are skipped, but the next row shows that blanks at the end of an
    // unquoted field are kept.
    QTest::newRow("blanks before fields") << QByteArray("  \"a\",   \"b\"\r\n   c\r\n")
                                          << QStringList{"a", "b", "c"};
    QTest::newRow("unquoted fields") << QByteArray("1863,2\r\nlocalhost\r\n")
                                     << QStringList{"1863", "2", "localhost"};
    QTest::newRow("unquoted keeps trailing blanks") << QByteArray("ab  ,cd \r\n")
                                                    << QStringList{"ab  ", "cd "};
    QTest::newRow("unquoted to end of file") << QByteArray("abc") << QStringList{"abc"};
    // An empty line between two records counts as one empty field.
    QTest::newRow("empty line is an empty field") << QByteArray("\"a\"\r\n\r\n\"b\"\r\n")
                                                  << QStringList{"a", "", "b"};
    // Anything between a closing quote and the next comma or line end is thrown away.
    QTest::newRow("text after closing quote dropped")
            << QByteArray("\"a\"xyz,\"b\" junk\r\n\"c\"") << QStringList{"a", "b", "c"};
    QTest::newRow("lone CR") << QByteArray("\"a\"\r\"b\"\r") << QStringList{"a", "b"};
    QTest::newRow("lone LF") << QByteArray("\"a\"\n\"b\"\n") << QStringList{"a", "b"};
    // LF followed by CR is read as two line ends, so an empty field comes between "a" and "b".
    QTest::newRow("LF CR is two line ends") << QByteArray("\"a\"\n\r\"b\"\r\n")
                                            << QStringList{"a", "", "b"};
    // After an unclosed quote is reported, reading picks up again at the next line, so "d" is
    // still read.
    QTest::newRow("unclosed quote at line end")
            << QByteArray("\"abc\r\n\"d\"\r\n") << QStringList{"!unclosed quote", "d"};
    QTest::newRow("unclosed quote at lone LF")
            << QByteArray("\"a\",\"bc\n\"d\"\n") << QStringList{"a", "!unclosed quote", "d"};
    QTest::newRow("unclosed quote at end of file") << QByteArray("\"a\",\"bc")
                                                   << QStringList{"a", "!unclosed quote"};
    // The trailing blanks keep AtEnd false, yet the read that follows finds no field and fails
    // with "end of file".
    QTest::newRow("blanks only after last field") << QByteArray("\"a\"\r\n   ")
                                                  << QStringList{"a", "!end of file"};
    // The length 10 is given explicitly because the literal holds NULs, which would otherwise end
    // the byte array early.
    QTest::newRow("NUL kept")
            << QByteArray("\"a\0b\",c\0\r\n", 10)
            << QStringList{QString("a") + QChar(0) + "b", QString("c") + QChar(0)};
    QTest::newRow("invalid utf-8 replaced") << QByteArray("\"a\xff\"\r\n")
                                            << QStringList{QStringLiteral("a\ufffd")};
    QTest::newRow("field of the largest size")
            << quoted64k + "\r\n\"b\"\r\n"
            << QStringList{QString(RecordFileTable::kMaxFieldBytes, 'q'), "b"};
    // The too-long field is skipped up to its comma, so "b" is still read after the error.
    QTest::newRow("quoted field too long") << quotedOver + ",\"b\"\r\n"
                                           << QStringList{"!field too long", "b"};
    QTest::newRow("unquoted field too long")
            << QByteArray(RecordFileTable::kMaxFieldBytes + 1, 'u') + "\r\n\"b\"\r\n"
            << QStringList{"!field too long", "b"};

    // Reads come in 64 KiB pieces: a line end or a field split between two of them.
    const int chunk = 64 * 1024;
    // 1 quote + 65533 x + 1 quote + CR = 65536 bytes, so CR is the last byte of the first read and
    // LF is the first byte of the next.
    const QByteArray endsInCr = '"' + QByteArray(chunk - 3, 'x') + "\"\r";
    QTest::newRow("CR LF split between reads")
            << endsInCr + "\n\"b\"\r\n" << QStringList{QString(chunk - 3, 'x'), "b"};
    // The second field starts at byte 30004 and runs to 90004, so it spans the 65536 boundary.
    QTest::newRow("field split between reads")
            << '"' + QByteArray(30000, 'a') + "\",\"" + QByteArray(60000, 'b') + "\"\r\n"
            << QStringList{QString(30000, 'a'), QString(60000, 'b')};
}

// AtEnd must be false before every expected read, including the failing ones. After the list, one
// more read always fails and AtEnd is true.
void TestRecordFiles::readFields()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, expected);

    WriteWholeFile(path("fields.txt"), bytes);
    RecordFileTable files;
    QVERIFY(files.OpenForRead(1, path("fields.txt")));
    for (const QString &entry : expected) {
        QVERIFY(!files.AtEnd(1));
        const std::optional<QString> field = files.ReadField(1);
        if (entry.startsWith('!')) {
            QCOMPARE(field, std::nullopt);
            QCOMPARE(files.lastError(), entry.mid(1));
        } else {
            QCOMPARE(field, std::optional<QString>(entry));
        }
    }
    // When the last expected read was a failure, AtEnd is not checked at this point; it is checked
    // after the extra read below.
    if (!expected.constLast().startsWith('!'))
        QVERIFY(files.AtEnd(1));
    QCOMPARE(files.ReadField(1), std::nullopt);
    QVERIFY(files.AtEnd(1));
}

// FreeFileNumber gives the lowest unused number. Only opening takes it, so two calls in a row
// return the same value.
void TestRecordFiles::fileNumbers()
{
    RecordFileTable files;
    // CloseAllFiles on a table with nothing open is harmless and leaves the count at zero.
    files.CloseAllFiles();
    QCOMPARE(files.openCount(), 0);
    QCOMPARE(files.FreeFileNumber(), 1);
    QCOMPARE(files.FreeFileNumber(), 1); // asking does not reserve

    QVERIFY(files.OpenForWrite(files.FreeFileNumber(), path("one.txt")));
    QVERIFY(files.isOpen(1));
    QCOMPARE(files.FreeFileNumber(), 2);
    QVERIFY(files.OpenForWrite(2, path("two.txt")));
    QCOMPARE(files.FreeFileNumber(), 3);

    files.CloseFile(1);
    QVERIFY(!files.isOpen(1));
    QCOMPARE(files.FreeFileNumber(), 1);
    files.CloseFile(1);   // not open: nothing happens
    files.CloseFile(0);   // out of range: nothing happens
    files.CloseFile(256);
    QCOMPARE(files.openCount(), 1);

    files.CloseAllFiles();
    QCOMPARE(files.openCount(), 0);
    QCOMPARE(files.FreeFileNumber(), 1);
}

// The same file is opened once under every number, 1 to 255. With all numbers taken,
// FreeFileNumber returns 0, which an open refuses as a bad number.
void TestRecordFiles::allNumbersTaken()
{
    WriteWholeFile(path("shared.txt"), "\"a\"\r\n");
    RecordFileTable files;
    for (int fileNo = 1; fileNo <= RecordFileTable::kMaxFiles; ++fileNo)
        QVERIFY(files.OpenForRead(files.FreeFileNumber(), path("shared.txt")));
    QCOMPARE(files.openCount(), 255);
    QCOMPARE(files.FreeFileNumber(), 0);
    QVERIFY(!files.OpenForRead(files.FreeFileNumber(), path("shared.txt")));
    QCOMPARE(files.lastError(), QStringLiteral("bad file number"));

    // Closing 17 makes it the lowest free number again, ahead of every number above it.
    files.CloseFile(17);
    QCOMPARE(files.FreeFileNumber(), 17);
    files.CloseAllFiles();
    QCOMPARE(files.openCount(), 0);
}

// Open failures put the system's own error text in lastError(), while the table's own checks put
// in fixed phrases.
void TestRecordFiles::failures()
{
    WriteWholeFile(path("exists.txt"), "\"a\"\r\n");
    RecordFileTable files;

    QVERIFY(!files.OpenForRead(1, path("missing.txt")));
    QCOMPARE(files.lastError(), QStringLiteral("No such file or directory"));
    QVERIFY(!files.isOpen(1));

    QVERIFY(!files.OpenForWrite(1, path("no-folder/new.log")));
    QCOMPARE(files.lastError(), QStringLiteral("No such file or directory"));
    QVERIFY(!QFile::exists(path("no-folder/new.log")));

    QVERIFY(!files.OpenForWrite(1, m_dir.path()));
    QVERIFY(!files.lastError().isEmpty());
    QVERIFY(!files.OpenForRead(1, m_dir.path()));
    QVERIFY(!files.lastError().isEmpty());
    QCOMPARE(files.openCount(), 0);

    // Numbers that are not open, or out of range.
    QVERIFY(!files.WriteRecord(7, {"x"}));
    QCOMPARE(files.lastError(), QStringLiteral("file not open"));
    QCOMPARE(files.ReadField(7), std::nullopt);
    QCOMPARE(files.lastError(), QStringLiteral("file not open"));
    // A number that is not open counts as being at its end.
    QVERIFY(files.AtEnd(7));
    for (int fileNo : {0, -1, 256}) {
        QVERIFY(!files.OpenForRead(fileNo, path("exists.txt")));
        QCOMPARE(files.lastError(), QStringLiteral("bad file number"));
        QCOMPARE(files.ReadField(fileNo), std::nullopt);
        QVERIFY(!files.isOpen(fileNo));
    }
    QCOMPARE(files.openCount(), 0);

    // The other mode.
    QVERIFY(files.OpenForRead(1, path("exists.txt")));
    QVERIFY(files.OpenForWrite(2, path("out.txt")));
    QVERIFY(!files.WriteRecord(1, {"x"}));
    QCOMPARE(files.lastError(), QStringLiteral("file not open for writing"));
    QCOMPARE(files.ReadField(2), std::nullopt);
    QCOMPARE(files.lastError(), QStringLiteral("file not open for reading"));
    QCOMPARE(ReadWholeFile(path("exists.txt")), QByteArray("\"a\"\r\n"));
    // The refused write on read number 1 did not move its read position.
    QCOMPARE(files.ReadField(1), std::optional<QString>("a")); // still readable from its start

    // A record needs a field; a bad record spoils the whole batch.
    QVERIFY(!files.WriteRecords(2, {{"ok"}, {}}));
    QCOMPARE(ReadWholeFile(path("out.txt")), QByteArray());
}

// Opening for write empties the file at once, before any record is written.
void TestRecordFiles::openForWriteEmptiesFile()
{
    WriteWholeFile(path("old.log"), "\"old\"\r\n\"100\"\r\n");
    RecordFileTable files;
    QVERIFY(files.OpenForWrite(1, path("old.log")));
    QCOMPARE(QFile(path("old.log")).size(), 0);
    QVERIFY(files.WriteRecord(1, {"new"}));
    files.CloseFile(1);
    QCOMPARE(ReadWholeFile(path("old.log")), QByteArray("\"new\"\r\n"));
}

// The refused open on a number already in use never touches the named file, and the number keeps
// its first file.
void TestRecordFiles::numberInUseLeavesFileAlone()
{
    WriteWholeFile(path("keep.log"), "\"keep\"\r\n");
    RecordFileTable files;
    QVERIFY(files.OpenForWrite(1, path("other.log")));
    QVERIFY(!files.OpenForWrite(1, path("keep.log")));
    QCOMPARE(files.lastError(), QStringLiteral("file number already in use"));
    QVERIFY(!files.OpenForRead(1, path("keep.log")));
    QCOMPARE(ReadWholeFile(path("keep.log")), QByteArray("\"keep\"\r\n"));
    // Number 1 still writes to the file it was opened on.
    QVERIFY(files.WriteRecord(1, {"x"}));
    files.CloseFile(1);
    QCOMPARE(ReadWholeFile(path("other.log")), QByteArray("\"x\"\r\n"));
}

// A zero-byte file is at its end as soon as it is opened.
void TestRecordFiles::zeroByteFile()
{
    WriteWholeFile(path("empty.log"), QByteArray());
    RecordFileTable files;
    QVERIFY(files.OpenForRead(1, path("empty.log")));
    QVERIFY(files.AtEnd(1));
    QCOMPARE(files.ReadField(1), std::nullopt);
    QCOMPARE(files.lastError(), QStringLiteral("end of file"));
}

// /dev/full opens for writing, but every write fails with ENOSPC; the number stays open after the
// failures.
void TestRecordFiles::fullDevice()
{
    if (!QFile::exists("/dev/full"))
        QSKIP("no /dev/full here");
    RecordFileTable files;
    QVERIFY(files.OpenForWrite(1, "/dev/full"));
    QVERIFY(!files.WriteRecords(1, {{kSentence}, {"3500"}}));
    QCOMPARE(files.lastError(), QStringLiteral("No space left on device"));
    QVERIFY(!files.WriteRecord(1, {"x"}));
    QCOMPARE(files.lastError(), QStringLiteral("No space left on device"));
    QVERIFY(files.isOpen(1));
}

// A disk that fills in the middle of a write: the system takes part of the lines and refuses
// the rest. The file size limit makes a regular file behave that way.
void TestRecordFiles::failedWriteLeavesWholeLines()
{
#ifdef Q_OS_UNIX
    const QByteArray first = RecordFileTable::RecordLine({kSentence});
    RecordFileTable files;
    QVERIFY(files.OpenForWrite(1, path("limited.log")));
    QVERIFY(files.WriteRecord(1, {kSentence}));

    // The old limit is saved so it can be restored.
    rlimit old{};
    QCOMPARE(getrlimit(RLIMIT_FSIZE, &old), 0);
    bool batchWritten = true;
    bool smallWritten = false;
    {
        // With SIGXFSZ ignored, a write past the limit fails with EFBIG instead of killing the
        // test process.
        const auto previousHandler = signal(SIGXFSZ, SIG_IGN);
        rlimit limited = old;
        // After the first line, 20 bytes are left below the limit. The batch is longer than that,
        // so the system takes part of it; the 6-byte "12" line fits.
        limited.rlim_cur = rlim_t(first.size() + 20);
        const bool applied = setrlimit(RLIMIT_FSIZE, &limited) == 0;
        if (applied) {
            batchWritten = files.WriteRecords(1, {{kSentence}, {"3500"}});
            smallWritten = files.WriteRecord(1, {"12"}); // fits below the limit
            // The limit and the signal handler are restored before any check or skip, so a failure
            // here cannot leave the process limited for later tests.
            setrlimit(RLIMIT_FSIZE, &old);
        }
        signal(SIGXFSZ, previousHandler);
        if (!applied)
            QSKIP("cannot limit the file size");
    }
    QVERIFY(!batchWritten);
    QCOMPARE(files.lastError(), QStringLiteral("File too large"));
    QVERIFY(smallWritten);
    files.CloseFile(1);
    // Whatever part of the batch the system accepted must be gone, leaving the first line followed
    // directly by the small record.
    QCOMPARE(ReadWholeFile(path("limited.log")), first + "\"12\"\r\n");
#else
    QSKIP("needs a file size limit");
#endif
}

void TestRecordFiles::longLineBoundedMemory_data()
{
    QTest::addColumn<QByteArray>("head");
    QTest::addColumn<QString>("reason");

    QTest::newRow("unquoted") << QByteArray("\"a\",") << QStringLiteral("field too long");
    QTest::newRow("quoted") << QByteArray("\"a\",\"") << QStringLiteral("unclosed quote");
}

void TestRecordFiles::longLineBoundedMemory()
{
    QFETCH(QByteArray, head);
    QFETCH(QString, reason);

    // 48 MiB in one line, three times the 16 MiB growth allowed below.
    constexpr qint64 kLineBytes = 48 * 1024 * 1024;
    WriteRepeated(path("long.log"), head, 'z', kLineBytes);
    // Needed because a failure inside WriteRepeated does not stop this test by itself.
    if (QTest::currentTestFailed())
        return;

#ifdef Q_OS_LINUX
    const qint64 peakBefore = PeakResidentKiB();
#endif
    RecordFileTable files;
    QVERIFY(files.OpenForRead(1, path("long.log")));
    // After "a", the second field runs through the rest of the file. Unquoted, it is refused as
    // too long; quoted, its quote is still open at end of file, so it is refused as unclosed.
    QCOMPARE(files.ReadField(1), std::optional<QString>("a"));
    QCOMPARE(files.ReadField(1), std::nullopt);
    QCOMPARE(files.lastError(), reason);
    // After the error the reader has skipped to the end instead of keeping the line.
    QVERIFY(files.AtEnd(1));
#ifdef Q_OS_LINUX
    // Reading the line whole would add at least its own size to the peak.
    QVERIFY2(PeakResidentKiB() - peakBefore < 16 * 1024,
             qPrintable(QString::number(PeakResidentKiB() - peakBefore) + " KiB more"));
#endif
    files.CloseFile(1);
    // Removes the 48 MiB file so it does not stay in the shared directory for later tests.
    QFile::remove(path("long.log"));
}

// The log a recording writes can be read by another table while it is still open, record by
// record: nothing waits in a buffer of ours.
void TestRecordFiles::readWhileWriting()
{
    // Two separate tables on one file. Numbers belong to each table, so the writer's 3 and the
    // reader's 1 do not clash.
    RecordFileTable writer;
    RecordFileTable reader;
    QVERIFY(writer.OpenForWrite(3, path("live.log")));
    QVERIFY(reader.OpenForRead(1, path("live.log")));
    QVERIFY(reader.AtEnd(1));

    QVERIFY(writer.WriteRecords(3, {{kSentence}, {"3500"}}));
    // The reader sees new records without reopening, so AtEnd must look at the file as it is now,
    // not as it was at open.
    QVERIFY(!reader.AtEnd(1));
    QCOMPARE(reader.ReadField(1), std::optional<QString>(kSentence));
    QCOMPARE(reader.ReadField(1), std::optional<QString>("3500"));
    QVERIFY(reader.AtEnd(1));

    QVERIFY(writer.WriteRecord(3, {"second"}));
    QVERIFY(!reader.AtEnd(1));
    QCOMPARE(reader.ReadField(1), std::optional<QString>("second"));
    QVERIFY(reader.AtEnd(1));
}

// The free functions work on the program-wide table returned by Files(). Relative names resolve
// against the working directory ScopedWorkingDir sets.
void TestRecordFiles::programTable()
{
    ScopedWorkingDir dir;
    // The program-wide table may still hold files opened elsewhere, so it is emptied first;
    // otherwise FreeFileNumber would not give 1.
    CloseAllFiles();
    const int fileNo = FreeFileNumber();
    QCOMPARE(fileNo, 1);
    QVERIFY(OpenForWrite(fileNo, "setup.cfg"));
    QCOMPARE(FreeFileNumber(), 2);
    QVERIFY(WriteRecord(fileNo, {"localhost", NumberText(1863), NumberText(1)}));
    CloseFile(fileNo);
    QCOMPARE(ReadWholeFile(dir.filePath("setup.cfg")),
             QByteArray("\"localhost\",\"1863\",\"1\"\r\n"));

    // A number freed by CloseFile can be opened again, this time for reading.
    QVERIFY(OpenForRead(fileNo, "setup.cfg"));
    QCOMPARE(ReadField(fileNo), std::optional<QString>("localhost"));
    QCOMPARE(ReadField(fileNo), std::optional<QString>("1863"));
    QCOMPARE(ReadField(fileNo), std::optional<QString>("1"));
    QVERIFY(AtEnd(fileNo));
    CloseAllFiles();
    QCOMPARE(Files().openCount(), 0);
}

// Rows cover zero, the qint16 extremes and the broker default, paired with different serial port
// numbers.
void TestRecordFiles::settingsNumbers_data()
{
    QTest::addColumn<qint16>("port");
    QTest::addColumn<qint16>("serialPort");
    QTest::addColumn<QByteArray>("line");

    QTest::newRow("broker default")
        << qint16(1863) << qint16(1) << QByteArray("\"localhost\",\"1863\",\"1\"\r\n");
    QTest::newRow("zero") << qint16(0) << qint16(4) << QByteArray("\"localhost\",\"0\",\"4\"\r\n");
    QTest::newRow("lowest") << qint16(-32768) << qint16(2)
                            << QByteArray("\"localhost\",\"-32768\",\"2\"\r\n");
    QTest::newRow("highest") << qint16(32767) << qint16(3)
                             << QByteArray("\"localhost\",\"32767\",\"3\"\r\n");
}

// The numbers in "setup.cfg" are plain decimal text whatever the user's locale writes
// (no group separator, an ASCII minus), and read back to the same numbers.
void TestRecordFiles::settingsNumbers()
{
    QFETCH(qint16, port);
    QFETCH(qint16, serialPort);
    QFETCH(QByteArray, line);
    // The current default locale is saved so it can be restored.
    const QLocale previous;
    // German groups thousands with a separator, so locale-formatted numbers would differ from the
    // plain text the rows expect.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    const QString file = path("setup.cfg");
    QString error;
    const bool written =
        WriteSetupSettings(QStringLiteral("localhost"), port, serialPort, &error, file);
    const std::optional<SetupSettings> read = ReadSetupSettings(file);
    // Restored before any check, so a failure cannot leave the German default in place for later
    // tests.
    QLocale::setDefault(previous);

    QVERIFY2(written, qPrintable(error));
    QCOMPARE(ReadWholeFile(file), line);
    QVERIFY(read);
    // PortNumberFromText must turn the saved text back into the same qint16, including -32768 and
    // 32767.
    QCOMPARE(PortNumberFromText(read->port), std::optional<qint16>(port));
    QCOMPARE(PortNumberFromText(read->serialPort), std::optional<qint16>(serialPort));
}

QTEST_GUILESS_MAIN(TestRecordFiles)
#include "tst_recordfiles.moc"
