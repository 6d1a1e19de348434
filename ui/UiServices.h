#pragma once

#include <QMessageBox>
#include <QString>

#include <functional>
#include <optional>

class QWidget;

// The platform services the windows call that tests must replace: the log file
// dialog and the modal message box. The defaults are the toolkit's own.
struct UiServices
{
    // Shows the log file dialog ("*.log", default extension "log", filters "Log Files"
    // and "All Files", no read-only box, the file need not exist). nullopt on cancel.
    std::function<std::optional<QString>(QWidget *parent, const QString &title)> chooseLogFile;

    // A modal message box with one OK button; returns when the user has closed it.
    // An empty title leaves the program's name as the title.
    std::function<void(QWidget *parent, const QString &title, const QString &text,
                       QMessageBox::Icon icon)>
        showMessage;
};

UiServices &Ui();
UiServices DefaultUiServices();
