/*
 * Shows the client window against a FakeBroker and checks its controls, busy pointer, about window
 * and message boxes as the connection is made, lost, refused or never finished. init plugs in the
 * pseudo-terminal and points Module1::BrokerHost at the loopback address. Each case then sets
 * Module1::BrokerPort before ShowClientWindow, since the window begins its attempt as soon as it
 * is shown. Platform() hooks stand in for the serial device name, the system services and message
 * boxes, and m_messages collects the texts of the boxes shown.
 */
#include "feed/BrokerLink.h"
#include "logs/RecordFiles.h"
#include "state/Module1.h"
#include "tests/FakeSystemServices.h"
#include "tests/TestSupport.h"
#include "tests/WindowTestSupport.h"
#include "ui/FrmAbout.h"
#include "ui/FrmClient.h"
#include "ui/PlatformServices.h"
#include "ui/WindowRegistry.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSerialPort>
#include <QTest>

class TestClientWindow : public WindowTestCase
{
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        startCase();
        plugInPty();
        Module1::BrokerHost = QStringLiteral("127.0.0.1");
    }
    void cleanup() { endCase(); }

    void loadShowsNoticeAndBusyPointerUntilConnected()
    {
        FakeBroker broker;
        Module1::BrokerPort = qint16(broker.port());
        FrmClient *client = ShowClientWindow();
        QVERIFY(client->isVisible());
        QCOMPARE(client->controls().Text1->text(), QStringLiteral("Attempting connection to host"));
        // The busy pointer is an application-wide override cursor: it is set while the attempt
        // runs and gone once the link is connected.
        QVERIFY(QGuiApplication::overrideCursor());
        QVERIFY(!client->controls().Label1->isVisible());
        QTRY_VERIFY(client->link().isConnected());
        QVERIFY(!QGuiApplication::overrideCursor());
    }

    void aboutButtonOpensAboutWindow()
    {
        FakeBroker broker;
        Module1::BrokerPort = qint16(broker.port());
        FrmClient *client = ShowClientWindow();
        // Windows are found by object name. None named "frmAbout" may exist before the button is
        // pressed.
        QVERIFY(!FindWindow(QStringLiteral("frmAbout")));
        client->controls().Command2->click();
        QWidget *about = FindWindow(QStringLiteral("frmAbout"));
        QVERIFY(about);
        QVERIFY(about->isVisible());
    }

    void exitBeforeConnectionClosesQuietly()
    {
        FakeBroker broker;
        Module1::BrokerPort = qint16(broker.port());
        // A QPointer turns null when the window is deleted, which QTRY_VERIFY(!client) below waits
        // for.
        QPointer<FrmClient> client = ShowClientWindow();
        QVERIFY(!client->link().isConnected());
        // Exit is pressed while the link is still unconnected.
        client->controls().Command1->click();
        QTRY_VERIFY(!client);
        QVERIFY(m_messages.isEmpty());
        QVERIFY(!QGuiApplication::overrideCursor());
        // A quiet exit opens no setup window, unlike the failed attempt further down, which does.
        QVERIFY(!FindWindow(QStringLiteral("frmSetup")));
    }

    void lostConnectionIsShownAndPollingGoesOn()
    {
        FakeBroker broker;
        Module1::BrokerPort = qint16(broker.port());
        FrmClient *client = ShowClientWindow();
        QTRY_VERIFY(broker.peer() && client->link().serial().isOpen());
        broker.peer()->abort();
        // The window keeps showing and polling; only Text1 reports the lost connection, with no
        // message box.
        QTRY_COMPARE(client->controls().Text1->text(),
                     QStringLiteral("WinSock Error #10054 occured, CONNECTION LOST"));
        QVERIFY(client->isVisible());
        QVERIFY(client->link().serial().isOpen());
        QVERIFY(m_messages.isEmpty());
    }

    void serialPortFaultStaysVisible()
    {
        // The serial device hook names a path that cannot be opened, so the window must show its
        // warning label.
        Platform().serialDevice = [](int) { return QStringLiteral("/nonexistent/com1"); };
        FakeBroker broker;
        Module1::BrokerPort = qint16(broker.port());
        FrmClient *client = ShowClientWindow();
        QTRY_VERIFY(client->controls().lblWarning->isVisible());
        QVERIFY(client->controls().lblWarning->text().contains(QStringLiteral("Serial port 1")));
        broker.send("hrs 9 min 5 lad 51 lam 2837123 las n lod 4 lom 2734560 los w gnd 245 "
                    "trk 1234 var -3 alt 3500 gea 1\r\n");
        // The reply still reaches Text1 as a sentence, and the warning stays up alongside it.
        QTRY_VERIFY(client->controls().Text1->text().startsWith(QStringLiteral("$GPRMC,")));
        QVERIFY(client->controls().lblWarning->isVisible());
    }

    // The connection attempt fails while the about window and its message box are open:
    // nothing is destroyed under the box, the about window stays, and the failure still
    // reaches the user.
    void failedAttemptWhileAboutBoxIsOpen()
    {
        // With these services the system-information button can only answer with its "unavailable"
        // message.
        Platform().system = std::make_shared<FakeSystemServices>(); // no tool to start
        Module1::BrokerPort = qint16(ClosedLowPort());
        QPointer<FrmClient> client = ShowClientWindow();
        client->controls().Command2->click();
        QPointer<FrmAbout> about = qobject_cast<FrmAbout *>(FindWindow(QStringLiteral("frmAbout")));
        QVERIFY(about);

        bool aboutOutlivedBox = false;
        // Stands in for a modal box. Every text is recorded, but only for the system-information
        // message does the lambda spin events with QTRY_VERIFY until the connection failure has
        // been shown, as a real box's event loop would.
        Platform().showMessage = [&](QWidget *parent, const QString &, const QString &text,
                                     QMessageBox::Icon) {
            m_messages.append(text);
            if (text != QLatin1String("System Information Is Unavailable At This Time"))
                return;
            // The box's own event loop: the refusal arrives while it runs.
            QPointer<QWidget> owner = parent;
            QTRY_VERIFY(m_messages.contains(QStringLiteral("Unable to connect to host")));
            // Checked after those events have run: true only if neither the box's parent nor the
            // about window was deleted while the box was up.
            aboutOutlivedBox = owner && about;
        };
        about->controls().cmdSysInfo->click();

        QVERIFY(aboutOutlivedBox);
        QCOMPARE(m_messages,
                 (QStringList{QStringLiteral("System Information Is Unavailable At This Time"),
                              QStringLiteral("Unable to connect to host")}));
        // Once the box returns, the client window closes itself and the setup window appears.
        QTRY_VERIFY(!client);
        QVERIFY(FindWindow(QStringLiteral("frmSetup")));
        QVERIFY(about && about->isVisible());
        // OK closes and deletes the about window, which the QPointer then shows.
        about->controls().cmdOK->click();
        QTRY_VERIFY(!about);
    }

    // A serial device that another program holds is reported as being in use.
    void serialPortInUseSaysSo()
    {
        // The same device is opened here first, so the window's own attempt finds it held and must
        // word its warning that way.
        QSerialPort holder(m_pty->devicePath());
        QVERIFY2(holder.open(QIODevice::ReadWrite), qPrintable(holder.errorString()));
        FakeBroker broker;
        Module1::BrokerPort = qint16(broker.port());
        FrmClient *client = ShowClientWindow();
        QTRY_VERIFY(client->controls().lblWarning->isVisible());
        QVERIFY2(client->controls().lblWarning->text().contains(
                     QStringLiteral("in use by another program")),
                 qPrintable(client->controls().lblWarning->text()));
    }
};

QTEST_MAIN(TestClientWindow)
#include "tst_clientwindow.moc"
