// The Output menu's dialogs and the client window's network line.

#include "feed/BrokerLink.h"
#include "feed/NetworkOutput.h"
#include "feed/TabletOutput.h"
#include "settings/TavrinIni.h"
#include "state/Module1.h"
#include "tests/TestSupport.h"
#include "tests/WindowTestSupport.h"
#include "ui/DlgNetworkOutput.h"
#include "ui/DlgSerialPorts.h"
#include "ui/DlgTabletApps.h"
#include "ui/ProgramTabletOutput.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QScopeGuard>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QUdpSocket>

// Each case gets a fresh NetworkOutput and TabletOutput registered as the program's, so the
// dialogs and client window opened through the setup window act on objects the case can inspect.
// Messages the program shows are checked through m_messages.
class TestOutputMenu : public WindowTestCase
{
    Q_OBJECT

private Q_SLOTS:
    // startCase runs first. The outputs are then created and registered before any window of the
    // case can look them up.
    void init()
    {
        startCase();
        m_output = std::make_unique<NetworkOutput>();
        SetProgramNetworkOutput(m_output.get());
        m_tablets = std::make_unique<TabletOutput>();
        // A one-hour heartbeat period keeps heartbeats from coming due during a case.
        m_tablets->setHeartbeatPeriod(std::chrono::hours(1));
        SetProgramTabletOutput(m_tablets.get());
    }
    // The program's pointers are cleared before each object is destroyed, so nothing is left
    // pointing at a freed output.
    void cleanup()
    {
        endCase();
        SetProgramNetworkOutput(nullptr);
        m_output.reset();
        SetProgramTabletOutput(nullptr);
        m_tablets.reset();
    }

    // OK saves to "tavrin.ini" and the output follows at once; input that cannot be used
    // is named and nothing is saved.
    void networkOutputDialog_data()
    {
        // Each row holds what is typed into the dialog and the text one shown message must
        // contain; an empty message means the dialog is expected to accept.
        QTest::addColumn<QString>("tcpPort");
        QTest::addColumn<bool>("udp");
        QTest::addColumn<QString>("udpHost");
        QTest::addColumn<QString>("message"); // empty: accepted
        // A port known to be free must be accepted. With UDP off, the empty host is not checked.
        QTest::newRow("TCP on") << QString::number(FreeTcpPort()) << false << ""
                                << "";
        QTest::newRow("port not a number") << "ten" << false << ""
                                           << "\"ten\" is not a port";
        // 70000 is above 65535.
        QTest::newRow("port out of range") << "70000" << false << ""
                                           << "1 to 65535";
        // A host of a single blank counts as no host once UDP is on.
        QTest::newRow("UDP without a host") << "10110" << true << " "
                                            << "UDP to";
    }
    void networkOutputDialog()
    {
        QFETCH(QString, tcpPort);
        QFETCH(bool, udp);
        QFETCH(QString, udpHost);
        QFETCH(QString, message);
        int result = -1;
        // runDialog is replaced so that, instead of waiting for a user, the dialog is filled in
        // and accepted by this lambda. result records what dialog.result() says afterwards.
        Platform().runDialog = [&](QDialog &dialog) {
            dialog.findChild<QCheckBox *>(QStringLiteral("chkTcp"))->setChecked(true);
            dialog.findChild<QLineEdit *>(QStringLiteral("txtTcpPort"))->setText(tcpPort);
            dialog.findChild<QCheckBox *>(QStringLiteral("chkUdp"))->setChecked(udp);
            dialog.findChild<QLineEdit *>(QStringLiteral("txtUdpHost"))->setText(udpHost);
            // On unusable input accept() leaves the dialog Rejected, which the else branch
            // expects.
            dialog.accept();
            result = dialog.result();
            return result;
        };
        FrmSetup *setup = ShowSetupWindow();
        setup->controls().NetworkOutput->trigger();
        if (message.isEmpty()) {
            QCOMPARE(result, int(QDialog::Accepted));
            QVERIFY(m_messages.isEmpty());
            // The port read back from tavrin.ini must be the one typed, with TCP enabled.
            QCOMPARE(LoadNetworkOutputSettings().tcpPort, tcpPort.toInt());
            QVERIFY(LoadNetworkOutputSettings().tcpEnabled);
            QVERIFY(m_output->isOn());
            // A real connection shows the server listens on the saved port. QTRY_COMPARE lets the
            // event loop run until the client is counted.
            QTcpSocket client;
            client.connectToHost(QHostAddress::LocalHost, quint16(tcpPort.toInt()));
            QTRY_COMPARE(m_output->clientCount(), 1);
        } else {
            // A refused dialog names the problem in exactly one message, writes no tavrin.ini and
            // leaves the output off.
            QCOMPARE(result, int(QDialog::Rejected));
            QCOMPARE(m_messages.size(), 1);
            QVERIFY2(m_messages.at(0).contains(message), qPrintable(m_messages.at(0)));
            QVERIFY(!QFile::exists(kTavrinIniFileName));
            QVERIFY(!m_output->isOn());
        }
    }

    // The UDP host box follows the command line's rule for --udp: an IPv6 address with or
    // without brackets, and never a port.
    void udpHostBox_data()
    {
        QTest::addColumn<QString>("typed");
        // Each row holds what is typed into the host box and the host expected in the settings; an
        // empty expectation means the input is refused.
        QTest::addColumn<QString>("host"); // empty: refused
        QTest::newRow("name") << "tablet.local" << "tablet.local";
        QTest::newRow("IPv4 broadcast") << "192.168.1.255" << "192.168.1.255";
        QTest::newRow("IPv6") << "::1" << "::1";
        QTest::newRow("IPv6 in brackets") << "[::1]" << "::1";
        // A port is refused even after a bracketed IPv6 address.
        QTest::newRow("IPv6 in brackets with a port") << "[::1]:10296" << "";
        QTest::newRow("name with a port") << "tablet:10110" << "";
        QTest::newRow("IPv6 left open") << "[::1" << "";
        // Brackets are accepted only around an IPv6 address.
        QTest::newRow("name in brackets") << "[tablet]" << "";
    }
    void udpHostBox()
    {
        QFETCH(QString, typed);
        QFETCH(QString, host);
        // UDP is on in the shown settings, so the host box is checked.
        NetworkOutputSettings shown;
        shown.udpEnabled = true;
        DlgNetworkOutput dialog(shown);
        dialog.findChild<QLineEdit *>(QStringLiteral("txtUdpHost"))->setText(typed);
        QString problem;
        // settings() returns what the boxes describe, or nullopt with problem filled in.
        const std::optional<NetworkOutputSettings> chosen = dialog.settings(&problem);
        if (host.isEmpty()) {
            QVERIFY(!chosen);
            QVERIFY2(problem.contains(QStringLiteral("is not a UDP host")), qPrintable(problem));
        } else {
            QVERIFY2(chosen, qPrintable(problem));
            // Brackets are removed from the stored host.
            QCOMPARE(chosen->udpHost, host);
        }
    }

    // "tavrin.ini" cannot be written (here a folder stands in its place, which no user can
    // write to): the dialog says why, closes with OK, and its settings hold for this run.
    void unwritableIniStillUsesTheSettings_data()
    {
        QTest::addColumn<bool>("network"); // else the serial ports
        QTest::newRow("Network Output") << true;
        QTest::newRow("Serial Ports") << false;
    }
    void unwritableIniStillUsesTheSettings()
    {
        QFETCH(bool, network);
        // The guard forgets the serial devices kept for this run even if a check returns early, so
        // later cases start with none kept.
        const auto forget = qScopeGuard([] { KeepSerialPortDevicesForThisRun(std::nullopt); });
        // A folder with the ini file's name makes every write to that file fail.
        QVERIFY(QDir().mkdir(kTavrinIniFileName));
        // pty supplies a device path that can be put into the serial port box.
        PtyPair pty;
        QVERIFY(pty.isValid());
        const int tcpPort = FreeTcpPort();
        int result = -1;
        Platform().runDialog = [&](QDialog &dialog) {
            if (network) {
                dialog.findChild<QCheckBox *>(QStringLiteral("chkTcp"))->setChecked(true);
                dialog.findChild<QLineEdit *>(QStringLiteral("txtTcpPort"))
                    ->setText(QString::number(tcpPort));
            } else {
                dialog.findChild<QComboBox *>(QStringLiteral("cboPort1"))
                    ->setEditText(pty.devicePath());
            }
            dialog.accept();
            result = dialog.result();
            return result;
        };
        FrmSetup *setup = ShowSetupWindow();
        (network ? setup->controls().NetworkOutput : setup->controls().SerialPorts)->trigger();

        // The dialog still closes with OK although nothing could be saved.
        QCOMPARE(result, int(QDialog::Accepted));
        // Exactly one message is shown, and it concerns the failed write.
        QCOMPARE(m_messages.size(), 1);
        // The reason: the system finds a folder there.
        QVERIFY2(m_messages.at(0).contains(QStringLiteral("could not be written to tavrin.ini (")),
                 qPrintable(m_messages.at(0)));
        QVERIFY2(m_messages.at(0).contains(QStringLiteral("directory")),
                 qPrintable(m_messages.at(0)));
        if (network) {
            // Without the file, the output still runs on the typed port.
            QVERIFY(m_output->isOn());
            QCOMPARE(m_output->settings().tcpPort, tcpPort);
            QTcpSocket client;
            client.connectToHost(QHostAddress::LocalHost, quint16(tcpPort));
            QTRY_COMPARE(m_output->clientCount(), 1);
        } else {
            // Port 1 uses the kept device for the rest of the run.
            QCOMPARE(ConfiguredSerialDevice(1), pty.devicePath());
            // The dialog shows them again.
            QString shown;
            // The second run of the dialog only reads what port 1 shows and then cancels.
            Platform().runDialog = [&](QDialog &dialog) {
                shown = dialog.findChild<QComboBox *>(QStringLiteral("cboPort1"))->currentText();
                return int(QDialog::Rejected);
            };
            setup->controls().SerialPorts->trigger();
            QCOMPARE(shown, pty.devicePath());
        }
    }

    // Started with a TCP port on the command line and no "tavrin.ini": the dialog shows the
    // server that runs and says where it came from; OK without a change keeps it running
    // and keeps it out of the file, and a change the user makes is saved alone.
    void networkDialogShowsWhatRuns_data()
    {
        QTest::addColumn<bool>("changeGga");
        QTest::newRow("OK without a change") << false;
        QTest::newRow("GGA turned off") << true;
    }
    void networkDialogShowsWhatRuns()
    {
        QFETCH(bool, changeGga);
        // The guard clears the command-line settings even if a check returns early.
        const auto forget = qScopeGuard([] { SetCommandLineNetworkSettings({}); });
        NetworkOutputSettings running;
        running.tcpEnabled = true;
        running.tcpPort = FreeTcpPort();
        // The running settings are applied directly, and SetCommandLineNetworkSettings marks TCP
        // as coming from the command line, so nothing is in tavrin.ini.
        m_output->apply(running);
        SetCommandLineNetworkSettings({.tcp = true});
        QTcpSocket client;
        // The client connects before the dialog opens, so the case can see afterwards that the
        // server was not restarted.
        client.connectToHost(QHostAddress::LocalHost, quint16(running.tcpPort));
        QTRY_COMPARE(m_output->clientCount(), 1);

        bool tcpShown = false;
        QString portShown;
        QString note;
        Platform().runDialog = [&](QDialog &dialog) {
            tcpShown = dialog.findChild<QCheckBox *>(QStringLiteral("chkTcp"))->isChecked();
            portShown = dialog.findChild<QLineEdit *>(QStringLiteral("txtTcpPort"))->text();
            const auto *label = dialog.findChild<QLabel *>(QStringLiteral("lblCommandLine"));
            // note stays empty if the label is missing or hidden, which fails the check below.
            note = label && !label->isHidden() ? label->text() : QString();
            if (changeGga)
                dialog.findChild<QCheckBox *>(QStringLiteral("chkGga"))->setChecked(false);
            dialog.accept();
            return dialog.result();
        };
        FrmSetup *setup = ShowSetupWindow();
        setup->controls().NetworkOutput->trigger();

        QVERIFY(tcpShown);
        QCOMPARE(portShown, QString::number(running.tcpPort));
        QVERIFY2(note.contains(QStringLiteral("command line: the TCP server")), qPrintable(note));
        QVERIFY(m_messages.isEmpty());
        // What runs goes on: the same server, its client still there.
        QCOMPARE(m_output->settings().tcpPort, running.tcpPort);
        QVERIFY(m_output->settings().tcpEnabled);
        QCOMPARE(m_output->settings().ggaEnabled, !changeGga);
        // qWait(0) lets pending events run, so a client dropped by OK would show in the count.
        QTest::qWait(0);
        QCOMPARE(m_output->clientCount(), 1);
        // The file gets the user's change only.
        const NetworkOutputSettings saved = LoadNetworkOutputSettings();
        // Only the GGA box reaches the file. The command line's TCP server stays out of it, with
        // TCP off at the default port.
        QVERIFY(!saved.tcpEnabled);
        QCOMPARE(saved.tcpPort, NetworkOutputSettings::kDefaultPort);
        QCOMPARE(saved.ggaEnabled, !changeGga);
        // After OK, the command line's TCP is still marked as in effect.
        QVERIFY(CommandLineNetworkSettingsInEffect().tcp);
    }

    // Each box is stored as its own setting: GGA as GGA, standard NMEA on the serial line
    // as that.
    void boxesAreStoredAsTheirOwnSettings_data()
    {
        QTest::addColumn<QString>("box");
        QTest::addColumn<bool>("gga");
        QTest::addColumn<bool>("serialStandard");
        // GGA is on by default and standard NMEA on the serial line is off, so toggling one box
        // must change only its own setting.
        QTest::newRow("GGA off") << "chkGga" << false << false;
        QTest::newRow("standard NMEA on the serial line") << "chkSerialStandard" << true << true;
    }
    void boxesAreStoredAsTheirOwnSettings()
    {
        QFETCH(QString, box);
        QFETCH(bool, gga);
        QFETCH(bool, serialStandard);
        Platform().runDialog = [&](QDialog &dialog) {
            // box is the object name of the check box to toggle.
            QCheckBox *check = dialog.findChild<QCheckBox *>(box);
            check->setChecked(!check->isChecked());
            dialog.accept();
            return dialog.result();
        };
        FrmSetup *setup = ShowSetupWindow();
        setup->controls().NetworkOutput->trigger();
        // The file and the running output must both carry each setting separately.
        QCOMPARE(LoadNetworkOutputSettings().ggaEnabled, gga);
        QCOMPARE(LoadNetworkOutputSettings().serialStandard, serialStandard);
        QCOMPARE(m_output->settings().ggaEnabled, gga);
        QCOMPARE(m_output->settings().serialStandard, serialStandard);
    }

    // A port set to a device opens that device; the others keep the usual rule.
    void serialPortsDialog()
    {
        PtyPair pty;
        QVERIFY(pty.isValid());
        Platform().runDialog = [&](QDialog &dialog) {
            // The second combo box is port 2.
            dialog.findChild<QComboBox *>(QStringLiteral("cboPort2"))
                ->setEditText(pty.devicePath());
            dialog.accept();
            return dialog.result();
        };
        FrmSetup *setup = ShowSetupWindow();
        setup->controls().SerialPorts->trigger();
        // The stored device list is zero-based, so port 2 is device[1], while
        // ConfiguredSerialDevice counts ports from 1.
        QCOMPARE(LoadSerialPortDevices().device[1], pty.devicePath());
        QCOMPARE(ConfiguredSerialDevice(2), pty.devicePath());
        // Port 1 was left alone and keeps its default device.
        QCOMPARE(ConfiguredSerialDevice(1), DefaultSerialDevice(1));

        // The live feed opens it.
        FakeBroker broker;
        setup->controls().Option2->click();
        const ClientControls &client = ConnectTo(*setup, broker);
        // ConnectTo is called to open the client window; its controls are not needed here.
        Q_UNUSED(client);
        auto *window = qobject_cast<FrmClient *>(FindWindow(QStringLiteral("frmClient")));
        // QTRY_VERIFY waits until the live feed has opened the port.
        QTRY_VERIFY(window->link().serial().isOpen());
        QCOMPARE(window->link().serial().deviceName(), pty.devicePath());
    }

    // A path typed without a folder is looked for in the working folder, where the README
    // has the user make a "com1" link, and a fault names the path that was tried.
    void relativeSerialPathIsInWorkingFolder_data()
    {
        QTest::addColumn<bool>("linked");
        QTest::newRow("link to a device") << true;
        QTest::newRow("nothing there") << false;
    }
    void relativeSerialPathIsInWorkingFolder()
    {
        QFETCH(bool, linked);
        PtyPair pty;
        QVERIFY(pty.isValid());
        // A symbolic link named "gps" in the working folder points at the pty device.
        if (linked)
            QVERIFY(QFile::link(pty.devicePath(), QStringLiteral("gps")));
        Platform().runDialog = [&](QDialog &dialog) {
            dialog.findChild<QComboBox *>(QStringLiteral("cboPort1"))
                ->setEditText(QStringLiteral("gps"));
            dialog.accept();
            return dialog.result();
        };
        FrmSetup *setup = ShowSetupWindow();
        setup->controls().SerialPorts->trigger();
        // The relative path is stored exactly as typed.
        QCOMPARE(LoadSerialPortDevices().device[0], QStringLiteral("gps"));

        FakeBroker broker;
        const ClientControls &c = ConnectTo(*setup, broker);
        auto *window = qobject_cast<FrmClient *>(FindWindow(QStringLiteral("frmClient")));
        // The device opened is "gps" resolved against m_dir, the folder the case works in.
        const QString tried = m_dir->filePath(QStringLiteral("gps"));
        // The device name is compared only once the link is connected.
        QTRY_VERIFY(window->link().isConnected());
        QCOMPARE(window->link().serial().deviceName(), tried);
        if (linked) {
            QTRY_VERIFY(window->link().serial().isOpen());
            QVERIFY(!c.lblWarning->isVisible());
        } else {
            // Without the link, the warning strip names the full path that was tried, in brackets,
            // and the reason.
            QTRY_VERIFY(c.lblWarning->isVisible());
            QVERIFY2(c.lblWarning->text().contains(QStringLiteral("(%1)").arg(tried)),
                     qPrintable(c.lblWarning->text()));
            QVERIFY2(c.lblWarning->text().contains(QStringLiteral("there is no such device")),
                     qPrintable(c.lblWarning->text()));
        }
    }

    // The client window says that the network is served and who is connected, and a
    // network fault stays in its warning strip while it lasts.
    void clientWindowShowsNetwork()
    {
        // Port 0 lets the system choose a free port. taken holds it so it can later be made the
        // output's port while it is busy.
        QTcpServer taken;
        QVERIFY(taken.listen(QHostAddress::Any, 0));
        NetworkOutputSettings settings;
        settings.tcpEnabled = true;
        settings.tcpPort = FreeTcpPort();
        m_output->apply(settings);
        FrmSetup *setup = ShowSetupWindow();
        FakeBroker broker;
        const ClientControls &c = ConnectTo(*setup, broker);
        QVERIFY(c.lblNetwork->isVisible());
        // The count reads "0 clients" but "1 client".
        QCOMPARE(c.lblNetwork->text(),
                 QStringLiteral("NMEA on TCP port %1, 0 clients").arg(settings.tcpPort));
        QTcpSocket client;
        client.connectToHost(QHostAddress::LocalHost, quint16(settings.tcpPort));
        QTRY_COMPARE(c.lblNetwork->text(),
                     QStringLiteral("NMEA on TCP port %1, 1 client").arg(settings.tcpPort));

        // Moving the output onto the port taken holds makes listening fail, and the warning strip
        // says the port is in use.
        settings.tcpPort = taken.serverPort();
        m_output->apply(settings);
        QTRY_VERIFY(c.lblWarning->isVisible());
        QVERIFY2(c.lblWarning->text().contains(QStringLiteral("in use")),
                 qPrintable(c.lblWarning->text()));
    }

    // The network line says what the output really does: a port it waits for, settings it
    // cannot use, a host it cannot find; the UDP part names the UDP port.
    void networkLineSaysWhatIsSo_data()
    {
        // Each row holds the TCP port ("free" for an unused one, "taken" for a busy one, otherwise
        // a number), the UDP host and the network line expected.
        QTest::addColumn<QString>("tcpPort"); // "taken": a port another socket holds
        QTest::addColumn<QString>("udpHost"); // empty: UDP off
        QTest::addColumn<QString>("expected");
        QTest::newRow("serving") << "free" << "" << "NMEA on TCP port %1, 0 clients";
        // The line keeps saying "retrying" while the port stays busy.
        QTest::newRow("port in use") << "taken" << "" << "TCP port %1 in use \u2014 retrying";
        // A port out of range turns the output off, and the line gives the reason.
        QTest::newRow("port out of range")
            << "70000" << ""
            << "Network output off: The TCP port must be a number from 1 to 65535, not 70000.";
        // Names under .invalid never resolve, so the lookup always fails.
        QTest::newRow("host not found")
            << "free" << "no.such.host.invalid"
            << "NMEA on TCP port %1, 0 clients; UDP host no.such.host.invalid not found "
               "\u2014 retrying";
        QTest::newRow("UDP port") << "free" << "127.0.0.1"
                                  << "NMEA on TCP port %1, 0 clients; UDP to 127.0.0.1:%2";
    }
    void networkLineSaysWhatIsSo()
    {
        QFETCH(QString, tcpPort);
        QFETCH(QString, udpHost);
        QFETCH(QString, expected);
        QTcpServer taken;
        QVERIFY(taken.listen(QHostAddress::Any, 0));
        NetworkOutputSettings settings;
        settings.tcpEnabled = true;
        // "taken" uses the held port, "free" a fresh one, and anything else is read as a number.
        settings.tcpPort = tcpPort == QLatin1String("taken") ? taken.serverPort()
                           : tcpPort == QLatin1String("free") ? FreeTcpPort()
                                                              : tcpPort.toInt();
        settings.udpEnabled = !udpHost.isEmpty();
        settings.udpHost = udpHost;
        // A UDP port one above the TCP port gives %2 a value different from %1.
        settings.udpPort = settings.tcpPort + 1;
        m_output->apply(settings);
        FrmSetup *setup = ShowSetupWindow();
        FakeBroker broker;
        const ClientControls &c = ConnectTo(*setup, broker);
        // The placeholders are filled in only once the ports are known.
        expected.replace(QStringLiteral("%1"), QString::number(settings.tcpPort))
            .replace(QStringLiteral("%2"), QString::number(settings.udpPort));
        // The case waits up to 10 s, long enough for a host lookup to fail.
        QTRY_COMPARE_WITH_TIMEOUT(c.lblNetwork->text(), expected, 10000);
        // The tooltip repeats the whole line.
        QCOMPARE(c.lblNetwork->toolTip(), expected);
    }

    // A line too long for the window is shortened to fit, and said whole in its tooltip.
    void longNetworkLineFits()
    {
        NetworkOutputSettings settings;
        settings.tcpEnabled = true;
        settings.tcpPort = FreeTcpPort();
        settings.udpEnabled = true;
        // A .invalid host long enough that the line cannot fit in the window.
        settings.udpHost = QStringLiteral("a-rather-long-name-for-a-receiver.") +
                           QStringLiteral("in-the-hangar.").repeated(4) +
                           QStringLiteral("invalid");
        m_output->apply(settings);
        FrmSetup *setup = ShowSetupWindow();
        FakeBroker broker;
        const ClientControls &c = ConnectTo(*setup, broker);
        // The case waits until the failed lookup shows in the tooltip.
        QTRY_VERIFY_WITH_TIMEOUT(c.lblNetwork->toolTip().contains(QStringLiteral("not found")),
                                 10000);
        QVERIFY(c.lblNetwork->toolTip().contains(settings.udpHost));
        // The shown text was shortened, so it differs from the tooltip.
        QVERIFY(c.lblNetwork->text() != c.lblNetwork->toolTip());
        QVERIFY(c.lblNetwork->text().startsWith(QStringLiteral("NMEA on TCP port")));
        // room is the width inside the label's frame, less the indent on both sides.
        const int room = c.lblNetwork->contentsRect().width() - 2 * c.lblNetwork->indent();
        QVERIFY(c.lblNetwork->fontMetrics().horizontalAdvance(c.lblNetwork->text()) <= room);
        // The line is shortened, not wrapped onto more lines.
        QVERIFY(!c.lblNetwork->wordWrap());
    }

    // The dialog opens on the settings in effect, the command line's included. OK uses
    // good settings at once and saves them; input that cannot be used is named and nothing
    // is saved or used; a file that cannot be written is named, and the settings are used
    // all the same.
    void tabletAppsDialog_data()
    {
        QTest::addColumn<QString>("callSign");
        QTest::addColumn<QString>("port");
        QTest::addColumn<bool>("unwritable");
        // Each row holds the call sign and GDL 90 port typed, whether tavrin.ini is unwritable,
        // and the text one shown message must contain; an empty message means the dialog accepts
        // without showing one.
        QTest::addColumn<QString>("message"); // empty: accepted without one
        QTest::newRow("good") << "N123AB" << "4001" << false << "";
        QTest::newRow("call sign") << "N-123" << "4001" << false
                                   << "The call sign must be 1 to 8 letters and digits.";
        QTest::newRow("port not a number") << "N123AB" << "four" << false
                                           << "\"four\" is not a port";
        QTest::newRow("port out of range") << "N123AB" << "0" << false
                                           << "The GDL 90 port must be from 1 to 65535.";
        QTest::newRow("tavrin.ini cannot be written")
            << "N123AB" << "4001" << true << "could not be written to tavrin.ini (Is a directory).";
    }
    void tabletAppsDialog()
    {
        QFETCH(QString, callSign);
        QFETCH(QString, port);
        QFETCH(bool, unwritable);
        QFETCH(QString, message);
        // A folder with the ini file's name makes saving fail.
        if (unwritable)
            QVERIFY(QDir().mkdir(kTavrinIniFileName));
        // As --xgps would have it for this run.
        TabletOutputSettings inEffect;
        inEffect.xgpsEnabled = true;
        inEffect.xgpsHost = QStringLiteral("127.0.0.1");
        m_tablets->apply(inEffect);
        int result = -1;
        QString shownHost;
        bool shownXgps = false;
        // The lambda records what the dialog opened with before turning GDL 90 on and typing the
        // row's values.
        Platform().runDialog = [&](QDialog &dialog) {
            shownXgps = dialog.findChild<QCheckBox *>(QStringLiteral("chkXgps"))->isChecked();
            shownHost = dialog.findChild<QLineEdit *>(QStringLiteral("txtXgpsHost"))->text();
            dialog.findChild<QCheckBox *>(QStringLiteral("chkGdl90"))->setChecked(true);
            dialog.findChild<QLineEdit *>(QStringLiteral("txtGdl90Host"))->setText("127.0.0.1");
            dialog.findChild<QLineEdit *>(QStringLiteral("txtGdl90Port"))->setText(port);
            dialog.findChild<QLineEdit *>(QStringLiteral("txtCallSign"))->setText(callSign);
            dialog.accept();
            result = dialog.result();
            return result;
        };
        FrmSetup *setup = ShowSetupWindow();
        setup->controls().TabletApps->trigger();
        QVERIFY(shownXgps);
        QCOMPARE(shownHost, QStringLiteral("127.0.0.1"));
        // The dialog closes with OK when the input is good, including when only saving fails.
        const bool taken = message.isEmpty() || unwritable;
        QCOMPARE(result, int(taken ? QDialog::Accepted : QDialog::Rejected));
        if (message.isEmpty()) {
            QVERIFY(m_messages.isEmpty());
        } else {
            QCOMPARE(m_messages.size(), 1);
            QVERIFY2(m_messages.first().contains(message), qPrintable(m_messages.first()));
        }
        // GDL 90 is on in the running output only when the dialog accepted.
        QCOMPARE(m_tablets->settings().gdl90Enabled, taken);
        if (taken) {
            QCOMPARE(m_tablets->settings().callSign, callSign);
            // Every accepting row types 4001.
            QCOMPARE(m_tablets->settings().gdl90Port, 4001);
        }
        const TabletOutputSettings saved = LoadTabletOutputSettings();
        // The file holds the settings only when the dialog accepted and the file could be written.
        QCOMPARE(saved.gdl90Enabled, taken && !unwritable);
        QCOMPARE(saved.xgpsEnabled, taken && !unwritable);
    }

    // The client window's network line says where the tablet apps' datagrams go, and
    // the discovery port in use stands in its warning strip.
    void clientWindowShowsTabletApps()
    {
        // Binding port 0 gets a free UDP port from the system. Closing the socket frees the port
        // for the discovery port set next.
        QUdpSocket discovery;
        QVERIFY(discovery.bind(QHostAddress::AnyIPv4, 0));
        const quint16 port = discovery.localPort();
        discovery.close();
        m_tablets->setDiscoveryPort(port);
        TabletOutputSettings settings;
        settings.xgpsEnabled = true;
        settings.xgpsHost = QStringLiteral("127.0.0.1");
        settings.xgpsPort = 49100;
        settings.gdl90Enabled = true;
        // findForeFlight sends GDL 90 to a ForeFlight found through the discovery port, not to a
        // set host.
        settings.findForeFlight = true;
        m_tablets->apply(settings);
        FrmSetup *setup = ShowSetupWindow();
        FakeBroker broker;
        const ClientControls &c = ConnectTo(*setup, broker);
        QVERIFY(c.lblNetwork->isVisible());
        QCOMPARE(c.lblNetwork->text(), QStringLiteral("XGPS to 127.0.0.1:49100, GDL 90 to "
                                                      "ForeFlight (none found yet)"));
        QUdpSocket tablet;
        QVERIFY(tablet.bind(QHostAddress::LocalHost, 0));
        // A datagram announcing GDL 90 on port 4000 arrives on the discovery port from the local
        // host, after which the line names that address and port.
        tablet.writeDatagram("{\"App\":\"ForeFlight\",\"GDL90\":{\"port\":4000}}",
                             QHostAddress::LocalHost, port);
        QTRY_COMPARE(c.lblNetwork->text(), QStringLiteral("XGPS to 127.0.0.1:49100, GDL 90 to "
                                                          "127.0.0.1:4000 (ForeFlight found)"));

        // Turning the search off releases the discovery port, so the test socket can bind it.
        // Turning the search on again then finds the port busy.
        settings.findForeFlight = false;
        m_tablets->apply(settings);
        QVERIFY(discovery.bind(QHostAddress::AnyIPv4, port));
        settings.findForeFlight = true;
        m_tablets->apply(settings);
        QTRY_VERIFY(c.lblWarning->isVisible());
        QVERIFY2(c.lblWarning->text().contains(
                     QStringLiteral("UDP port %1 for finding ForeFlight is in use").arg(port)),
                 qPrintable(c.lblWarning->text()));
    }

private:
    // The program gets only a raw pointer to each output; cleanup clears that pointer before the
    // object is freed.
    std::unique_ptr<NetworkOutput> m_output;
    std::unique_ptr<TabletOutput> m_tablets;
};

// QTEST_MAIN creates a full application, because these cases open widgets.
QTEST_MAIN(TestOutputMenu)
#include "tst_outputmenu.moc"
