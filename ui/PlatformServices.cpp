/*
 * The real dialogs and message box behind PlatformServices' default members, and the one shared
 * instance that Platform() hands out; windows and tests replace its members to change what every
 * later caller gets.
 */
#include "ui/PlatformServices.h"

#include "logs/LogExport.h"

#include <QFileDialog>

std::optional<QString> PlatformServices::ChooseLogFileWithDialog(QWidget *parent,
                                                                 const QString &title)
{
    QFileDialog dialog(parent, title);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::AnyFile); // the file need not exist
    dialog.setOption(QFileDialog::ReadOnly, false);
    dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
    dialog.setNameFilters({QStringLiteral("Log Files (*.log)"), QStringLiteral("All Files (*.*)")});
    dialog.setDefaultSuffix(QStringLiteral("log"));
    dialog.selectFile(QStringLiteral("*.log"));
    // A cancelled dialog and an accepted one with no file both give nullopt.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().constFirst();
}

std::optional<QString> PlatformServices::ChooseExportFileWithDialog(QWidget *parent,
                                                                    const QString &title)
{
    QFileDialog dialog(parent, title);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setNameFilters(ExportFileFilters().split(QStringLiteral(";;")));
    // The extension of the chosen filter goes on a name typed without one.
    auto suffixOf = [](const QString &filter) {
        // For a filter written like "Name (*.gpx)", the text after "*." is "gpx)", and dropping
        // its last character leaves "gpx".
        return filter.section(QStringLiteral("*."), 1).chopped(1);
    };
    dialog.setDefaultSuffix(suffixOf(dialog.nameFilters().constFirst()));
    // The dialog is the context object, so this connection ends with it; each filter the user
    // picks then sets its own extension.
    QObject::connect(
        &dialog, &QFileDialog::filterSelected, &dialog,
        [&dialog, suffixOf](const QString &filter) { dialog.setDefaultSuffix(suffixOf(filter)); });
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().constFirst();
}

void PlatformServices::ShowMessageBox(QWidget *parent, const QString &title, const QString &text,
                                      QMessageBox::Icon icon)
{
    // An empty title falls back to the program's name.
    QMessageBox box(icon, title.isEmpty() ? QStringLiteral("Tavrin") : title, text, QMessageBox::Ok,
                    parent);
    box.exec();
}

PlatformServices &Platform()
{
    // Built on the first call and kept for the whole run, so an assignment to it is seen by every
    // caller.
    static PlatformServices services;
    return services;
}
