// Files that go wrong: a disk that fills in the middle of a recording, and settings files
// and logs damaged in every way a file can be. Each ends in a defined state, in bounded
// memory, and nothing the program only reads is ever written.

#include "feed/BrokerLink.h"
#include "logs/LogPlayback.h"
#include "logs/LogRecording.h"
#include "logs/RecordFiles.h"
#include "logs/SetupSettings.h"
#include "state/Module1.h"
#include "tests/TestSupport.h"
#include "tests/WindowTestSupport.h"
#include "ui/FrmClient.h"
#include "ui/FrmSetup.h"
#include "ui/PlatformServices.h"
#include "ui/WindowRegistry.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTest>

#include <sys/resource.h>

#include <csignal>
#include <memory>

using namespace std::chrono_literals;

namespace {

// One broker reply line as it arrives on the wire, with a CRLF ending.
const QByteArray kReply = kSampleReply + "\r\n";

// How much the peak memory of the process may grow while one damaged file is read.
constexpr qint64 kReadBoundKiB = 16 * 1024;
// 10 MiB of filler. For comparison, kReadBoundKiB allows 16 MiB of peak growth.
constexpr qint64 kHuge = 10 * 1024 * 1024;

// getrusage reports the process's peak resident set size, which never decreases, so a difference
// measures only a new peak. On Linux it is in kilobytes.
qint64 PeakResidentKiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// A file of `head`, `count` times `fill`, and `tail`, written piece by piece so that
// the test itself never holds a huge file in memory.
void WriteFile(const QString &path, const QByteArray &head, char fill, qint64 count,
               const QByteArray &tail)
{
    QFile file(path);
    // Truncate ensures a row never inherits bytes from an earlier row.
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(head);
    const QByteArray block(64 * 1024, fill);
    // Writes full 64 KiB blocks and then a shorter last one. A count of 0 writes no filler.
    for (qint64 left = count; left > 0; left -= block.size())
        file.write(block.constData(), std::min<qint64>(left, block.size()));
    file.write(tail);
}

// Returns the SHA-256 hex digest, or the marker "directory" or "missing" when the path cannot be
// opened. Comparing digests before and after therefore catches a rewrite, a replacement or a
// deletion.
QByteArray Digest(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QFileInfo(path).isDir() ? "directory" : "missing";
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(&file);
    return hash.result().toHex();
}

QByteArray sentence(int record)
{
    // The record number fills the six-digit time field, so each sentence is distinct. For example,
    // 4 gives "$GPRMC,000004,...".
    return QStringLiteral("$GPRMC,%1,A,5128.37,N,00427.34,W,245,123.4,050324,003,W")
        .arg(record, 6, 10, QLatin1Char('0'))
        .toLatin1();
}

QByteArray record(const QByteArray &sentenceText, const QByteArray &altitudeText,
                  const QByteArray &lineEnd = "\r\n")
{
    // A log record is two quoted lines, the sentence and then the altitude, each followed by
    // lineEnd.
    return '"' + sentenceText + '"' + lineEnd + '"' + altitudeText + '"' + lineEnd;
}

// Builds count records numbered from first, each with altitude 1000 + i. For example, logOf(2, 3)
// holds records 3 and 4 with altitudes 1003 and 1004.
QByteArray logOf(int count, int first = 1, const QByteArray &lineEnd = "\r\n")
{
    QByteArray bytes;
    for (int i = first; i < first + count; ++i)
        bytes += record(sentence(i), QByteArray::number(1000 + i), lineEnd);
    return bytes;
}

// This is what playback should write to the pty: each sentence with CRLF, without quotes or
// altitude.
QByteArray linesOf(const QList<int> &records)
{
    QByteArray bytes;
    for (int i : records)
        bytes += sentence(i) + "\r\n";
    return bytes;
}

} // namespace

class TestFileFaults : public WindowTestCase
{
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        // The case is started before the pty is plugged in; the same order applies to every row.
        startCase();
        plugInPty();
    }
    void cleanup() { endCase(); }

    // The disk fills in the middle of a recording through the real link: the records
    // before are whole and play back, the user is told once, and the feed goes on. A file
    // size limit makes the disk "fill" at a chosen byte, in the middle of a record.
    void diskFillsWhileRecording()
    {
        const QByteArray expected = SampleSentence();
        // The bytes one record takes in the log, formatted by the same RecordLine the recorder
        // uses. Every record of the sample reply has this size.
        const qint64 recordSize =
            RecordFileTable::RecordLine({QString::fromLatin1(expected)}).size() +
            RecordFileTable::RecordLine({QStringLiteral("3500")}).size();
        constexpr int kFitting = 10;
        const QString log = m_dir->filePath(QStringLiteral("flight.log"));
        QVERIFY(StartLogRecording(log));
        FakeBroker broker;
        // The broker address is set through Module1 before the window opens, so the client
        // connects to the fake broker.
        Module1::BrokerHost = QStringLiteral("127.0.0.1");
        Module1::BrokerPort = broker.port();
        QPointer<FrmClient> client = ShowClientWindow();
        QTRY_VERIFY(broker.peer() && client->link().serial().isOpen());
        QSignalSpy logFaults(&client->link(), &BrokerLink::logFaultChanged);

        rlimit old{};
        QCOMPARE(getrlimit(RLIMIT_FSIZE, &old), 0);
        // SIGXFSZ's default action ends the process. Ignoring it makes a write past the limit fail
        // instead.
        const auto previousHandler = signal(SIGXFSZ, SIG_IGN);
        rlimit limited = old;
        // The limit is ten and a half records, so the eleventh record would be cut in the middle.
        // The size check below expects exactly ten whole records to remain.
        limited.rlim_cur = rlim_t(kFitting * recordSize + recordSize / 2);
        if (setrlimit(RLIMIT_FSIZE, &limited) != 0) {
            // The handler is restored before skipping, so later tests keep the usual SIGXFSZ
            // behaviour.
            signal(SIGXFSZ, previousHandler);
            QSKIP("cannot limit the file size");
        }
        const QByteArray line = expected + "\r\n";
        QByteArray arrived;
        // Twenty replies are sent, and each forwarded line is read before the next send. The
        // second ten go past the limit.
        for (int i = 0; i < 2 * kFitting; ++i) {
            broker.send(kReply);
            arrived += m_pty->read(int(line.size()));
        }
        // The limit and handler are restored before any check, because a failing QCOMPARE returns
        // at once.
        setrlimit(RLIMIT_FSIZE, &old);
        signal(SIGXFSZ, previousHandler);

        QCOMPARE(Undated(arrived), line.repeated(2 * kFitting)); // the feed went on
        QVERIFY(client->controls().lblWarning->isVisible());
        QVERIFY2(client->controls().lblWarning->text().startsWith(
                     QStringLiteral("Recording to flight.log stopped")),
                 qPrintable(client->controls().lblWarning->text()));
        // A count of exactly one shows the user is told once, not once per failed record.
        QCOMPARE(logFaults.size(), 1);
        QVERIFY(Module1::LogFileName.isEmpty());
        QCOMPARE(QFileInfo(log).size(), kFitting * recordSize);
        client->controls().Command1->click();
        // The QPointer becomes null once the window has been deleted.
        QTRY_VERIFY(!client);

        // The log plays back: every record but the last goes out, whole.
        m_pty->readAvailable();
        LogPlayer player;
        player.setPace(PlaybackPace{10ms, 10ms});
        player.channel().setDeviceNaming(Platform().serialDevice);
        QSignalSpy finished(&player, &LogPlayer::finished);
        QVERIFY(player.open(log, 1));
        player.play(1);
        QTRY_COMPARE(finished.size(), 1);
        QCOMPARE(finished.at(0).at(0).value<LogPlayer::Outcome>(), LogPlayer::Outcome::Done);
        // Ten whole records are in the log, so nine lines are expected.
        QCOMPARE(Undated(m_pty->read(int(line.size()) * (kFitting - 1))),
                 line.repeated(kFitting - 1));
    }

    void damagedSettings_data()
    {
        QTest::addColumn<QByteArray>("head");
        QTest::addColumn<char>("fill");
        QTest::addColumn<qint64>("count");
        QTest::addColumn<QByteArray>("tail");
        QTest::addColumn<QString>("host"); // what the window shows
        QTest::addColumn<QString>("port");
        QTest::addColumn<QString>("option");
        // The port text shown whenever the file's port cannot be used.
        const QString dflt = QStringLiteral("1863");

        // These rows write the bytes as head only, with no filler and no tail.
        auto row = [](const char *name, const QByteArray &bytes, const QString &host,
                      const QString &port, const QString &option) {
            QTest::newRow(name) << bytes << '\0' << qint64(0) << QByteArray() << host << port
                                << option;
        };
        row("empty file", "", "", dflt, "Option1");
        row("truncated in the port", "\"myhost\",\"18", "", dflt, "Option1");
        row("truncated after the second comma", "\"myhost\",\"1863\",", "", dflt, "Option1");
        row("no final line end", "\"myhost\",\"1863\",\"2\"", "myhost", "1863", "Option2");
        row("CR-only line ends", "\"myhost\"\r\"1863\"\r\"2\"\r", "myhost", "1863", "Option2");
        row("LF-only line ends", "\"myhost\"\n\"1863\"\n\"2\"\n", "myhost", "1863", "Option2");
        // The host ends at its second quote, so it reads "my", yet the port and option still load.
        row("quote inside the host", "\"my\"host\",\"1863\",\"2\"\r\n", "my", "1863", "Option2");
        row("unclosed quote in the host", "\"myhost,\"1863\",\"2\"\r\n", "", dflt, "Option1");
        // The explicit length 22 keeps the bytes after the embedded NUL, and the expected host
        // keeps the NUL too.
        row("NUL in the host", QByteArray("\"my\0host\",\"1863\",\"3\"\r\n", 22),
            QString::fromUtf8("my\0host", 7), "1863", "Option3");
        // The invalid byte 0xff becomes U+FFFD in the host text.
        row("invalid UTF-8 in the host", "\"my\xffhost\",\"1863\",\"4\"\r\n",
            QStringLiteral("my\uFFFDhost"), "1863", "Option4");
        // The byte order mark is not skipped, so the first field is taken with its quotes as the
        // host text.
        row("byte order mark in front", "\xef\xbb\xbf\"myhost\",\"1863\",\"2\"\r\n",
            QStringLiteral("\"myhost\""), "1863", "Option2");
        // The explicit length keeps the NUL. The host is the two bytes before the comma, and 0xfe
        // 0xff decode to two U+FFFD characters.
        row("binary with line ends", QByteArray("\x01\x02,\xfe\xff\r\n\0\x7f", 10),
            QStringLiteral("\x01\x02"), QStringLiteral("\uFFFD\uFFFD"), "Option1");

        // The host is 10 MiB of 'h' between a quote and a valid tail, and everything falls back to
        // the defaults.
        QTest::newRow("host over the field size")
            << QByteArray("\"") << 'h' << kHuge << QByteArray("\",\"1863\",\"2\"\r\n") << "" << dflt
            << "Option1";
        QTest::newRow("one huge line")
            << QByteArray() << 'x' << kHuge << QByteArray() << "" << dflt << "Option1";
        // A valid record followed by 10 MiB of LF still loads, and the memory bound still holds.
        QTest::newRow("huge file after the record")
            << QByteArray("\"myhost\",\"1863\",\"3\"\r\n") << '\n'
            << kHuge << QByteArray() << "myhost"
            << "1863"
            << "Option3";
        // A count of -1 tells damagedSettings to create a directory at the settings path.
        QTest::newRow("a directory instead") << QByteArray("directory") << '\0' << qint64(-1)
                                             << QByteArray() << "" << dflt << "Option1";
    }

    // The window loads what it can, shows nothing it cannot, and never writes the file.
    void damagedSettings()
    {
        QFETCH(QByteArray, head);
        QFETCH(char, fill);
        QFETCH(qint64, count);
        QFETCH(QByteArray, tail);
        QFETCH(QString, host);
        QFETCH(QString, port);
        QFETCH(QString, option);

        // The directory takes the settings file's name, so opening it as a file fails.
        if (count < 0)
            QVERIFY(QDir().mkdir(kSettingsFileName));
        else
            WriteFile(kSettingsFileName, head, fill, count, tail);
        const QByteArray before = Digest(kSettingsFileName);
        // The peak is sampled before the window reads the file, so only growth during the read
        // counts.
        const qint64 peak = PeakResidentKiB();

        QPointer<FrmSetup> setup = ShowSetupWindow();
        const SetupControls &c = setup->controls();
        QCOMPARE(c.txtHostAddress->text(), host);
        QCOMPARE(c.txtPort->text(), port);
        QCOMPARE(CheckedOption(c)->objectName(), option);
        // CommPortNumber matches the digit at the end of the option name. For example, Option3
        // gives 3.
        QCOMPARE(int(Module1::CommPortNumber), option.right(1).toInt());
        QCOMPARE(Files().openCount(), 0);
        QVERIFY(m_messages.isEmpty());
        QVERIFY2(PeakResidentKiB() - peak < kReadBoundKiB,
                 qPrintable(QStringLiteral("%1 KiB more").arg(PeakResidentKiB() - peak)));

        c.Command1->click();
        QTRY_VERIFY(!setup);
        // The digest is compared after the window is gone, so a write on closing would also be
        // caught.
        QCOMPARE(Digest(kSettingsFileName), before);
    }

    void damagedLogs_data()
    {
        QTest::addColumn<QByteArray>("head");
        QTest::addColumn<char>("fill");
        QTest::addColumn<qint64>("count");
        QTest::addColumn<QByteArray>("tail");
        QTest::addColumn<LogPlayer::Outcome>("outcome");
        QTest::addColumn<QList<int>>("sent");
        using O = LogPlayer::Outcome;

        // These rows write the bytes as head only, with no filler.
        auto row = [](const char *name, const QByteArray &bytes, O outcome, QList<int> sent) {
            QTest::newRow(name) << bytes << '\0' << qint64(0) << QByteArray() << outcome << sent;
        };
        // The fourth record's quoted sentence, without its line end or altitude.
        const QByteArray four = '"' + sentence(4) + '"';
        // The cut leaves three whole records, but only records 1 to 3 are expected.
        row("truncated in a sentence", logOf(3) + four.left(20), O::LogDamaged, {1, 2, 3});
        row("truncated in an altitude", logOf(3) + four + "\r\n\"10", O::LogDamaged, {1, 2, 3});
        row("truncated between CR and LF", logOf(3) + four + "\r", O::LogDamaged, {1, 2, 3});
        // Four whole records give three lines, as with the recording in diskFillsWhileRecording.
        row("CR-only line ends", logOf(4, 1, "\r"), O::Done, {1, 2, 3});
        row("LF-only line ends", logOf(4, 1, "\n"), O::Done, {1, 2, 3});
        // Bytes outside the quotes are ignored. Two records give the single line for record 1.
        row("text around the quotes",
            QByteArray("  \"" + sentence(1) + "\"x\r\n \"1\"yz\r\n").repeated(2), O::Done, {1});
        row("empty line between records", logOf(1) + "\r\n" + logOf(3, 2), O::BadSentence, {1});
        // Offset 8 lies in the time field, so a NUL replaces one digit of record 2's sentence.
        row("NUL in a sentence",
            logOf(1) + record(QByteArray(sentence(2)).replace(8, 1, QByteArray(1, '\0')), "2") +
                logOf(2, 3),
            O::BadSentence, {1});
        row("invalid UTF-8 in a sentence",
            logOf(1) + record(QByteArray(sentence(2)).replace(8, 1, "\xff"), "2") + logOf(2, 3),
            O::BadSentence, {1});
        row("binary", QByteArray("\x01\x02\x03,\x80\x81\r\n").repeated(100), O::BadSentence, {});

        // The file is 1000 NUL bytes and nothing else.
        QTest::newRow("NULs only") << QByteArray() << '\0' << qint64(1000) << QByteArray()
                                   << O::LogDamaged << QList<int>{};
        // Record 1 is followed by a 10 MiB quoted sentence and then more whole records. Playback
        // stops at the oversized field.
        QTest::newRow("sentence over the field size")
            << logOf(1) + "\"" << 'x' << kHuge << "\"\r\n\"2\"\r\n" + logOf(2, 3) << O::LogDamaged
            << QList<int>{1};
        QTest::newRow("one huge line")
            << QByteArray() << 'x' << kHuge << QByteArray() << O::LogDamaged << QList<int>{};
        // 10 MiB of LF sit between records 2 and 3, and records 1 and 2 still go out.
        QTest::newRow("huge run of line ends")
            << logOf(2) << '\n'
            << kHuge << logOf(2, 3) << O::BadSentence << QList<int>{1, 2};
        // Opening a directory fails, so the outcome comes from open and nothing is played.
        QTest::newRow("a directory instead")
            << QByteArray() << '\0' << qint64(-1) << QByteArray() << O::LogUnopened << QList<int>{};
    }

    // Playback ends in a defined way, sends only the whole records before the damage, holds
    // memory bounded, and leaves the log as it was.
    void damagedLogs()
    {
        QFETCH(QByteArray, head);
        QFETCH(char, fill);
        QFETCH(qint64, count);
        QFETCH(QByteArray, tail);
        QFETCH(LogPlayer::Outcome, outcome);
        QFETCH(QList<int>, sent);

        const QString log = m_dir->filePath(QStringLiteral("damaged.log"));
        if (count < 0)
            QVERIFY(QDir().mkdir(log));
        else
            WriteFile(log, head, fill, count, tail);
        const QByteArray before = Digest(log);
        const qint64 peak = PeakResidentKiB();

        LogPlayer player;
        player.setPace(PlaybackPace{10ms, 10ms});
        player.channel().setDeviceNaming(Platform().serialDevice);
        QSignalSpy finished(&player, &LogPlayer::finished);
        // Starts as Done and is overwritten either by open when it fails or by the finished signal
        // after play.
        LogPlayer::Outcome failure = LogPlayer::Outcome::Done;
        if (player.open(log, 1, &failure)) {
            player.play(1);
            // Allows up to 30 s, since the huge rows take time to read.
            QTRY_VERIFY_WITH_TIMEOUT(!player.isActive(), 30000);
            QCOMPARE(finished.size(), 1);
            failure = finished.at(0).at(0).value<LogPlayer::Outcome>();
        }
        QCOMPARE(failure, outcome);
        if (outcome != LogPlayer::Outcome::Done)
            QVERIFY(!player.errorString().isEmpty());
        const QByteArray expected = linesOf(sent);
        // With nothing expected the read waits only 100 ms; otherwise it waits up to 5000 ms.
        QByteArray arrived = m_pty->read(int(expected.size()), expected.isEmpty() ? 100 : 5000);
        // The short wait plus readAvailable catches any extra line sent after the expected ones.
        QTest::qWait(20);
        arrived += m_pty->readAvailable();
        QCOMPARE(arrived, expected);
        // No file may be left open and the output channel must be closed, whatever the outcome.
        QCOMPARE(Files().openCount(), 0);
        QVERIFY(!player.channel().isOpen());
        QVERIFY2(PeakResidentKiB() - peak < kReadBoundKiB,
                 qPrintable(QStringLiteral("%1 KiB more").arg(PeakResidentKiB() - peak)));
        QCOMPARE(Digest(log), before);
    }
};

// QTEST_MAIN starts a QApplication here, which the windows shown by these tests need.
QTEST_MAIN(TestFileFaults)
#include "tst_filefaults.moc"
