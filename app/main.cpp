/*
 * Opens the setup window, with its name, version and icon, and quits once no window is left; it
 * reads no options.
 */
#include "ui/Layouts.h"
#include "ui/Windows.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tavrin"));
    QApplication::setApplicationVersion(QStringLiteral(TAVRIN_VERSION));
    QApplication::setWindowIcon(ProgramIcon());
    QuitWhenNoWindowIsLeft();
    ShowSetupWindow();
    return QApplication::exec();
}
