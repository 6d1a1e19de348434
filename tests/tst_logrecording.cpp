/*
 * Exercises log recording end to end through the setup and client windows, with the platform's
 * file chooser replaced by a lambda that init installs for each case. Each case arms a recording
 * with the CreateLog action, which takes its path from m_chosen and records its dialog title in
 * m_titles. It then checks Module1's log name, the open count of Files(), the status labels and
 * the file's bytes. Feed cases pair a FakeBroker with a pseudo-terminal so the client window can
 * open a serial link. The last case relaunches this same executable through main to record until
 * SIGKILL, then parses what survived.
 */
#include "feed/BrokerLink.h"
#include "logs/LogRecording.h"
#include "logs/RecordFiles.h"
#include "state/Module1.h"
#include "tests/TestSupport.h"
#include "tests/WindowTestSupport.h"
#include "ui/FrmClient.h"
#include "ui/FrmSetup.h"
#include "ui/PlatformServices.h"
#include "ui/StatusLabel.h"
#include "ui/WindowRegistry.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <csignal>

namespace {

// Each broker reply is the sample reply ended by CRLF, so two joined replies arrive as two lines.
const QByteArray kReply = kSampleReply + "\r\n";

// The status line's colour checks compare against this: the palette's WindowText colour for the
// label.
QColor textColour(const QLabel *label)
{
    return label->palette().color(QPalette::WindowText);
}

// Child mode: records as fast as it can until it is killed.
QString RecordedSentence(qint64 i)
{
    // Record number i puts i modulo 1000000, zero-padded to six digits, in the second field; for
    // example i = 42 gives "000042". The killed-recording case rebuilds each expected record with
    // this same function.
    return QStringLiteral("$GPRMC,%1,A,5128.37,N,00427.34,W,245,123.4,050324,003,W")
        .arg(i % 1000000, 6, 10, QLatin1Char('0'));
}

[[noreturn]] void RecordUntilKilled(const QString &path)
{
    // Exit code 2 means no recording started; the parent's wait for the file to grow then times
    // out.
    if (!StartLogRecording(path))
        std::exit(2);
    // Each pass appends the sentence and its index as one record; the loop has no exit, so only a
    // kill ends the process.
    for (qint64 i = 0;; ++i)
        AppendLogRecord(RecordedSentence(i), QString::number(i));
}

} // namespace

// Each case runs between startCase and endCase from WindowTestCase; the temporary directory m_dir
// comes from that base.
class TestLogRecording : public WindowTestCase
{
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        startCase();
        // The answer is reset before the fake chooser is installed, so a case that never sets
        // m_chosen sees a cancelled dialog.
        m_chosen = std::nullopt;
        m_titles.clear();
        // The lambda captures this, so it reads m_chosen at call time and a case can change the
        // answer between commands.
        Platform().chooseLogFile = [this](QWidget *, const QString &title) {
            m_titles.append(title);
            return m_chosen;
        };
    }
    void cleanup() { endCase(); }

    void fileNamePart_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("name");
        QTest::newRow("full path") << "/home/pilot/logs/flight1.log"
                                   << "flight1.log";
        QTest::newRow("no separator") << "flight1.log"
                                      << "flight1.log";
        // A path that ends in a separator has an empty name part.
        QTest::newRow("trailing separator") << "/tmp/"
                                            << "";
#ifdef Q_OS_WIN
        QTest::newRow("backslash") << "C:\\logs\\flight1.log"
                                   << "flight1.log";
#else
        // Off Windows, only the forward slash separates, so the whole string is the name.
        QTest::newRow("backslash is a name character") << "C:\\logs\\flight1.log"
                                                       << "C:\\logs\\flight1.log";
#endif
    }
    void fileNamePart()
    {
        QFETCH(QString, path);
        QFETCH(QString, name);
        QCOMPARE(FileNamePart(path), name);
    }

    void createLogOpensEmptyFileAndAnnouncesIt()
    {
        const QString path = m_dir->filePath(QStringLiteral("flight1.log"));
        // Old contents are written first, so the empty read below shows that creating the log
        // truncates the file rather than appending to it.
        WriteWholeFile(path, "old contents\r\n");
        FrmSetup *setup = ShowSetupWindow();
        // Connect is disabled first so that its re-enabling by a successful create can be seen.
        setup->controls().cmdConnect->setEnabled(false);
        m_chosen = path;
        setup->controls().CreateLog->trigger();

        QCOMPARE(m_titles, QStringList{QStringLiteral("Create a Log File")});
        QCOMPARE(Module1::LogFileName, path);
        QVERIFY(Files().isOpen(Module1::LogFileNo));
        QCOMPARE(ReadWholeFile(path), QByteArray());
        QCOMPARE(setup->controls().Label7->text(),
                 QStringLiteral("Saving to Log File flight1.log"));
        QCOMPARE(textColour(setup->controls().Label7), QColor(Qt::black));
        QVERIFY(setup->controls().cmdConnect->isEnabled());
    }

    // A long name keeps the status line to its one line: the name gives way in its middle,
    // the whole text stays the label's and its tooltip's, and the client window still
    // copies it whole.
    void longNameFitsTheStatusLine()
    {
        const QString name = QStringLiteral(
            "my-flight-from-heathrow-to-new-york-kennedy-by-way-of-shannon-and-gander.log");
        QDir(m_dir->path()).mkpath(QStringLiteral("home/pilot/flights"));
        m_chosen = m_dir->filePath(QStringLiteral("home/pilot/flights/") + name);
        FrmSetup *setup = ShowSetupWindow();
        setup->controls().CreateLog->trigger();

        const QString status = QStringLiteral("Saving to Log File ") + name;
        auto *line = qobject_cast<StatusLabel *>(setup->controls().Label7);
        QVERIFY(line);
        QCOMPARE(line->text(), status);
        QCOMPARE(line->toolTip(), status);
        const QString shown = line->shownText();
        // The elided text must fit the label's content width in its own font, or the line would
        // overflow.
        QVERIFY2(line->fontMetrics().horizontalAdvance(shown) <= line->contentsRect().width(),
                 qPrintable(shown));
        QVERIFY2(shown.startsWith(QStringLiteral("Saving to Log File my-fl")), qPrintable(shown));
        QVERIFY2(shown.endsWith(QStringLiteral("gander.log")), qPrintable(shown));
        // U+2026 is the horizontal ellipsis that marks where the middle of the name was dropped.
        QVERIFY(shown.contains(QChar(0x2026)));
        QVERIFY(!line->wordWrap());

        FakeBroker broker;
        const ClientControls &client = ConnectTo(*setup, broker);
        // The client label carries the full status, not the elided one.
        QCOMPARE(client.Label1->text(), status);
    }

    // After a recording was armed, a second log command that is cancelled or fails ends
    // it: from then on neither window may say that a log is being saved, and a failure
    // says why.
    void cancelOrFailureLeavesNoRecording_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("chosen"); // empty: cancelled
        QTest::addColumn<QString>("message");
        QTest::newRow("create cancelled") << "create"
                                          << ""
                                          << "";
        QTest::newRow("create in a missing folder") << "create"
                                                    << "no/such/dir/x.log"
                                                    << "The log \"%1\" cannot be created (";
        // The test creates "folder" as a directory, so opening it as a log file fails.
        QTest::newRow("create onto a folder") << "create"
                                              << "folder"
                                              << "The log \"%1\" cannot be created (";
        QTest::newRow("play cancelled") << "play"
                                        << ""
                                        << "";
    }
    void cancelOrFailureLeavesNoRecording()
    {
        QFETCH(QString, command);
        QFETCH(QString, chosen);
        QFETCH(QString, message);
        QStringList messages;
        Platform().showMessage = [&messages](QWidget *, const QString &, const QString &text,
                                             QMessageBox::Icon) { messages << text; };
        QVERIFY(QDir(m_dir->path()).mkdir(QStringLiteral("folder")));
        const QString first = m_dir->filePath(QStringLiteral("first.log"));
        FrmSetup *setup = ShowSetupWindow();
        m_chosen = first;
        setup->controls().CreateLog->trigger();
        // Connect is disabled after the first create succeeds, so the check below shows that the
        // second command also re-enables it.
        setup->controls().cmdConnect->setEnabled(false);

        // A non-empty choice is resolved under the temporary directory; an empty one becomes
        // nullopt, the chooser's cancel.
        m_chosen = chosen.isEmpty() ? std::nullopt : std::optional(m_dir->filePath(chosen));
        (command == QLatin1String("create") ? setup->controls().CreateLog
                                            : setup->controls().PlayLog)
            ->trigger();
        QVERIFY(Module1::LogFileName.isEmpty());
        QCOMPARE(Files().openCount(), 0);
        QCOMPARE(setup->controls().Label7->text(), QString());
        QVERIFY(setup->controls().cmdConnect->isEnabled());
        if (message.isEmpty()) {
            QCOMPARE(messages, QStringList());
        } else {
            QCOMPARE(messages.size(), 1);
            // The expected message names the path in native separators; only the prefix up to the
            // parenthesis is compared, because the reason after it varies.
            const QString expected = message.arg(QDir::toNativeSeparators(*m_chosen));
            QVERIFY2(messages.at(0).startsWith(expected), qPrintable(messages.at(0)));
        }
        // With no recording, the append still reports success but writes nothing, so first.log
        // stays empty.
        QVERIFY(AppendLogRecord(QStringLiteral("$GPRMC,x"), QStringLiteral("1")));
        QCOMPARE(ReadWholeFile(first), QByteArray());

        // The client window has nothing to announce either.
        FakeBroker broker;
        QVERIFY(!ConnectTo(*setup, broker).Label1->isVisible());
    }

    void createThenExitLeavesEmptyFile()
    {
        const QString path = m_dir->filePath(QStringLiteral("flight.log"));
        FrmSetup *setup = ShowSetupWindow();
        m_chosen = path;
        setup->controls().CreateLog->trigger();
        // Clicking Command1 must close the log, leaving no open files while the created file
        // remains.
        setup->controls().Command1->click();
        QCOMPARE(Files().openCount(), 0);
        QVERIFY(QFile::exists(path));
        QCOMPARE(ReadWholeFile(path), QByteArray());
    }

    void clientWindowShowsNoticeAndRecordsConnection()
    {
        PtyPair pty;
        const QString device = pty.devicePath();
        // Every serial index maps to the pseudo-terminal, so the client opens it instead of a real
        // port.
        Platform().serialDevice = [device](int) { return device; };
        FakeBroker broker;
        const QString path = m_dir->filePath(QStringLiteral("flight.log"));
        FrmSetup *setup = ShowSetupWindow();
        m_chosen = path;
        setup->controls().CreateLog->trigger();
        setup->controls().txtHostAddress->setText(QStringLiteral("127.0.0.1"));
        setup->controls().txtPort->setText(QString::number(broker.port()));
        setup->controls().cmdConnect->click();

        auto *client = qobject_cast<FrmClient *>(FindWindow(QStringLiteral("frmClient")));
        QVERIFY(client);
        QVERIFY(client->controls().Label1->isVisible());
        QCOMPARE(client->controls().Label1->text(),
                 QStringLiteral("Saving to Log File flight.log"));
        // Records only flow once the broker has a peer and the serial side is open, so both are
        // awaited first.
        QTRY_VERIFY(broker.peer() && client->link().serial().isOpen());
        broker.send("Broker ready\r\n");
        broker.send(kReply + kReply);
        // QTRY_COMPARE polls, because the writes land after the event loop has handled the
        // broker's data.
        QTRY_COMPARE(ReadWholeFile(path).count("\r\n"), 4);

        client->controls().Command1->click();
        QCOMPARE(Files().openCount(), 0);
    }

    void failedConnectionLeavesEmptyLogAndNoRecording()
    {
        const QString path = m_dir->filePath(QStringLiteral("flight.log"));
        FrmSetup *setup = ShowSetupWindow();
        m_chosen = path;
        setup->controls().CreateLog->trigger();
        // With the port from ClosedLowPort, the connect attempt is expected to fail, as the case
        // name says.
        setup->controls().txtPort->setText(QString::number(ClosedLowPort()));
        setup->controls().txtHostAddress->setText(QStringLiteral("127.0.0.1"));
        setup->controls().cmdConnect->click();

        // Waits until the client window is gone and the setup window is back.
        QTRY_VERIFY(!FindWindow(QStringLiteral("frmClient")) &&
                    FindWindow(QStringLiteral("frmSetup")));
        QVERIFY(Module1::LogFileName.isEmpty());
        QCOMPARE(Files().openCount(), 0);
        QCOMPARE(ReadWholeFile(path), QByteArray());
    }

    void failedWriteStopsRecordingButNotTheFeed()
    {
        // Writes to /dev/full fail for lack of space, while opening it succeeds.
        if (!QFile::exists(QStringLiteral("/dev/full")))
            QSKIP("needs /dev/full");
        PtyPair pty;
        const QString device = pty.devicePath();
        Platform().serialDevice = [device](int) { return device; };
        // Starting succeeds here; only the first record's write fails.
        QVERIFY(StartLogRecording(QStringLiteral("/dev/full")));
        FakeBroker broker;
        Module1::BrokerHost = QStringLiteral("127.0.0.1");
        Module1::BrokerPort = qint16(broker.port());
        FrmClient *client = ShowClientWindow();
        QTRY_VERIFY(broker.peer() && client->link().serial().isOpen());

        broker.send(kReply);
        QTRY_VERIFY(client->controls().lblWarning->isVisible());
        QVERIFY(client->controls().lblWarning->text().contains(QStringLiteral("stopped")));
        QVERIFY(Module1::LogFileName.isEmpty());
        // The sentence still reaches the serial side even though the log write failed.
        QVERIFY(pty.read(60).startsWith("$GPRMC,090500"));

        broker.send(kReply); // the feed goes on, and the warning stays
        QVERIFY(pty.read(60).startsWith("$GPRMC,090500"));
        QVERIFY(client->controls().lblWarning->isVisible());
    }

    void killedRecordingKeepsOnlyWholeRecords()
    {
        const QString path = m_dir->filePath(QStringLiteral("killed.log"));
        QProcess child;
        // The child is this same test binary; main catches the flag before QTest parses arguments.
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--record-until-killed"), path});
        QVERIFY(child.waitForStarted());
        // Waiting for more than 100000 bytes makes the kill land while writes are in progress.
        QTRY_VERIFY(QFileInfo(path).size() > 100000);
        ::kill(pid_t(child.processId()), SIGKILL);
        QVERIFY(child.waitForFinished());

        // Each record goes out in one write, so the file is whole records, but for the very
        // last: the system may stop a write that spans two pages of its cache when the
        // process is killed, and then part of that one record is there.
        const QByteArray bytes = ReadWholeFile(path);
        qsizetype at = 0;
        qint64 records = 0;
        for (;; ++records) {
            // One record is the sentence line followed by the index line, each formatted by
            // RecordLine.
            const QByteArray record = RecordFileTable::RecordLine({RecordedSentence(records)}) +
                                      RecordFileTable::RecordLine({QString::number(records)});
            // When fewer bytes remain than a whole record, the tail must be a prefix of the
            // expected next record, possibly empty, and the scan stops.
            if (bytes.size() - at < record.size()) {
                QVERIFY2(record.startsWith(bytes.mid(at)), bytes.mid(at).constData());
                break;
            }
            QCOMPARE(bytes.mid(at, record.size()), record);
            at += record.size();
        }
        // More than 1000 whole records shows the kill came mid-stream, not before any writing.
        QVERIFY(records > 1000);
        // What the reader makes of it: every whole record.
        RecordFileTable table;
        // The reader must yield exactly the whole records, field by field, ignoring any partial
        // tail.
        QVERIFY(table.OpenForRead(1, path));
        for (qint64 i = 0; i < records; ++i) {
            QCOMPARE(table.ReadField(1), std::optional(RecordedSentence(i)));
            QCOMPARE(table.ReadField(1), std::optional(QString::number(i)));
        }
    }

private:
    // nullopt makes the fake chooser report a cancel; a value is returned as the picked path.
    std::optional<QString> m_chosen;
    // Holds the title of every chooser call, in order, for cases that check which dialog was
    // shown.
    QStringList m_titles;
};

int main(int argc, char *argv[])
{
    // Child mode is checked before QApplication exists, so the recorder runs without any GUI setup
    // and never returns to QTest.
    if (argc == 3 && qstrcmp(argv[1], "--record-until-killed") == 0)
        RecordUntilKilled(QString::fromLocal8Bit(argv[2]));
    QApplication app(argc, argv);
    TestLogRecording test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_logrecording.moc"
