/*
 * Ends the program once no visible top-level widget is left and no step queued through
 * KeepProgramAliveFor is still waiting; the two globals hold whether this mode is on and how many
 * steps are pending.
 */
#include "ui/ProgramLifetime.h"

#include <QApplication>
#include <QTimer>
#include <QWidget>

namespace {

bool g_quitWhenNoWindow = false;
int g_pendingSteps = 0;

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

} // namespace

void QuitWhenNoWindowIsLeft()
{
    QApplication::setQuitOnLastWindowClosed(false);
    g_quitWhenNoWindow = true;
}

void WatchForLastWindow(QWidget *window)
{
    // The check is queued on the event loop, so it runs after the destruction in progress is done.
    QObject::connect(window, &QObject::destroyed, qApp,
                     [] { QTimer::singleShot(0, qApp, QuitIfNoWindowIsLeft); });
}

void KeepProgramAliveFor(std::function<void()> step)
{
    ++g_pendingSteps;
    QTimer::singleShot(0, qApp, [step = std::move(step)] {
        step();
        --g_pendingSteps;
        QuitIfNoWindowIsLeft();
    });
}
