/*
 * Drives the setup window through its controls: loading and saving the settings file (host, port
 * and serial port option as one line of quoted fields), turning the typed port into a number,
 * moving on to the client window or coming back after a failed connection, and playback and log
 * export errors. Every case starts with startCase and ends with endCase from WindowTestCase, and
 * checks the messages the windows show through m_messages and m_messageTitles. Platform hooks
 * answer the file dialogs, and ClosedLowPort gives a port where connecting fails. SealedFile gives
 * a settings file that cannot be written, even by root.
 */
#include "logs/RecordFiles.h"
#include "logs/SetupSettings.h"
#include "state/Module1.h"
#include "tests/FlightLogFixture.h"
#include "tests/TestSupport.h"
#include "tests/WindowTestSupport.h"
#include "ui/FrmClient.h"
#include "ui/FrmSetup.h"
#include "ui/PlatformServices.h"
#include "ui/WindowRegistry.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTcpServer>
#include <QTest>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

namespace {

quint16 closedPort()
{
    // The port that cases use when the connection has to fail; those cases expect "Unable to
    // connect to host".
    return ClosedLowPort();
}

// A file with `bytes` in it that nobody may write, root included: a memory file sealed
// against every change, reached by its path while this object lives.
class SealedFile
{
public:
    // Creates a memory file that may be sealed, writes all of `bytes`, then seals it against
    // writing, shrinking, growing and further sealing; a short write or a failed seal closes it
    // and leaves m_fd at -1, so isValid is false.
    explicit SealedFile(const QByteArray &bytes)
        : m_fd(memfd_create("sealed", MFD_CLOEXEC | MFD_ALLOW_SEALING))
    {
        if (m_fd < 0)
            return;
        const auto written = ::write(m_fd, bytes.constData(), size_t(bytes.size()));
        if (written != bytes.size() ||
            fcntl(m_fd, F_ADD_SEALS, F_SEAL_WRITE | F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_SEAL)) {
            ::close(m_fd);
            m_fd = -1;
        }
    }
    // Closing the descriptor ends the file, and the path no longer leads anywhere.
    ~SealedFile()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    // Copies would close the same descriptor twice, so copying is not allowed.
    SealedFile(const SealedFile &) = delete;
    SealedFile &operator=(const SealedFile &) = delete;

    bool isValid() const { return m_fd >= 0; }
    // Reachable only from this process while m_fd is open; with an invalid object it yields
    // "/proc/self/fd/-1".
    QString path() const { return QStringLiteral("/proc/self/fd/%1").arg(m_fd); }

private:
    int m_fd = -1;
};

} // namespace

class TestSetupWindow : public WindowTestCase
{
    Q_OBJECT

private Q_SLOTS:
    void init() { startCase(); }
    void cleanup() { endCase(); }

    // Each row gives the file's bytes (empty for no file) and the expected host, port text and
    // checked option. The third field takes effect only as a bare digit from 1 to 4: "5", "0", ""
    // and " 3" all give Option1. A short or unreadable file gives an empty host and port 1863,
    // while blanks in a host are kept.
    void loadsSettingsFile_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("port");
        QTest::addColumn<QString>("option");
        QTest::newRow("all three")
            << QByteArray("\"192.168.0.10\",\"1863\",\"3\"\r\n") << "192.168.0.10"
            << "1863"
            << "Option3";
        QTest::newRow("port 5") << QByteArray("\"h\",\"1\",\"5\"\r\n") << "h"
                                << "1"
                                << "Option1";
        QTest::newRow("port 0") << QByteArray("\"h\",\"1\",\"0\"\r\n") << "h"
                                << "1"
                                << "Option1";
        QTest::newRow("port empty") << QByteArray("\"h\",\"1\",\"\"\r\n") << "h"
                                    << "1"
                                    << "Option1";
        QTest::newRow("blank before 3") << QByteArray("\"h\",\"1\",\" 3\"\r\n") << "h"
                                        << "1"
                                        << "Option1";
        QTest::newRow("host with blanks") << QByteArray("\" host \",\"1863\",\"4\"\r\n") << " host "
                                          << "1863"
                                          << "Option4";
        QTest::newRow("no file") << QByteArray() << ""
                                 << "1863"
                                 << "Option1";
        QTest::newRow("short file") << QByteArray("\"host\",\"99\"\r\n") << ""
                                    << "1863"
                                    << "Option1";
        QTest::newRow("garbled") << QByteArray("\"unclosed,\x01\xff\r\n") << ""
                                 << "1863"
                                 << "Option1";
        QTest::newRow("binary") << QByteArray("\0\0\0\x80\x81", 5) << ""
                                << "1863"
                                << "Option1";
    }
    void loadsSettingsFile()
    {
        QFETCH(QByteArray, file);
        QFETCH(QString, host);
        QFETCH(QString, port);
        QFETCH(QString, option);
        if (!file.isEmpty())
            WriteWholeFile(kSettingsFileName, file);
        // Set beforehand to show that opening the setup window empties it.
        Module1::LogFileName = QStringLiteral("left over");

        FrmSetup *setup = ShowSetupWindow();
        const SetupControls &c = setup->controls();
        QCOMPARE(c.txtHostAddress->text(), host);
        QCOMPARE(c.txtPort->text(), port);
        QCOMPARE(CheckedOption(c)->objectName(), option);
        // The option's last character is the port number: "Option3" gives 3.
        QCOMPARE(int(Module1::CommPortNumber), option.right(1).toInt());
        QCOMPARE(c.speed->currentItem()->text(), QStringLiteral("1"));
        QVERIFY(Module1::LogFileName.isEmpty());
        QVERIFY(m_messages.isEmpty());
    }

    void optionButtonSetsCommPortAndConnectSavesIt()
    {
        // Port 1 on disk, so choosing Option2 is a change the save must carry into the file.
        WriteWholeFile(kSettingsFileName, "\"localhost\",\"1863\",\"1\"\r\n");
        FrmSetup *setup = ShowSetupWindow();
        setup->controls().Option2->click();
        QCOMPARE(int(Module1::CommPortNumber), 2);
        setup->controls().txtPort->setText(QString::number(closedPort()));
        setup->controls().cmdConnect->click();
        // The saved port is the one the click put in BrokerPort, and the third field now holds 2.
        QCOMPARE(ReadWholeFile(kSettingsFileName),
                 "\"localhost\",\"" + QByteArray::number(Module1::BrokerPort) + "\",\"2\"\r\n");
    }

    // A 0 in the port column means the text is refused. Halves round to even (1863.5 gives 1864,
    // 1862.5 gives 1862), the range is 1 to 32767 so 40000 fails, and leading blanks pass while a
    // tab does not.
    void convertsPortText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("port"); // 0: refused
        QTest::newRow("blanks around") << " 1863 " << 1863;
        QTest::newRow("half rounds up to even") << "1863.5" << 1864;
        QTest::newRow("half rounds down to even") << "1862.5" << 1862;
        QTest::newRow("fraction") << "1863.4" << 1863;
        QTest::newRow("letters") << "abc" << 0;
        QTest::newRow("too large") << "40000" << 0;
        QTest::newRow("zero") << "0" << 0;
        QTest::newRow("negative") << "-5" << 0;
        QTest::newRow("empty") << "" << 0;
        QTest::newRow("tab") << "\t1863" << 0;
    }
    void convertsPortText()
    {
        QFETCH(QString, text);
        QFETCH(int, port);
        QPointer<FrmSetup> setup = ShowSetupWindow();
        setup->controls().txtHostAddress->setText(QStringLiteral(" 127.0.0.1 "));
        setup->controls().txtPort->setText(text);
        setup->controls().cmdConnect->click();
        // A refused port gives one message naming the range, writes no file, keeps the setup
        // window and opens no client.
        if (port == 0) {
            QCOMPARE(m_messages.size(), 1);
            QVERIFY(m_messages.at(0).contains(QStringLiteral("1 to 32767")));
            QVERIFY(!QFile::exists(kSettingsFileName));
            QVERIFY(FindWindow(QStringLiteral("frmSetup")));
            QVERIFY(!FindWindow(QStringLiteral("frmClient")));
            return;
        }
        QVERIFY(m_messages.isEmpty());
        QCOMPARE(int(Module1::BrokerPort), port);
        // The host is kept and saved with its blanks, exactly as typed.
        QCOMPARE(Module1::BrokerHost, QStringLiteral(" 127.0.0.1 "));
        QCOMPARE(ReadWholeFile(kSettingsFileName),
                 "\" 127.0.0.1 \",\"" + QByteArray::number(port) + "\",\"1\"\r\n");
        QVERIFY(FindWindow(QStringLiteral("frmClient")));
        // The setup window is deleted once the client window is up; the QPointer goes null then.
        QTRY_VERIFY(!setup);
    }

    void connectReachesClientEvenWhenSettingsCannotBeSaved()
    {
        // With a folder in its place, the settings file cannot be saved.
        QDir().mkdir(kSettingsFileName); // a folder where the file should be
        FrmSetup *setup = ShowSetupWindow();
        setup->controls().txtPort->setText(QString::number(closedPort()));
        setup->controls().cmdConnect->click();
        QCOMPARE(m_messages.size(), 1);
        QVERIFY(m_messages.at(0).contains(QStringLiteral("could not be saved")));
        // The warning does not stop the client window from opening.
        QVERIFY(FindWindow(QStringLiteral("frmClient")));
    }

    void failedConnectionComesBackToFreshSetupWindow()
    {
        FrmSetup *setup = ShowSetupWindow();
        setup->controls().txtHostAddress->setText(QStringLiteral("127.0.0.1"));
        setup->controls().txtPort->setText(QString::number(closedPort()));
        setup->controls().Option4->click();
        setup->controls().cmdConnect->click();

        // Waits, since the failure is reported only after the connection attempt ends.
        QTRY_COMPARE(m_messages.size(), 1);
        QCOMPARE(m_messageTitles.at(0), QStringLiteral("Connection Error"));
        QCOMPARE(m_messages.at(0), QStringLiteral("Unable to connect to host"));
        QTRY_VERIFY(!FindWindow(QStringLiteral("frmClient")));
        auto *back = qobject_cast<FrmSetup *>(FindWindow(QStringLiteral("frmSetup")));
        QVERIFY(back);
        QVERIFY(back->isVisible());
        // The setup window found here must show the typed host and option again, and
        // CommPortNumber stays 4.
        QCOMPARE(back->controls().txtHostAddress->text(), QStringLiteral("127.0.0.1"));
        QCOMPARE(back->controls().Option4->isChecked(), true);
        QCOMPARE(int(Module1::CommPortNumber), 4);
        // No override cursor is left set after the failure.
        QVERIFY(QGuiApplication::overrideCursor() == nullptr);
    }

    // The settings are on disk before the client window shows, so a program that dies
    // while connecting still has them at the next start.
    void settingsAreSavedBeforeTheClientWindowShows()
    {
        FrmSetup *setup = ShowSetupWindow();
        setup->controls().txtHostAddress->setText(QStringLiteral("127.0.0.1"));
        const QByteArray port = QByteArray::number(closedPort());
        setup->controls().txtPort->setText(QString::fromLatin1(port));
        // Stays as it is if the client window never shows, so the comparison fails with a clear
        // value.
        QByteArray savedWhenShown = "client window never shown";
        // Reads the file at the moment frmClient is shown; the settings must already be on disk by
        // then.
        ShowWatcher watcher(QStringLiteral("frmClient"),
                            [&] { savedWhenShown = ReadWholeFile(kSettingsFileName); });
        setup->controls().cmdConnect->click();
        QCOMPARE(savedWhenShown, "\"127.0.0.1\",\"" + port + "\",\"1\"\r\n");
    }

    // On the offscreen platform's 800 x 800 screen: the setup window, 309 x 328 with its
    // menu bar, and the client window, 509 x 359, each with its middle at (400, 400).
    void windowsAreCentred()
    {
        // Both positions are (800 − size) / 2 with halves rounded up: (800 − 309) / 2 = 245.5
        // gives 246 and (800 − 328) / 2 = 236; for the client, 145.5 gives 146 and 220.5 gives
        // 221.
        QCOMPARE(QGuiApplication::primaryScreen()->geometry(), QRect(0, 0, 800, 800));
        FrmSetup *setup = ShowSetupWindow();
        QCOMPARE(setup->size(), QSize(309, 328));
        QCOMPARE(setup->pos(), QPoint(246, 236));
        setup->controls().txtPort->setText(QString::number(closedPort()));
        setup->controls().cmdConnect->click();
        QWidget *client = FindWindow(QStringLiteral("frmClient"));
        QVERIFY(client);
        QCOMPARE(client->size(), QSize(509, 359));
        QCOMPARE(client->pos(), QPoint(146, 221));
    }

    // A failed connection brings back what the user typed, also when the settings file
    // could not keep it.
    void typedSettingsSurviveFailedConnection_data()
    {
        QTest::addColumn<QString>("blocker"); // what stands where "setup.cfg" should be
        QTest::newRow("a folder") << "folder";
        QTest::newRow("a read-only file") << "read-only";
    }
    void typedSettingsSurviveFailedConnection()
    {
        QFETCH(QString, blocker);
        // Sealed rather than made read-only by its permissions, which root may ignore.
        SealedFile old("\"old.example\",\"1\",\"1\"\r\n");
        if (blocker == QLatin1String("folder")) {
            QVERIFY(QDir().mkdir(kSettingsFileName));
        } else {
            QVERIFY(old.isValid());
            QVERIFY(QFile::link(old.path(), kSettingsFileName));
            QCOMPARE(ReadWholeFile(kSettingsFileName), "\"old.example\",\"1\",\"1\"\r\n");
            // Confirms the file really refuses writing before the case relies on it.
            QVERIFY(!QFile(kSettingsFileName).open(QIODevice::WriteOnly));
        }
        FrmSetup *setup = ShowSetupWindow();
        setup->controls().txtHostAddress->setText(QStringLiteral("127.0.0.1"));
        const QString port = QString::number(closedPort());
        setup->controls().txtPort->setText(port);
        setup->controls().Option3->click();
        setup->controls().cmdConnect->click();

        // One message because saving failed, one because connecting failed.
        QTRY_COMPARE(m_messages.size(), 2); // not saved; unable to connect
        QTRY_VERIFY(!FindWindow(QStringLiteral("frmClient")));
        auto *back = qobject_cast<FrmSetup *>(FindWindow(QStringLiteral("frmSetup")));
        QVERIFY(back);
        QCOMPARE(back->controls().txtHostAddress->text(), QStringLiteral("127.0.0.1"));
        QCOMPARE(back->controls().txtPort->text(), port);
        QVERIFY(back->controls().Option3->isChecked());
        QCOMPARE(int(Module1::CommPortNumber), 3);
    }

    // A quote cannot be stored in the settings file, and no host name holds one.
    void hostWithQuoteIsRefused()
    {
        FrmSetup *setup = ShowSetupWindow();
        // A quote could not be stored inside the quoted field, so this host must be refused.
        setup->controls().txtHostAddress->setText(QStringLiteral("\"localhost\""));
        setup->controls().txtPort->setText(QStringLiteral("1863"));
        setup->controls().cmdConnect->click();
        QCOMPARE(m_messages.size(), 1);
        QCOMPARE(m_messageTitles.at(0), QStringLiteral("Broker Address"));
        QVERIFY2(m_messages.at(0).contains(QStringLiteral("double quote")),
                 qPrintable(m_messages.at(0)));
        QVERIFY(!QFile::exists(kSettingsFileName));
        QVERIFY(!FindWindow(QStringLiteral("frmClient")));
        QVERIFY(setup->isVisible());
        // BrokerHost is not set by a refused host.
        QVERIFY(Module1::BrokerHost.isEmpty());
    }

    // The status line of a failed playback stays in the setup window.
    void playbackErrorIsNoRecordingNotice()
    {
        // A single quoted sentence, which playback refuses with a "Cannot play" status.
        WriteWholeFile(QStringLiteral("odd.log"), "\"$GPRMC,1\"\r\n");
        Platform().chooseLogFile = [](QWidget *, const QString &) {
            return std::optional(QStringLiteral("odd.log"));
        };
        FrmSetup *setup = ShowSetupWindow();
        setup->controls().PlayLog->trigger();
        QTRY_VERIFY(setup->controls().Label7->text().startsWith(QStringLiteral("Cannot play")));
        FakeBroker broker;
        // The client window reached through ConnectTo keeps Label1 hidden, so the failed playback
        // does not read as a recording.
        QVERIFY(!ConnectTo(*setup, broker).Label1->isVisible());
    }

    // "&Export a Log...": a log, then where to write it; the user is told what came of it,
    // and a recording that is armed stays armed.
    void exportLog_data()
    {
        // Each row: the log, the export file name, whether that file should exist afterwards, and
        // text the single message must contain.
        QTest::addColumn<QByteArray>("log");
        QTest::addColumn<QString>("out");
        QTest::addColumn<bool>("written");
        QTest::addColumn<QString>("message");
        QTest::newRow("to GPX") << kFlightLog << "flight.gpx" << true
                                << "flight.gpx written. 4 track points written";
        QTest::newRow("to CSV") << kFlightLog << "flight.csv" << true
                                << "flight.csv written. 4 track points written";
        QTest::newRow("damaged log") << kFlightLogCutShort << "flight.kml" << false << "line 11";
    }
    void exportLog()
    {
        QFETCH(QByteArray, log);
        QFETCH(QString, out);
        QFETCH(bool, written);
        QFETCH(QString, message);
        WriteWholeFile(QStringLiteral("flight.log"), log);
        QStringList asked;
        // The first hook answers the Create dialog with recording.log, arming a recording before
        // the export starts.
        Platform().chooseLogFile = [&asked](QWidget *, const QString &title) {
            asked << title;
            return std::optional(QStringLiteral("recording.log"));
        };
        FrmSetup *setup = ShowSetupWindow();
        setup->controls().CreateLog->trigger();
        // Replaced after CreateLog, so the export's log choice gets flight.log instead.
        Platform().chooseLogFile = [&asked](QWidget *, const QString &title) {
            asked << title;
            return std::optional(QStringLiteral("flight.log"));
        };
        Platform().chooseExportFile = [&asked, out](QWidget *, const QString &title) {
            asked << title;
            return std::optional(out);
        };
        setup->controls().ExportLog->trigger();

        // Exactly three dialogs in this order: create, pick the log to export, then pick where to
        // write it.
        QCOMPARE(asked, (QStringList{QStringLiteral("Create a Log File"),
                                     QStringLiteral("Export a Log File"),
                                     QStringLiteral("Export the Log As")}));
        QCOMPARE(m_messages.size(), 1);
        QCOMPARE(m_messageTitles.at(0), QStringLiteral("Export a Log"));
        QVERIFY2(m_messages.at(0).contains(message), qPrintable(m_messages.at(0)));
        QCOMPARE(QFile::exists(out), written);
        // The export leaves the armed recording and its status line as they were.
        QCOMPARE(Module1::LogFileName, QStringLiteral("recording.log"));
        QCOMPARE(setup->controls().Label7->text(),
                 QStringLiteral("Saving to Log File recording.log"));
    }

    void exitClosesFilesAndWindow()
    {
        FrmSetup *setup = ShowSetupWindow();
        // Opens a file through FreeFileNumber that Command1 has to close along with the window.
        QVERIFY(OpenForWrite(FreeFileNumber(), QStringLiteral("some.log")));
        setup->controls().Command1->click();
        QCOMPARE(Files().openCount(), 0);
        QTRY_VERIFY(!FindWindow(QStringLiteral("frmSetup")));
    }
};

QTEST_MAIN(TestSetupWindow)
#include "tst_setupwindow.moc"
