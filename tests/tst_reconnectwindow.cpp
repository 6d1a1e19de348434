// Reconnecting as the windows show it: the "&Broker" menu's item, the client window that
// waits for its broker instead of giving up, and the setup window connecting at start.

#include "feed/BrokerLink.h"
#include "feed/NetworkOutput.h"
#include "feed/ReplyDecoder.h"
#include "logs/LogRecording.h"
#include "logs/RecordFiles.h"
#include "logs/SetupSettings.h"
#include "settings/TavrinIni.h"
#include "state/Module1.h"
#include "tests/RestartingBroker.h"
#include "tests/TestSupport.h"
#include "tests/WindowTestSupport.h"
#include "ui/FrmClient.h"
#include "ui/FrmSetup.h"
#include "ui/PlatformServices.h"
#include "ui/ProgramNetworkOutput.h"
#include "ui/ProgramReconnect.h"
#include "ui/WindowRegistry.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <memory>

using namespace std::chrono_literals;

class TestReconnectWindow : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        m_dir = std::make_unique<ScopedWorkingDir>();
        Module1::Reset();
        ForgetReconnectForThisRun();
        m_messages.clear();
        Platform().showMessage = [this](QWidget *, const QString &, const QString &text,
                                        QMessageBox::Icon) { m_messages << text; };
        QVERIFY(m_pty.isValid());
        const QString device = m_pty.devicePath();
        Platform().serialDevice = [device](int) { return device; };
        Platform().brokerRetryPauses = {30ms};
        m_pty.readAvailable();
    }
    void cleanup()
    {
        ResetProgram();
        ForgetReconnectForThisRun();
        SetProgramNetworkOutput(nullptr);
        m_dir.reset();
    }

    // The item shows the choice in effect: the file's, or this run's when the command line
    // or the item itself has set it.
    void menuShowsTheChoiceInEffect_data()
    {
        QTest::addColumn<bool>("inFile");
        QTest::addColumn<int>("thisRun"); // -1: not set for the run
        QTest::addColumn<bool>("checked");
        QTest::newRow("file off") << false << -1 << false;
        QTest::newRow("file on") << true << -1 << true;
        QTest::newRow("file off, --reconnect") << false << 1 << true;
        QTest::newRow("file on, turned off for the run") << true << 0 << false;
    }
    void menuShowsTheChoiceInEffect()
    {
        QFETCH(bool, inFile);
        QFETCH(int, thisRun);
        QFETCH(bool, checked);
        QVERIFY(SaveBrokerSettings(BrokerSettings{inFile}));
        if (thisRun >= 0)
            SetReconnectToBroker(thisRun == 1);
        FrmSetup *setup = ShowSetupWindow();
        QCOMPARE(setup->controls().Reconnect->isChecked(), checked);
        // And again each time the menu opens.
        SetReconnectToBroker(!checked);
        Q_EMIT setup->controls().Broker->aboutToShow();
        QCOMPARE(setup->controls().Reconnect->isChecked(), !checked);
    }

    // Choosing the item saves it in "tavrin.ini", beside the other sections, and the next
    // connection uses it.
    void menuSavesTheChoice()
    {
        WriteWholeFile(kTavrinIniFileName, "[SerialPorts]\nPort2=/dev/ttyUSB0\n");
        FrmSetup *setup = ShowSetupWindow();
        QVERIFY(!setup->controls().Reconnect->isChecked());
        setup->controls().Reconnect->trigger();
        QVERIFY(setup->controls().Reconnect->isChecked());
        QVERIFY(LoadBrokerSettings().reconnect);
        QVERIFY(ReconnectToBroker());
        QCOMPARE(LoadSerialPortDevices().device[1], QStringLiteral("/dev/ttyUSB0"));

        Module1::BrokerHost = QStringLiteral("127.0.0.1");
        Module1::BrokerPort = qint16(ClosedLowPort());
        FrmClient *client = ShowClientWindow();
        QVERIFY(client->link().reconnects());
        setup->controls().Reconnect->trigger();
        QVERIFY(!LoadBrokerSettings().reconnect);
        QVERIFY(m_messages.isEmpty());
    }

    // The first attempt finds no broker: the window stays and says what it waits for, no
    // box is shown, and the feed starts once the broker is there.
    void windowWaitsForTheBroker()
    {
        SetReconnectToBroker(true);
        const quint16 port = ClosedLowPort();
        Module1::BrokerHost = QStringLiteral("127.0.0.1");
        Module1::BrokerPort = qint16(port);
        QPointer<FrmClient> client = ShowClientWindow();
        const ClientControls &c = client->controls();
        QTRY_VERIFY(!client || client->link().tries() >= 2);
        QVERIFY2(client, "the window closed");
        QVERIFY(client->isVisible());
        QVERIFY(c.lblWarning->isVisible());
        QCOMPARE(
            c.lblWarning->text(),
            QStringLiteral("Waiting for the broker at 127.0.0.1:%1 — next try in 1 s").arg(port));
        QVERIFY(!QGuiApplication::overrideCursor());
        QVERIFY(m_messages.isEmpty());
        QVERIFY(!FindWindow(QStringLiteral("frmSetup")));

        RestartingBroker broker(port);
        broker.reply = kSampleReply;
        QTRY_VERIFY_WITH_TIMEOUT(c.Text1->text().startsWith(QStringLiteral("$GPRMC,")), 5000);
        QVERIFY(!c.lblWarning->isVisible());
        QVERIFY(client->link().serial().isOpen());
        QVERIFY(m_messages.isEmpty());
    }

    // Exit, or the close box, while the window waits: everything is closed at once and
    // no try follows.
    void leavingWhileWaiting_data()
    {
        QTest::addColumn<bool>("exitButton");
        QTest::newRow("Exit") << true;
        QTest::newRow("close box") << false;
    }
    void leavingWhileWaiting()
    {
        QFETCH(bool, exitButton);
        SetReconnectToBroker(true);
        Platform().brokerRetryPauses = {200ms};
        QVERIFY(StartLogRecording(QStringLiteral("flight.log")));
        const quint16 port = ClosedLowPort();
        Module1::BrokerHost = QStringLiteral("127.0.0.1");
        Module1::BrokerPort = qint16(port);
        QPointer<FrmClient> client = ShowClientWindow();
        QTRY_VERIFY(client->link().isWaitingToRetry());
        if (exitButton)
            client->controls().Command1->click();
        else
            client->close();
        QVERIFY(!client || !client->isVisible());
        QTRY_VERIFY(!client);
        if (exitButton)
            QCOMPARE(Files().openCount(), 0);
        RestartingBroker broker(port);
        QTest::qWait(500);
        QCOMPARE(broker.connections().size(), 0);
        QVERIFY(m_messages.isEmpty());
        QVERIFY(!FindWindow(QStringLiteral("frmSetup")));
    }

    // The broker goes and comes back: the strip says when it was lost, the log and the
    // serial port go on, and a network client stays connected throughout.
    void lostAndBackInTheWindow()
    {
        SetReconnectToBroker(true);
        QVERIFY(StartLogRecording(QStringLiteral("flight.log")));
        NetworkOutput network;
        NetworkOutputSettings settings;
        settings.tcpEnabled = true;
        settings.tcpPort = FreeTcpPort();
        network.apply(settings);
        SetProgramNetworkOutput(&network);
        QTcpSocket tablet;
        tablet.connectToHost(QHostAddress::LocalHost, quint16(settings.tcpPort));
        QVERIFY(tablet.waitForConnected(5000));

        RestartingBroker broker;
        broker.reply = kSampleReply;
        Module1::BrokerHost = QStringLiteral("127.0.0.1");
        Module1::BrokerPort = broker.port();
        QPointer<FrmClient> client = ShowClientWindow();
        const ClientControls &c = client->controls();
        QVERIFY(!m_pty.read(1, 5000).isEmpty());
        QTRY_VERIFY(tablet.bytesAvailable() > 0);

        broker.stop();
        QTRY_VERIFY(c.lblWarning->isVisible());
        static const QRegularExpression lost(
            QStringLiteral("^Broker lost at \\d\\d:\\d\\d:\\d\\d — reconnecting, try \\d+$"));
        QVERIFY2(lost.match(c.lblWarning->text()).hasMatch(), qPrintable(c.lblWarning->text()));
        QVERIFY(!c.Text1->text().startsWith(QStringLiteral("WinSock")));
        tablet.readAll();
        m_pty.readAvailable();
        const QByteArray logged = ReadWholeFile(QStringLiteral("flight.log"));

        QVERIFY(broker.start());
        QVERIFY(!m_pty.read(1, 5000).isEmpty());
        QTRY_VERIFY(!c.lblWarning->isVisible());
        QTRY_VERIFY(tablet.bytesAvailable() > 0);
        QCOMPARE(tablet.state(), QAbstractSocket::ConnectedState);
        QCOMPARE(network.clientCount(), 1);
        QTRY_VERIFY(ReadWholeFile(QStringLiteral("flight.log")).size() > logged.size());
        QVERIFY(ReadWholeFile(QStringLiteral("flight.log")).startsWith(logged));
        QCOMPARE(broker.mostHeldAtOnce(), 1);
        QVERIFY(m_messages.isEmpty());
    }

    // Connecting at start with the file's settings saves them, as the button does.
    void connectAtStartWithTheFile()
    {
        RestartingBroker broker;
        QVERIFY(WriteSetupSettings(QStringLiteral("127.0.0.1"), broker.port(), 3));
        FrmSetup *setup = ShowSetupWindow();
        setup->ConnectAtStart(std::nullopt, std::nullopt, std::nullopt);
        QTRY_VERIFY(FindWindow(QStringLiteral("frmClient")));
        QTRY_COMPARE(broker.registrations(), 1);
        QCOMPARE(Module1::CommPortNumber, qint16(3));
        const std::optional<SetupSettings> saved = ReadSetupSettings();
        QVERIFY(saved);
        QCOMPARE(saved->port, QString::number(broker.port()));
    }

    // With a broker or serial port given for the run, those are used and "setup.cfg" is
    // left as it was.
    void connectAtStartForThisRun()
    {
        RestartingBroker broker;
        QVERIFY(WriteSetupSettings(QStringLiteral("sim.example"), 1863, 1));
        const QByteArray before = ReadWholeFile(kSettingsFileName);
        FrmSetup *setup = ShowSetupWindow();
        setup->ConnectAtStart(QStringLiteral("127.0.0.1"), broker.port(), qint16(2));
        QTRY_VERIFY(FindWindow(QStringLiteral("frmClient")));
        QTRY_COMPARE(broker.registrations(), 1);
        QCOMPARE(Module1::BrokerHost, QStringLiteral("127.0.0.1"));
        QCOMPARE(Module1::CommPortNumber, qint16(2));
        QCOMPARE(ReadWholeFile(kSettingsFileName), before);
    }

private:
    std::unique_ptr<ScopedWorkingDir> m_dir;
    PtyPair m_pty;
    QStringList m_messages;
};

QTEST_MAIN(TestReconnectWindow)
#include "tst_reconnectwindow.moc"
