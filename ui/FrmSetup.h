#pragma once

#include "logs/LogPlayback.h"
#include "ui/Layouts.h"

#include <QMainWindow>
#include <QPointer>

#include <memory>

class QProgressDialog;
class QThread;

#include <optional>

// The setup window: broker address and port, serial port, playback speed, and the
// commands to connect, record a log, play a log back or leave.
class FrmSetup : public QMainWindow
{
    Q_OBJECT

public:
    explicit FrmSetup(QWidget *parent = nullptr);
    ~FrmSetup() override;

    // Fills the window from "setup.cfg"; runs each time the window is built.
    void LoadSettings();
    // Shows the given settings instead, as the last connection used them.
    void ShowSettings(const QString &host, qint16 port, qint16 serialPort);

    // Presses "Connect to Broker" once the window is up. What is given here is used in
    // place of the window's settings for this run, and "setup.cfg" is then left as it is.
    void ConnectAtStart(const std::optional<QString> &host, std::optional<qint16> port,
                        std::optional<qint16> serialPort);

    const SetupControls &controls() const { return m_controls; }

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void Connect();
    void Exit();
    void CreateLog();
    void PlayLog();
    void ExportLog();
    void exportFinished();
    void cancelExport();
    void ChooseNetworkOutput();
    void ChooseTabletApps();
    void ChooseSerialPorts();
    void ChooseReconnect(bool on);
    // The status line, Label7: its text whole, and the same in its tooltip.
    void setStatus(const QString &text, const QColor &colour);
    void clearStatus();

    // Playback: the player drives the steps, these keep the window in step with it.
    void stopPlayback();
    void showPlaybackDisplay(bool shown);
    void showPlayedSentence(const QString &sentence, const QString &altitude);
    void showDoneNotice();
    void playbackFinished(LogPlayer::Outcome outcome, const QString &reason);
    // Faults of a running playback (a serial port left out, the network's) are shown
    // after the running notice for as long as they last, and each told once in a box.
    void watchPlaybackFaults();
    void stopWatchingFaults();
    bool playbackRunning() const;
    void setSerialFault(const QString &fault);
    void setNetworkFault(const QString &faults);
    void setTabletFault(const QString &faults);
    void setOutputFaults(QStringList &held, const QString &faults);
    void showPlaybackStatus();
    void tellFault(const QString &fault);

    SetupControls m_controls;
    LogPlayer m_player{this}; // owns the window's serial channel, MSComm1
    QString m_playingPath;
    QString m_playingName;
    QString m_serialFault;
    QStringList m_networkFaults;
    QStringList m_tabletFaults;
    QMetaObject::Connection m_networkWatch;
    QMetaObject::Connection m_tabletWatch;
    bool m_saveSettings = true; // Connect writes "setup.cfg"
    // The export running on its own thread, if any, and the dialog showing it.
    struct ExportJob;
    std::shared_ptr<ExportJob> m_export;
    QPointer<QThread> m_exportThread;
    QPointer<QProgressDialog> m_exportProgress;
};
