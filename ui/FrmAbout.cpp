#include "ui/FrmAbout.h"

#include <QPushButton>

FrmAbout::FrmAbout(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("frmAbout"));
    setAttribute(Qt::WA_DeleteOnClose);
    m_controls = BuildAboutLayout(this);
    connect(m_controls.cmdOK, &QPushButton::clicked, this, &QDialog::close);
}
