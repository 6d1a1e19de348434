/*
 * Qt Test cases for the about window, run against a FakeSystemServices and a message hook placed
 * in Platform(). initTestCase() routes every message box into m_messages. init() gives each case a
 * fresh fake whose stored path and program list both name kTool, plus a visible widget named
 * "frmClient" standing in for the client window. cleanup() deletes any about window a case left
 * open. The cases cover each way of closing, starting the tool, the message when no path is
 * stored, the window's flags and modality, and ShowAboutWindow() reuse.
 */
#include "tests/FakeSystemServices.h"
#include "ui/FrmAbout.h"
#include "ui/PlatformServices.h"
#include "ui/SysInfo.h"
#include "ui/WindowRegistry.h"

#include <QApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include <memory>

namespace {

const QString kTool = QStringLiteral("C:\\Windows\\System32\\msinfo32.exe");

// The arguments of one showMessage call, as captured.
struct Message
{
    QWidget *parent = nullptr;
    QString title;
    QString text;
    QMessageBox::Icon icon = QMessageBox::Information;
};

} // namespace

class TestAboutWindow : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void closes_data();
    void closes();
    void enterOnSysInfoStartsTool();
    void unavailableMessage();
    void pressingTwiceStartsTwice();
    void fixedDialogThatBlocksNothing();
    void reopenedAfresh();

private:
    // Shows an about window over the stand-in client window, active and ready for keys.
    FrmAbout *openAbout();

    QList<Message> m_messages;
    std::shared_ptr<FakeSystemServices> m_system;
    std::unique_ptr<QWidget> m_client;
};

void TestAboutWindow::initTestCase()
{
    // Set once for the whole run; init() only clears the list, so the hook keeps appending to the
    // same m_messages.
    Platform().showMessage = [this](QWidget *parent, const QString &title, const QString &text,
                                    QMessageBox::Icon icon) {
        m_messages.append(Message{parent, title, text, icon});
    };
}

void TestAboutWindow::init()
{
    m_messages.clear();
    m_system = std::make_shared<FakeSystemServices>();
    // The path is stored as its Latin-1 bytes with a closing zero byte. unavailableMessage()
    // clears m_system->keys before opening the window, to test the case without it.
    m_system->setValue(QStringLiteral("SOFTWARE\\Microsoft\\Shared Tools\\MSINFO"),
                       QStringLiteral("PATH"), kRegSz, kTool.toLatin1() + '\0');
    m_system->programs << kTool;
    Platform().system = m_system;
    m_client = std::make_unique<QWidget>();
    m_client->setObjectName(QStringLiteral("frmClient"));
    m_client->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_client.get()));
}

void TestAboutWindow::cleanup()
{
    // Deleting any FrmAbout a case left open keeps windows from one case out of the next.
    for (QWidget *window : QApplication::topLevelWidgets())
        if (qobject_cast<FrmAbout *>(window))
            delete window;
    m_client.reset();
}

void TestAboutWindow::cleanupTestCase()
{
    // Puts the default services back, so the fake and the hook that captures this object do not
    // outlive it.
    Platform() = {};
}

FrmAbout *TestAboutWindow::openAbout()
{
    auto *about = new FrmAbout;
    about->show();
    // A window that fails to activate only draws a warning, so the case goes on and fails at its
    // own checks.
    if (!QTest::qWaitForWindowActive(about))
        qWarning("the about window did not become active");
    return about;
}

void TestAboutWindow::closes_data()
{
    // Each row names the control to focus and how to act on it; an empty name keeps the control
    // the window focused on opening.
    QTest::addColumn<QString>("focus");
    QTest::addColumn<int>("key");

    // key 0: a click on the focused button; -1: the window's close button.
    QTest::newRow("OK clicked") << QStringLiteral("cmdOK") << 0;
    QTest::newRow("Enter as the window opens") << QString() << int(Qt::Key_Return);
    QTest::newRow("Enter on OK") << QStringLiteral("cmdOK") << int(Qt::Key_Enter);
    QTest::newRow("Enter in the warning notice") << QStringLiteral("Text2") << int(Qt::Key_Return);
    QTest::newRow("Enter in the note") << QStringLiteral("Text1") << int(Qt::Key_Return);
    QTest::newRow("Esc on OK") << QStringLiteral("cmdOK") << int(Qt::Key_Escape);
    QTest::newRow("Esc on System Info") << QStringLiteral("cmdSysInfo") << int(Qt::Key_Escape);
    QTest::newRow("Esc in the warning notice") << QStringLiteral("Text2") << int(Qt::Key_Escape);
    QTest::newRow("close button") << QString() << -1;
}

void TestAboutWindow::closes()
{
    QFETCH(QString, focus);
    QFETCH(int, key);

    // The QPointer becomes null when the window is deleted, which is how the check below sees that
    // closing destroyed it.
    QPointer<FrmAbout> about = openAbout();
    QWidget *target = focus.isEmpty() ? about->focusWidget() : about->findChild<QWidget *>(focus);
    QVERIFY(target);
    target->setFocus();
    QTRY_VERIFY(target->hasFocus());

    if (key == 0)
        QTest::mouseClick(target, Qt::LeftButton);
    else if (key == -1)
        about->close();
    else
        QTest::keyClick(target, Qt::Key(key));

    // Polled, since deletion may come only after events are processed. Closing must also start
    // nothing, show no message and leave the client window visible.
    QTRY_VERIFY2(about.isNull(), "the about window was not destroyed");
    QVERIFY(m_system->started.isEmpty());
    QVERIFY(m_messages.isEmpty());
    QVERIFY(m_client->isVisible());
}

void TestAboutWindow::enterOnSysInfoStartsTool()
{
    QPointer<FrmAbout> about = openAbout();
    QPushButton *cmdSysInfo = about->controls().cmdSysInfo;
    cmdSysInfo->setFocus();
    QTRY_VERIFY(cmdSysInfo->hasFocus());

    QTest::keyClick(cmdSysInfo, Qt::Key_Return);
    QCOMPARE(m_system->started, QStringList{kTool});
    QVERIFY(m_messages.isEmpty());
    QVERIFY(!about.isNull());
    QVERIFY(about->isVisible());
}

void TestAboutWindow::unavailableMessage()
{
    // With the stored path gone, a System Info press is expected to show a message instead of
    // starting anything.
    m_system->keys.clear();
    QPointer<FrmAbout> about = openAbout();

    QTest::mouseClick(about->controls().cmdSysInfo, Qt::LeftButton);
    QCOMPARE(m_messages.size(), 1);
    const Message &message = m_messages.constFirst();
    QCOMPARE(message.parent, about.data());
    QCOMPARE(message.title, QString());
    QCOMPARE(message.text, QStringLiteral("System Information Is Unavailable At This Time"));
    QCOMPARE(message.icon, QMessageBox::NoIcon);
    QVERIFY(m_system->started.isEmpty());

    // The message leaves the window open.
    QTest::qWait(0);
    QVERIFY(!about.isNull());
    QVERIFY(about->isVisible());
}

void TestAboutWindow::pressingTwiceStartsTwice()
{
    FrmAbout *about = openAbout();
    QTest::mouseClick(about->controls().cmdSysInfo, Qt::LeftButton);
    QTest::mouseClick(about->controls().cmdSysInfo, Qt::LeftButton);
    // Each press starts the tool again; the window stays open and cleanup() deletes it.
    QCOMPARE(m_system->started, (QStringList{kTool, kTool}));
    QVERIFY(m_messages.isEmpty());
}

void TestAboutWindow::fixedDialogThatBlocksNothing()
{
    QPointer<FrmAbout> about = openAbout();
    const Qt::WindowFlags flags = about->windowFlags();
    // A tool window stays out of the task bar without a parent to tie it to.
    QCOMPARE(about->windowType(), Qt::Tool);
    QCOMPARE(about->parentWidget(), nullptr);
    QVERIFY(flags & Qt::WindowCloseButtonHint);
    QVERIFY(!(flags & Qt::WindowMinimizeButtonHint));
    QVERIFY(!(flags & Qt::WindowMaximizeButtonHint));
    QVERIFY(!(flags & Qt::WindowContextHelpButtonHint));
    // Equal minimum and maximum sizes mean the window cannot be resized.
    QCOMPARE(about->minimumSize(), about->maximumSize());

    QVERIFY(!about->isModal());
    QCOMPARE(about->windowModality(), Qt::NonModal);
    // No modal widget is active and the client window stays enabled, so the about window blocks
    // nothing.
    QCOMPARE(QApplication::activeModalWidget(), nullptr);
    QVERIFY(m_client->isEnabled());

    about->controls().cmdOK->click();
    QTRY_VERIFY(about.isNull());
    QVERIFY(m_client->isVisible());
}

void TestAboutWindow::reopenedAfresh()
{
    QPointer<FrmAbout> first = ShowAboutWindow();
    QVERIFY(first);
    // A second call while the window is open returns that same window.
    QCOMPARE(ShowAboutWindow(), first.data());
    first->controls().lblVersion->setText(QStringLiteral("changed"));

    first->controls().cmdOK->click();
    QTRY_VERIFY(first.isNull());

    FrmAbout *second = ShowAboutWindow();
    QVERIFY(second);
    // The label edited on the first window shows its starting text again, so the new window was
    // built afresh.
    QCOMPARE(second->controls().lblVersion->text(), QStringLiteral("Version 1.01"));
    second->close();
}

QTEST_MAIN(TestAboutWindow)
#include "tst_aboutwindow.moc"
