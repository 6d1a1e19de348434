#include "ui/FrmAbout.h"

#include "ui/SysInfo.h"
#include "ui/UiServices.h"

#include <QPushButton>

#include <memory>

namespace {

SystemServices *g_services = nullptr;

} // namespace

FrmAbout::FrmAbout(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("frmAbout"));
    setAttribute(Qt::WA_DeleteOnClose);
    // A fixed dialog frame with a close button only. With the client window as parent
    // it stays out of the task bar; not being modal, it blocks nothing.
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint |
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
    if (::StartSysInfo(systemServices()) == SysInfoOutcome::Unavailable)
        Ui().showMessage(this, QString(), QString::fromLatin1(kSysInfoUnavailable),
                         QMessageBox::NoIcon);
}

void FrmAbout::setSystemServices(SystemServices *services)
{
    g_services = services;
}

SystemServices &FrmAbout::systemServices()
{
    if (g_services)
        return *g_services;
    static const std::unique_ptr<SystemServices> platform = CreatePlatformSystemServices();
    return *platform;
}
