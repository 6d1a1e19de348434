// The Output menu's dialogs and the client window's network line.

#include "feed/BrokerLink.h"
#include "feed/NetworkOutput.h"
#include "settings/TavrinIni.h"
#include "state/Module1.h"
#include "tests/TestSupport.h"
#include "tests/WindowTestSupport.h"
#include "ui/DlgNetworkOutput.h"
#include "ui/DlgSerialPorts.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QTcpSocket>
#include <QTest>

class TestOutputMenu : public WindowTestCase
{
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        startCase();
        m_output = std::make_unique<NetworkOutput>();
        SetProgramNetworkOutput(m_output.get());
    }
    void cleanup()
    {
        endCase();
        SetProgramNetworkOutput(nullptr);
        m_output.reset();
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

private:
    std::unique_ptr<NetworkOutput> m_output;
};

QTEST_MAIN(TestOutputMenu)
#include "tst_outputmenu.moc"
