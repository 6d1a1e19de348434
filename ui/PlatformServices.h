#pragma once

#include "feed/BrokerLink.h"
#include "feed/SerialChannel.h"
#include "logs/LogPlayback.h"
#include "settings/TavrinIni.h"
#include "ui/SystemServices.h"

#include <QDialog>
#include <QMessageBox>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QWidget;

// Everything the windows take from the platform that tests must replace, in one place.
// The defaults are the real ones, so `Platform() = {};` puts them all back.
struct PlatformServices
{
    // Which device each serial port number opens.
    SerialDeviceNaming serialDevice = ConfiguredSerialDevice;

    // The pace of a log playback and the clock its waits are measured on.
    PlaybackPace playbackPace;

    // The pauses before each new try of a broker not reached or lost; the last repeats.
    QList<std::chrono::milliseconds> brokerRetryPauses = BrokerLink::DefaultReconnectPauses();

    // Shows the log file dialog ("*.log", default extension "log", filters "Log Files"
    // and "All Files", no read-only box, the file need not exist). nullopt on cancel.
    std::function<std::optional<QString>(QWidget *parent, const QString &title)> chooseLogFile =
        ChooseLogFileWithDialog;

    // Shows a save dialog for an exported log, one filter per format; the chosen name
    // ends in the extension of its format. nullopt on cancel.
    std::function<std::optional<QString>(QWidget *parent, const QString &title)> chooseExportFile =
        ChooseExportFileWithDialog;

    // A modal message box with one OK button; returns when the user has closed it.
    // An empty title leaves the program's name as the title.
    std::function<void(QWidget *parent, const QString &title, const QString &text,
                       QMessageBox::Icon icon)>
        showMessage = ShowMessageBox;

    // Runs a modal dialog; its result code.
    std::function<int(QDialog &dialog)> runDialog = [](QDialog &dialog) { return dialog.exec(); };

    // The registry and starting a program, behind "&System Info...".
    std::shared_ptr<SystemServices> system = CreatePlatformSystemServices();

    static std::optional<QString> ChooseLogFileWithDialog(QWidget *parent, const QString &title);
    static std::optional<QString> ChooseExportFileWithDialog(QWidget *parent, const QString &title);
    static void ShowMessageBox(QWidget *parent, const QString &title, const QString &text,
                               QMessageBox::Icon icon);
};

PlatformServices &Platform();
