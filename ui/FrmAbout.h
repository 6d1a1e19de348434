#pragma once

#include "ui/Layouts.h"

#include <QDialog>

// The about window: name, version, notices, "OK" and "&System Info...".
class FrmAbout : public QDialog
{
    Q_OBJECT

public:
    explicit FrmAbout(QWidget *parent = nullptr);

    const AboutControls &controls() const { return m_controls; }

private:
    AboutControls m_controls;
};
