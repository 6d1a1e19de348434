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
#include <QTcpSocket>
#include <QTest>
#include <QUdpSocket>

class TestOutputMenu : public WindowTestCase
{
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        startCase();
        m_output = std::make_unique<NetworkOutput>();
        SetProgramNetworkOutput(m_output.get());
        m_tablets = std::make_unique<TabletOutput>();
        m_tablets->setHeartbeatPeriod(std::chrono::hours(1));
        SetProgramTabletOutput(m_tablets.get());
    }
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
        QTest::addColumn<QString>("tcpPort");
        QTest::addColumn<bool>("udp");
        QTest::addColumn<QString>("udpHost");
        QTest::addColumn<QString>("message"); // empty: accepted
        QTest::newRow("TCP on") << QString::number(FreeTcpPort()) << false << ""
                                << "";
        QTest::newRow("port not a number") << "ten" << false << ""
                                           << "\"ten\" is not a port";
        QTest::newRow("port out of range") << "70000" << false << ""
                                           << "1 to 65535";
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
        Platform().runDialog = [&](QDialog &dialog) {
            dialog.findChild<QCheckBox *>(QStringLiteral("chkTcp"))->setChecked(true);
            dialog.findChild<QLineEdit *>(QStringLiteral("txtTcpPort"))->setText(tcpPort);
            dialog.findChild<QCheckBox *>(QStringLiteral("chkUdp"))->setChecked(udp);
            dialog.findChild<QLineEdit *>(QStringLiteral("txtUdpHost"))->setText(udpHost);
            dialog.accept();
            result = dialog.result();
            return result;
        };
        FrmSetup *setup = ShowSetupWindow();
        setup->controls().NetworkOutput->trigger();
        if (message.isEmpty()) {
            QCOMPARE(result, int(QDialog::Accepted));
            QVERIFY(m_messages.isEmpty());
            QCOMPARE(LoadNetworkOutputSettings().tcpPort, tcpPort.toInt());
            QVERIFY(LoadNetworkOutputSettings().tcpEnabled);
            QVERIFY(m_output->isOn());
            QTcpSocket client;
            client.connectToHost(QHostAddress::LocalHost, quint16(tcpPort.toInt()));
            QTRY_COMPARE(m_output->clientCount(), 1);
        } else {
            QCOMPARE(result, int(QDialog::Rejected));
            QCOMPARE(m_messages.size(), 1);
            QVERIFY2(m_messages.at(0).contains(message), qPrintable(m_messages.at(0)));
            QVERIFY(!QFile::exists(kTavrinIniFileName));
            QVERIFY(!m_output->isOn());
        }
    }

    // A port set to a device opens that device; the others keep the usual rule.
    void serialPortsDialog()
    {
        PtyPair pty;
        QVERIFY(pty.isValid());
        Platform().runDialog = [&](QDialog &dialog) {
            dialog.findChild<QComboBox *>(QStringLiteral("cboPort2"))
                ->setEditText(pty.devicePath());
            dialog.accept();
            return dialog.result();
        };
        FrmSetup *setup = ShowSetupWindow();
        setup->controls().SerialPorts->trigger();
        QCOMPARE(LoadSerialPortDevices().device[1], pty.devicePath());
        QCOMPARE(ConfiguredSerialDevice(2), pty.devicePath());
        QCOMPARE(ConfiguredSerialDevice(1), DefaultSerialDevice(1));

        // The live feed opens it.
        FakeBroker broker;
        setup->controls().Option2->click();
        const ClientControls &client = ConnectTo(*setup, broker);
        Q_UNUSED(client);
        auto *window = qobject_cast<FrmClient *>(FindWindow(QStringLiteral("frmClient")));
        QTRY_VERIFY(window->link().serial().isOpen());
        QCOMPARE(window->link().serial().deviceName(), pty.devicePath());
    }

    // The client window says that the network is served and who is connected, and a
    // network fault stays in its warning strip while it lasts.
    void clientWindowShowsNetwork()
    {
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
        QCOMPARE(c.lblNetwork->text(),
                 QStringLiteral("NMEA on TCP port %1, 0 clients").arg(settings.tcpPort));
        QTcpSocket client;
        client.connectToHost(QHostAddress::LocalHost, quint16(settings.tcpPort));
        QTRY_COMPARE(c.lblNetwork->text(),
                     QStringLiteral("NMEA on TCP port %1, 1 client").arg(settings.tcpPort));

        settings.tcpPort = taken.serverPort();
        m_output->apply(settings);
        QTRY_VERIFY(c.lblWarning->isVisible());
        QVERIFY2(c.lblWarning->text().contains(QStringLiteral("in use")),
                 qPrintable(c.lblWarning->text()));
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
        QTest::addColumn<QString>("message"); // empty: accepted without one
        QTest::newRow("good") << "N123AB" << "4001" << false << "";
        QTest::newRow("call sign") << "N-123" << "4001" << false
                                   << "The call sign must be 1 to 8 letters and digits.";
        QTest::newRow("port not a number") << "N123AB" << "four" << false
                                           << "\"four\" is not a port";
        QTest::newRow("port out of range") << "N123AB" << "0" << false
                                           << "The GDL 90 port must be from 1 to 65535.";
        QTest::newRow("tavrin.ini cannot be written")
            << "N123AB" << "4001" << true << "could not be written to tavrin.ini. It is a folder.";
    }
    void tabletAppsDialog()
    {
        QFETCH(QString, callSign);
        QFETCH(QString, port);
        QFETCH(bool, unwritable);
        QFETCH(QString, message);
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
        const bool taken = message.isEmpty() || unwritable;
        QCOMPARE(result, int(taken ? QDialog::Accepted : QDialog::Rejected));
        if (message.isEmpty()) {
            QVERIFY(m_messages.isEmpty());
        } else {
            QCOMPARE(m_messages.size(), 1);
            QVERIFY2(m_messages.first().contains(message), qPrintable(m_messages.first()));
        }
        QCOMPARE(m_tablets->settings().gdl90Enabled, taken);
        if (taken) {
            QCOMPARE(m_tablets->settings().callSign, callSign);
            QCOMPARE(m_tablets->settings().gdl90Port, 4001);
        }
        const TabletOutputSettings saved = LoadTabletOutputSettings();
        QCOMPARE(saved.gdl90Enabled, taken && !unwritable);
        QCOMPARE(saved.xgpsEnabled, taken && !unwritable);
    }

    // The client window's network line says where the tablet apps' datagrams go, and
    // the discovery port in use stands in its warning strip.
    void clientWindowShowsTabletApps()
    {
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
        tablet.writeDatagram("{\"App\":\"ForeFlight\",\"GDL90\":{\"port\":4000}}",
                             QHostAddress::LocalHost, port);
        QTRY_COMPARE(c.lblNetwork->text(), QStringLiteral("XGPS to 127.0.0.1:49100, GDL 90 to "
                                                          "127.0.0.1:4000 (ForeFlight found)"));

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
    std::unique_ptr<NetworkOutput> m_output;
    std::unique_ptr<TabletOutput> m_tablets;
};

QTEST_MAIN(TestOutputMenu)
#include "tst_outputmenu.moc"
