/*
 * Starts tavrin. The command line is read under a short-lived core application; then the run goes
 * headless, stops for want of a display, or builds the window program. In the window path, the
 * network and tablet outputs live on main's stack. They are set up from the ini file plus the
 * options and registered for the windows before the setup window appears.
 */
#include "app/HeadlessFeed.h"
#include "app/TavrinCommandLine.h"
#include "feed/NetworkOutput.h"
#include "feed/TabletOutput.h"
#include "ui/FrmSetup.h"
#include "ui/Layouts.h"
#include "ui/ProgramLifetime.h"
#include "ui/ProgramNetworkOutput.h"
#include "ui/ProgramReconnect.h"
#include "ui/ProgramTabletOutput.h"
#include "ui/WindowRegistry.h"

#include <QApplication>

#include <cstdio>

namespace {

void SetProgramNames()
{
    QCoreApplication::setApplicationName(QStringLiteral("Tavrin"));
    QCoreApplication::setApplicationVersion(QStringLiteral(TAVRIN_VERSION));
}

// Whether a window can be shown at all. Without this, Qt ends the program with a
// message about platform plugins that tells a user nothing.
bool HasDisplay()
{
#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
    // Any one of these set counts as a display. QT_QPA_PLATFORM is included so that a platform
    // chosen explicitly, such as offscreen, is let through.
    for (const char *name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"})
        if (!qEnvironmentVariableIsEmpty(name))
            return true;
    return false;
#else
    // On other platforms a display is assumed.
    return true;
#endif
}

} // namespace

int main(int argc, char *argv[])
{
    // Declared outside the block so the options outlive the temporary QCoreApplication, which must
    // be gone before the next application object is built.
    std::optional<TavrinOptions> options;
    {
        // --help, --version and a bad option are answered without a display.
        QCoreApplication core(argc, argv);
        SetProgramNames();
        const CommandLineReading<TavrinOptions> reading =
            ReadTavrinCommandLine(QCoreApplication::arguments());
        if (!reading.settings)
            return GiveAnswer(reading.answer);
        options = reading.settings;
    }

    // Headless runs need no display, so this comes before the display check.
    if (options->headless) {
        QCoreApplication app(argc, argv);
        SetProgramNames();
        return RunHeadless(*options);
    }
    if (!HasDisplay()) {
        std::fputs("tavrin: no display to show the window on (neither DISPLAY nor "
                   "WAYLAND_DISPLAY is set); to run without a window: tavrin --headless\n",
                   stderr);
        return kExitFailed;
    }

    QApplication app(argc, argv);
    SetProgramNames();
    QApplication::setWindowIcon(ProgramIcon());
    NetworkOutput network;
    network.apply(NetworkOutputForThisRun(*options));
    SetProgramNetworkOutput(&network);
    TabletOutput tablets;
    tablets.apply(TabletOutputForThisRun(*options));
    SetProgramTabletOutput(&tablets);
    if (options->reconnect)
        SetReconnectToBroker(true);
    // Tells the windows which network settings came from the command line, as presence flags
    // rather than values.
    SetCommandLineNetworkSettings({options->tcpPort.has_value(), options->udpHost.has_value(),
                                   options->noGga, options->serialStandard});
    QuitWhenNoWindowIsLeft();
    FrmSetup *setup = ShowSetupWindow();
    // Connect at start uses setup.cfg, except where --broker or --serial-port supplied a value.
    if (options->connect)
        setup->ConnectAtStart(options->brokerHost, options->brokerPort, options->serialPort);
    return QApplication::exec();
}
