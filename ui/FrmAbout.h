#pragma once

#include "ui/Layouts.h"

#include <QDialog>

// The about window: name, version, notices, "OK" and "&System Info...". It blocks no
// other window and is destroyed when it closes.
class FrmAbout : public QDialog
{
    Q_OBJECT

public:
    explicit FrmAbout(QWidget *parent = nullptr);

    const AboutControls &controls() const { return m_controls; }

    // Starts the system-information tool, or tells the user that it is unavailable.
    void StartSysInfo();

private:
    AboutControls m_controls;
};
