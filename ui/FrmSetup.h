#pragma once

#include "ui/Layouts.h"

#include <QMainWindow>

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

    const SetupControls &controls() const { return m_controls; }

private:
    void Connect();
    void Exit();
    void CreateLog();
    void PlayLog();
    void setStatus(const QString &text, const QColor &colour);

    SetupControls m_controls;
};
