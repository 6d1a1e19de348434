/*
 * Opens the setup, client and about windows one instance at a time, finds windows by name, holds
 * the shared network output and decides when the program ends. After QuitWhenNoWindowIsLeft, the
 * destruction of every window opened here triggers a quit check, and so does each step queued by
 * KeepProgramAliveFor once it has run. The check quits only when no top-level widget is visible
 * and no queued step is still waiting.
 */
#include "ui/Windows.h"

#include "feed/NetworkOutput.h"
#include "ui/FrmAbout.h"
#include "ui/FrmClient.h"
#include "ui/FrmSetup.h"

#include <QApplication>
#include <QPointer>
#include <QScreen>
#include <QTimer>

namespace {

bool g_quitWhenNoWindow = false;
// Counts the steps queued by KeepProgramAliveFor that have not yet run; quitting waits while it is
// above zero.
int g_pendingSteps = 0;

QPointer<FrmSetup> g_setup;
QPointer<FrmClient> g_client;
QPointer<FrmAbout> g_about;
QPointer<NetworkOutput> g_network;

void QuitIfNoWindowIsLeft()
{
    if (!g_quitWhenNoWindow || g_pendingSteps > 0)
        return;
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (const QWidget *window : windows)
        if (window->isVisible())
            return;
    QCoreApplication::quit();
}

void WatchForLastWindow(QWidget *window)
{
    // The check is queued with a zero timer instead of running here, so it happens after the
    // destruction has finished.
    QObject::connect(window, &QObject::destroyed, qApp,
                     [] { QTimer::singleShot(0, qApp, QuitIfNoWindowIsLeft); });
}

void BringToFront(QWidget *window)
{
    if (window->isMinimized())
        window->showNormal();
    window->raise();
    window->activateWindow();
}

} // namespace

FrmSetup *ShowSetupWindow()
{
    if (g_setup && g_setup->isVisible()) {
        BringToFront(g_setup);
        return g_setup;
    }
    g_setup = new FrmSetup;
    WatchForLastWindow(g_setup);
    g_setup->LoadSettings();
    g_setup->show();
    return g_setup;
}

FrmClient *ShowClientWindow()
{
    if (g_client && g_client->isVisible()) {
        BringToFront(g_client);
        return g_client;
    }
    g_client = new FrmClient;
    WatchForLastWindow(g_client);
    g_client->load();
    return g_client;
}

FrmAbout *ShowAboutWindow()
{
    if (g_about && g_about->isVisible()) {
        BringToFront(g_about);
        return g_about;
    }
    g_about = new FrmAbout;
    WatchForLastWindow(g_about);
    g_about->show();
    return g_about;
}

void SetProgramNetworkOutput(NetworkOutput *output)
{
    g_network = output;
}

NetworkOutput *ProgramNetworkOutput()
{
    return g_network;
}

void CentreOnScreen(QWidget *window)
{
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->geometry();
        // Centres the window on the primary screen's full geometry, using integer halves. For
        // example, an 800 by 600 window on a 1920 by 1080 screen moves to 560, 240.
        window->move(area.width() / 2 - window->width() / 2,
                     area.height() / 2 - window->height() / 2);
    }
}

QWidget *FindWindow(const QString &name)
{
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (QWidget *window : windows)
        if (window->objectName() == name && window->isVisible())
            return window;
    for (QWidget *window : windows)
        if (window->objectName() == name)
            return window;
    return nullptr;
}

void QuitWhenNoWindowIsLeft()
{
    QApplication::setQuitOnLastWindowClosed(false);
    g_quitWhenNoWindow = true;
}

void KeepProgramAliveFor(std::function<void()> step)
{
    ++g_pendingSteps;
    QTimer::singleShot(0, qApp, [step = std::move(step)] {
        step();
        // The count goes down only after the step has run, so the check below sees any window that
        // the step opened.
        --g_pendingSteps;
        QuitIfNoWindowIsLeft();
    });
}
