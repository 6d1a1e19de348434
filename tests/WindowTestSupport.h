#pragma once

#include "logs/RecordFiles.h"
#include "state/Module1.h"
#include "tests/TestSupport.h"
#include "ui/FrmClient.h"
#include "ui/FrmSetup.h"
#include "ui/Layouts.h"
#include "ui/PlatformServices.h"
#include "ui/ProgramNetworkOutput.h"
#include "ui/WindowRegistry.h"

#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QStringList>
#include <QTest>
#include <QWidget>

#include <functional>
#include <memory>

// Closes every window and file and puts the platform services, the playback pace and the
// program-wide variables back, so the next test case starts where the program starts.
inline void ResetProgram()
{
    for (QWidget *window : QApplication::topLevelWidgets())
        window->close();
    QTest::qWait(0);
    CloseAllFiles();
    Platform() = {};
    Module1::Reset();
}

// What a window test case starts from: a fresh working folder to hold "setup.cfg", the
// program-wide variables as the program starts them, and message boxes caught instead of
// shown. A window test derives from it, calls startCase() first in init() and endCase()
// in cleanup().
class WindowTestCase : public QObject
{
protected:
    void startCase()
    {
        m_dir = std::make_unique<ScopedWorkingDir>();
        Module1::Reset();
        m_messages.clear();
        m_messageTitles.clear();
        Platform().showMessage = [this](QWidget *, const QString &title, const QString &text,
                                        QMessageBox::Icon) {
            m_messageTitles.append(title);
            m_messages.append(text);
        };
    }

    // Every serial port number names one fresh pseudo-terminal, m_pty.
    void plugInPty()
    {
        m_pty = std::make_unique<PtyPair>();
        QVERIFY(m_pty->isValid());
        const QString device = m_pty->devicePath();
        Platform().serialDevice = [device](int) { return device; };
    }

    // Closes every window and file, puts the program back and removes the folder.
    void endCase()
    {
        ResetProgram();
        m_pty.reset();
        m_dir.reset();
    }

    std::unique_ptr<ScopedWorkingDir> m_dir;
    std::unique_ptr<PtyPair> m_pty; // after plugInPty()
    QStringList m_messages;         // the text of each message box, in order
    QStringList m_messageTitles;    // and its title
};

// Runs `shown` whenever a window of the given name is shown, at that very moment.
class ShowWatcher : public QObject
{
public:
    ShowWatcher(const QString &windowName, std::function<void()> shown)
        : m_windowName(windowName)
        , m_shown(std::move(shown))
    {
        qApp->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show && watched->isWidgetType() &&
            watched->objectName() == m_windowName)
            m_shown();
        return false;
    }

private:
    QString m_windowName;
    std::function<void()> m_shown;
};

// Connects the setup window to `broker` on loopback; the client window's controls.
inline const ClientControls &ConnectTo(FrmSetup &setup, const FakeBroker &broker)
{
    setup.controls().txtHostAddress->setText(QStringLiteral("127.0.0.1"));
    setup.controls().txtPort->setText(QString::number(broker.port()));
    setup.controls().cmdConnect->click();
    auto *client = qobject_cast<FrmClient *>(FindWindow(QStringLiteral("frmClient")));
    if (!client)
        qFatal("the client window did not open");
    return client->controls();
}

// The selected serial port button of a setup window.
inline QRadioButton *CheckedOption(const SetupControls &controls)
{
    for (QRadioButton *option :
         {controls.Option1, controls.Option2, controls.Option3, controls.Option4})
        if (option->isChecked())
            return option;
    return nullptr;
}
