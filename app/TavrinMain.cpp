#include "app/CommandLine.h"
#include "feed/NetworkOutput.h"
#include "ui/Layouts.h"
#include "ui/Windows.h"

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
    CommandLine options;
    {
        // --help, --version and a bad option are answered without a display.
        QCoreApplication core(argc, argv);
        SetProgramNames();
        options = ParseCommandLine(QCoreApplication::arguments());
    }

    QApplication app(argc, argv);
    SetProgramNames();
    QApplication::setWindowIcon(ProgramIcon());
    NetworkOutput network;
    network.apply(options.appliedTo(LoadNetworkOutputSettings()));
    SetProgramNetworkOutput(&network);
    QuitWhenNoWindowIsLeft();
    ShowSetupWindow();
    return QApplication::exec();
}
