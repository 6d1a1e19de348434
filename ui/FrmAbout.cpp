#include "ui/FrmAbout.h"

#include "ui/PlatformServices.h"
#include "ui/SysInfo.h"

#include <QPushButton>

FrmAbout::FrmAbout(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("frmAbout"));
    setAttribute(Qt::WA_DeleteOnClose);
    // A fixed frame with a close button only. A tool window stays out of the task bar
    // without a parent, so closing the client window does not take it (and a message box
    // it shows) away; not being modal, it blocks nothing.
    setWindowFlags(Qt::Tool | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint |
                   Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setModal(false);
    setSizeGripEnabled(false);
    m_controls = BuildAboutLayout(this);

    // Enter presses "OK" unless another button has the focus; Esc rejects, which closes
    // and destroys the window just like "OK".
    m_controls.cmdOK->setDefault(true);
    m_controls.cmdSysInfo->setAutoDefault(true);
    connect(m_controls.cmdOK, &QPushButton::clicked, this, &QDialog::close);
    connect(m_controls.cmdSysInfo, &QPushButton::clicked, this, &FrmAbout::StartSysInfo);
}

void FrmAbout::StartSysInfo()
{
    if (::StartSysInfo(*Platform().system) == SysInfoOutcome::Unavailable)
        Platform().showMessage(this, QString(), QString::fromLatin1(kSysInfoUnavailable),
                               QMessageBox::NoIcon);
}
