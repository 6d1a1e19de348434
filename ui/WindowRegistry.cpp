/*
 * Keeps at most one setup, client and about window, each held by a guarded pointer that becomes
 * null once the window is destroyed, and finds top-level windows by object name. Each show
 * function goes through ShowOne, which reuses a visible instance or builds a new one, passes it to
 * WatchForLastWindow and then runs that window's own opening steps.
 */
#include "ui/WindowRegistry.h"

#include "ui/FrmAbout.h"
#include "ui/FrmClient.h"
#include "ui/FrmSetup.h"
#include "ui/ProgramLifetime.h"

#include <QApplication>
#include <QPointer>

namespace {

QPointer<FrmSetup> g_setup;
QPointer<FrmClient> g_client;
QPointer<FrmAbout> g_about;

void BringToFront(QWidget *window)
{
    if (window->isMinimized())
        window->showNormal();
    window->raise();
    window->activateWindow();
}

// The open window of its kind brought to the front, or a new one opened by `open`.
template<typename Window, typename Open> Window *ShowOne(QPointer<Window> &window, Open open)
{
    // A window that still exists but is hidden is not reused; a new one is built and takes its
    // place in the pointer.
    if (window && window->isVisible()) {
        BringToFront(window);
        return window;
    }
    window = new Window;
    WatchForLastWindow(window);
    open(*window);
    return window;
}

} // namespace

FrmSetup *ShowSetupWindow()
{
    return ShowOne(g_setup, [](FrmSetup &setup) {
        setup.LoadSettings();
        setup.show();
    });
}

FrmClient *ShowClientWindow()
{
    return ShowOne(g_client, [](FrmClient &client) { client.load(); });
}

FrmAbout *ShowAboutWindow()
{
    return ShowOne(g_about, [](FrmAbout &about) { about.show(); });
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
