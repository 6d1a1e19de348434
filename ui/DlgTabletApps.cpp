/*
 * Edits the tablet output settings: XGPS with its host, port and name, and GDL 90 with its host,
 * port, call sign and a network-search option. The constructor fills the fields from the settings
 * given, and settings() reads them back and parses both ports. accept() checks the result with
 * TabletOutputSettingsProblem, stores it as chosen() and saves it. A failed save is reported, but
 * the dialog still closes with the settings taken.
 */
#include "ui/DlgTabletApps.h"

#include "settings/TavrinIni.h"
#include "ui/DialogFields.h"
#include "ui/Layouts.h"
#include "ui/PlatformServices.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

DlgTabletApps::DlgTabletApps(const TabletOutputSettings &settings, QWidget *parent)
    : QDialog(parent)
    , m_chosen(settings)
{
    setObjectName(QStringLiteral("dlgTabletApps"));
    setWindowTitle(QStringLiteral("Tablet Apps"));
    setWindowIcon(ProgramIcon());

    m_xgps = Named(new QCheckBox(QStringLiteral("Send &XGPS (ForeFlight, Garmin Pilot)"), this),
                   "chkXgps");
    m_xgpsHost = Named(new QLineEdit(this), "txtXgpsHost");
    m_xgpsHost->setPlaceholderText(QStringLiteral("tablet's address or broadcast address"));
    m_xgpsPort = Named(new QLineEdit(this), "txtXgpsPort");
    m_xgpsName = Named(new QLineEdit(this), "txtXgpsName");
    // The name and call sign are capped at the lengths the settings type allows, so typing cannot
    // exceed them.
    m_xgpsName->setMaxLength(TabletOutputSettings::kMaxNameLength);
    m_gdl90 = Named(new QCheckBox(QStringLiteral("Send &GDL 90 (ForeFlight, Garmin Pilot, "
                                                 "SkyDemon, FltPlan Go, Avare, Enroute)"),
                                  this),
                    "chkGdl90");
    m_gdl90Host = Named(new QLineEdit(this), "txtGdl90Host");
    m_gdl90Host->setPlaceholderText(QStringLiteral("tablet's address or broadcast address"));
    m_gdl90Port = Named(new QLineEdit(this), "txtGdl90Port");
    m_callSign = Named(new QLineEdit(this), "txtCallSign");
    m_callSign->setMaxLength(TabletOutputSettings::kMaxCallSignLength);
    m_findForeFlight =
        Named(new QCheckBox(QStringLiteral("&Find ForeFlight on the network (instead of the host)"),
                            this),
              "chkFindForeFlight");

    m_xgps->setChecked(settings.xgpsEnabled);
    m_xgpsHost->setText(settings.xgpsHost);
    // Ports are shown as decimal text and are parsed back by PortFrom when read.
    m_xgpsPort->setText(QString::number(settings.xgpsPort));
    m_xgpsName->setText(settings.xgpsName);
    m_gdl90->setChecked(settings.gdl90Enabled);
    m_gdl90Host->setText(settings.gdl90Host);
    m_gdl90Port->setText(QString::number(settings.gdl90Port));
    m_callSign->setText(settings.callSign);
    m_findForeFlight->setChecked(settings.findForeFlight);

    auto *form = new QFormLayout;
    form->addRow(m_xgps);
    form->addRow(QStringLiteral("XGPS &host:"), m_xgpsHost);
    form->addRow(QStringLiteral("XGPS &port:"), m_xgpsPort);
    form->addRow(QStringLiteral("Simulator &name:"), m_xgpsName);
    form->addRow(m_gdl90);
    form->addRow(QStringLiteral("GDL 90 h&ost:"), m_gdl90Host);
    form->addRow(QStringLiteral("GDL 90 po&rt:"), m_gdl90Port);
    form->addRow(QStringLiteral("&Call sign:"), m_callSign);
    form->addRow(m_findForeFlight);
    // The note only informs the user; the port fields are filled from the settings, not from these
    // numbers.
    auto *note = new QLabel(QStringLiteral("Apps listen on port 49002 for XGPS and on port 4000 "
                                           "for GDL 90. The broadcast address "
                                           "255.255.255.255 reaches every tablet on the local "
                                           "network."),
                            this);
    note->setWordWrap(true);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(note);
    layout->addWidget(buttons);
}

std::optional<TabletOutputSettings> DlgTabletApps::settings(QString *problem) const
{
    const auto xgpsPort = PortFrom(m_xgpsPort);
    const auto gdl90Port = PortFrom(m_gdl90Port);
    // Both ports are parsed before an error is reported. The message quotes the XGPS text when
    // that port fails, and the GDL 90 text otherwise, so with "abc" and "x" it quotes "abc".
    if (!xgpsPort || !gdl90Port) {
        if (problem)
            *problem = QStringLiteral("\"%1\" is not a port. Enter a whole number from 1 to 65535.")
                           .arg((xgpsPort ? m_gdl90Port : m_xgpsPort)->text());
        return std::nullopt;
    }
    TabletOutputSettings s;
    s.xgpsEnabled = m_xgps->isChecked();
    // The hosts and the call sign lose surrounding spaces, while the simulator name is kept
    // exactly as typed.
    s.xgpsHost = m_xgpsHost->text().trimmed();
    s.xgpsPort = *xgpsPort;
    s.xgpsName = m_xgpsName->text();
    s.gdl90Enabled = m_gdl90->isChecked();
    s.gdl90Host = m_gdl90Host->text().trimmed();
    s.gdl90Port = *gdl90Port;
    s.callSign = m_callSign->text().trimmed();
    s.findForeFlight = m_findForeFlight->isChecked();
    return s;
}

void DlgTabletApps::accept()
{
    QString problem;
    const std::optional<TabletOutputSettings> chosen = settings(&problem);
    // A problem from either the port parse or the later check keeps the dialog open and leaves
    // m_chosen unchanged.
    if (!chosen || !(problem = TabletOutputSettingsProblem(*chosen)).isEmpty()) {
        Platform().showMessage(this, windowTitle(), problem, QMessageBox::Warning);
        return;
    }
    // m_chosen is set before saving, so the settings are used even when the file cannot be
    // written.
    m_chosen = *chosen;
    QString error;
    if (!SaveTabletOutputSettings(m_chosen, &error)) {
        Platform().showMessage(this, windowTitle(),
                               error + QStringLiteral(" The settings are used until Tavrin ends."),
                               QMessageBox::Warning);
    }
    QDialog::accept();
}
