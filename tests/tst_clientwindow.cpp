#include "app/Module1.h"
#include "feed/BrokerLink.h"
#include "logs/RecordFiles.h"
#include "tests/TestSupport.h"
#include "tests/WindowTestSupport.h"
#include "ui/FrmClient.h"
#include "ui/PlatformServices.h"
#include "ui/Windows.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>

class TestClientWindow : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        Module1::Reset();
        Module1::BrokerHost = QStringLiteral("127.0.0.1");
        m_messages.clear();
        Platform().showMessage = [this](QWidget *, const QString &, const QString &text,
                                  QMessageBox::Icon) { m_messages.append(text); };
        const QString device = m_pty.devicePath();
        Platform().serialDevice = [device](int) { return device; };
    }
    void cleanup()
    {
        ResetProgram();
    }

    void loadShowsNoticeAndBusyPointerUntilConnected()
    {
        FakeBroker broker;
        Module1::BrokerPort = qint16(broker.port());
        FrmClient *client = ShowClientWindow();
        QVERIFY(client->isVisible());
        QCOMPARE(client->controls().Text1->text(), QStringLiteral("Attempting connection to host"));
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
        QPointer<FrmClient> client = ShowClientWindow();
        QVERIFY(!client->link().isConnected());
        client->controls().Command1->click();
        QTRY_VERIFY(!client);
        QVERIFY(m_messages.isEmpty());
        QVERIFY(!QGuiApplication::overrideCursor());
        QVERIFY(!FindWindow(QStringLiteral("frmSetup")));
    }

    void lostConnectionIsShownAndPollingGoesOn()
    {
        FakeBroker broker;
        Module1::BrokerPort = qint16(broker.port());
        FrmClient *client = ShowClientWindow();
        QTRY_VERIFY(broker.peer() && client->link().serial().isOpen());
        broker.peer()->abort();
        QTRY_COMPARE(client->controls().Text1->text(),
                     QStringLiteral("WinSock Error #10054 occured, CONNECTION LOST"));
        QVERIFY(client->isVisible());
        QVERIFY(client->link().serial().isOpen());
        QVERIFY(m_messages.isEmpty());
    }

    void serialPortFaultStaysVisible()
    {
        Platform().serialDevice = [](int) { return QStringLiteral("/nonexistent/com1"); };
        FakeBroker broker;
        Module1::BrokerPort = qint16(broker.port());
        FrmClient *client = ShowClientWindow();
        QTRY_VERIFY(client->controls().lblWarning->isVisible());
        QVERIFY(client->controls().lblWarning->text().contains(QStringLiteral("Serial port 1")));
        broker.send("hrs 9 min 5 lad 51 lam 2837123 las n lod 4 lom 2734560 los w gnd 245 "
                    "trk 1234 var -3 alt 3500 gea 1\r\n");
        QTRY_VERIFY(client->controls().Text1->text().startsWith(QStringLiteral("$GPRMC,")));
        QVERIFY(client->controls().lblWarning->isVisible());
    }

private:
    PtyPair m_pty;
    QStringList m_messages;
};

QTEST_MAIN(TestClientWindow)
#include "tst_clientwindow.moc"
