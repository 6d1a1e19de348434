#include "app/TavrinCommandLine.h"
#include "feed/NetworkOutput.h"
#include "ui/Layouts.h"
#include "ui/ProgramLifetime.h"
#include "ui/ProgramNetworkOutput.h"
#include "ui/WindowRegistry.h"

#include <QApplication>

namespace {

void SetProgramNames()
{
    QCoreApplication::setApplicationName(QStringLiteral("Tavrin"));
    QCoreApplication::setApplicationVersion(QStringLiteral(TAVRIN_VERSION));
}

} // namespace

int main(int argc, char *argv[])
{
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

    QApplication app(argc, argv);
    SetProgramNames();
    QApplication::setWindowIcon(ProgramIcon());
    NetworkOutput network;
    network.apply(NetworkOutputForThisRun(*options));
    SetProgramNetworkOutput(&network);
    SetCommandLineNetworkSettings({options->tcpPort.has_value(), options->udpHost.has_value(),
                                   options->noGga, options->serialStandard});
    QuitWhenNoWindowIsLeft();
    ShowSetupWindow();
    return QApplication::exec();
}
