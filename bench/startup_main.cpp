// The program's start-up exactly as app/TavrinMain.cpp does it, with one addition: once the
// setup window has been painted for the first time, it writes the times it reached on
// the way (CLOCK_MONOTONIC, ns) and its resident memory to standard output, and leaves.

#include "bench/BenchSupport.h"

#include "ui/ProgramLifetime.h"
#include "ui/WindowRegistry.h"

#include <QApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>

#include <cstdio>

#include <unistd.h>

namespace {

std::int64_t g_entered = 0;
std::int64_t g_appBuilt = 0;
std::int64_t g_shown = 0;

class FirstPaintOfSetup : public QObject
{
public:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (m_seen || event->type() != QEvent::Paint)
            return false;
        const auto *widget = qobject_cast<QWidget *>(watched);
        if (!widget || widget->window()->objectName() != QLatin1String("frmSetup"))
            return false;
        m_seen = true;
        // The whole window is painted and handed to the screen before the event loop
        // comes round again.
        QTimer::singleShot(0, [] {
            const std::int64_t painted = MonotonicNs();
            std::printf("entered %lld app %lld shown %lld painted %lld rss_kb %ld\n",
                        static_cast<long long>(g_entered), static_cast<long long>(g_appBuilt),
                        static_cast<long long>(g_shown), static_cast<long long>(painted),
                        ResidentKb());
            std::fflush(stdout);
            ::_exit(0);
        });
        return false;
    }

private:
    bool m_seen = false;
};

} // namespace

int main(int argc, char *argv[])
{
    g_entered = MonotonicNs();
    QApplication app(argc, argv);
    g_appBuilt = MonotonicNs();
    QApplication::setApplicationName(QStringLiteral("Tavrin"));
    QApplication::setApplicationVersion(QStringLiteral(TAVRIN_VERSION));
    FirstPaintOfSetup watcher;
    app.installEventFilter(&watcher);
    QuitWhenNoWindowIsLeft();
    ShowSetupWindow();
    g_shown = MonotonicNs();
    return QApplication::exec();
}
