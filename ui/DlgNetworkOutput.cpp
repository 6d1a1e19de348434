/*
 * A dialog that edits the network output settings and writes back into the settings file only what
 * the user changed there. The constructor fills the boxes, then reads them back through settings()
 * into m_shown, so the baseline is what the boxes themselves yield. settings() parses and checks
 * the boxes, returning nothing and a message on bad input. accept() validates, merges the changes
 * into freshly loaded file settings, saves, clears the command-line flags of the groups the user
 * altered, and keeps the result in m_chosen.
 */
#include "ui/DlgNetworkOutput.h"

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

namespace {

// The names of the settings the command line set, for the dialog's note.
QStringList namesOf(const CommandLineNetworkSettings &fields)
{
    // Listed in the order TCP, UDP, GGA, serial; the list is empty when none was set, and the note
    // is then hidden.
    QStringList names;
    if (fields.tcp)
        names << QStringLiteral("the TCP server");
    if (fields.udp)
        names << QStringLiteral("UDP");
    if (fields.gga)
        names << QStringLiteral("GGA");
    if (fields.serialStandard)
        names << QStringLiteral("the serial line's NMEA");
    return names;
}

// `file` with each setting that differs between `before` and `after` taken from `after`.
NetworkOutputSettings withChanges(NetworkOutputSettings file, const NetworkOutputSettings &before,
                                  const NetworkOutputSettings &after)
{
    // `member` is a pointer to member; the file keeps its own value unless the dialog changed that
    // setting, e.g. file port 2000 stays when before and after are both 10110.
    const auto take = [&](auto member) {
        if (before.*member != after.*member)
            file.*member = after.*member;
    };
    // Each setting the dialog edits has to be listed here, or a change to it never reaches the
    // saved settings.
    take(&NetworkOutputSettings::tcpEnabled);
    take(&NetworkOutputSettings::tcpPort);
    take(&NetworkOutputSettings::udpEnabled);
    take(&NetworkOutputSettings::udpHost);
    take(&NetworkOutputSettings::udpPort);
    take(&NetworkOutputSettings::ggaEnabled);
    take(&NetworkOutputSettings::serialStandard);
    return file;
}

} // namespace

// m_shown and m_chosen both start as the given settings; m_shown is replaced once the boxes exist.
DlgNetworkOutput::DlgNetworkOutput(const NetworkOutputSettings &settings,
                                   const CommandLineNetworkSettings &fromCommandLine,
                                   QWidget *parent)
    : QDialog(parent)
    , m_shown(settings)
    , m_chosen(settings)
    , m_fromCommandLine(fromCommandLine)
{
    setObjectName(QStringLiteral("dlgNetworkOutput"));
    setWindowTitle(QStringLiteral("Network Output"));
    setWindowIcon(ProgramIcon());

    // The object names are the ones tests find the widgets by.
    m_tcp = Named(new QCheckBox(QStringLiteral("Serve NMEA to &TCP clients"), this), "chkTcp");
    m_tcpPort = Named(new QLineEdit(this), "txtTcpPort");
    m_udp = Named(new QCheckBox(QStringLiteral("Send &UDP datagrams"), this), "chkUdp");
    m_udpHost = Named(new QLineEdit(this), "txtUdpHost");
    m_udpHost->setPlaceholderText(QStringLiteral("host, address or broadcast address"));
    m_udpPort = Named(new QLineEdit(this), "txtUdpPort");
    m_gga = Named(new QCheckBox(QStringLiteral("Add &GGA sentences (altitude)"), this), "chkGga");
    m_serialStandard = Named(
        new QCheckBox(QStringLiteral("&Standard NMEA on the serial line (checksums, GGA)"), this),
        "chkSerialStandard");

    m_tcp->setChecked(settings.tcpEnabled);
    m_tcpPort->setText(QString::number(settings.tcpPort));
    m_udp->setChecked(settings.udpEnabled);
    m_udpHost->setText(settings.udpHost);
    m_udpPort->setText(QString::number(settings.udpPort));
    m_gga->setChecked(settings.ggaEnabled);
    m_serialStandard->setChecked(settings.serialStandard);

    auto *form = new QFormLayout;
    form->addRow(m_tcp);
    form->addRow(QStringLiteral("TCP &port:"), m_tcpPort);
    form->addRow(m_udp);
    form->addRow(QStringLiteral("UDP &host:"), m_udpHost);
    form->addRow(QStringLiteral("UDP p&ort:"), m_udpPort);
    form->addRow(m_gga);
    form->addRow(m_serialStandard);
    auto *note = new QLabel(QStringLiteral("The TCP server makes the position visible to every "
                                           "computer on the local network."),
                            this);
    note->setWordWrap(true);
    auto *commandLine = Named(new QLabel(this), "lblCommandLine");
    commandLine->setWordWrap(true);
    commandLine->setText(QStringLiteral("Set for this run by the command line: %1. OK saves to "
                                        "tavrin.ini only what you change here.")
                             .arg(namesOf(fromCommandLine).join(QStringLiteral(", "))));
    commandLine->setVisible(fromCommandLine.any());
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(commandLine);
    layout->addWidget(note);
    layout->addWidget(buttons);
    // What the boxes give back untouched, so that OK can tell what the user changed.
    if (const std::optional<NetworkOutputSettings> shown = this->settings())
        m_shown = *shown;
}

std::optional<NetworkOutputSettings> DlgNetworkOutput::settings(QString *problem) const
{
    NetworkOutputSettings s;
    const auto tcpPort = PortFrom(m_tcpPort);
    const auto udpPort = PortFrom(m_udpPort);
    // When both ports fail, the TCP box's text is the one quoted.
    if (!tcpPort || !udpPort) {
        if (problem)
            *problem = QStringLiteral("\"%1\" is not a port. Enter a whole number from 1 to 65535.")
                           .arg((tcpPort ? m_udpPort : m_tcpPort)->text());
        return std::nullopt;
    }
    // The same rule as the command line's --udp, less the port, which has its own box.
    const QString hostText = m_udpHost->text().trimmed();
    // An empty host is let through as empty; any other text must pass UdpHostFromText, which gives
    // nothing for text it rejects.
    const std::optional<QString> host =
        hostText.isEmpty() ? std::optional(hostText) : UdpHostFromText(hostText);
    if (!host) {
        if (problem)
            *problem = QStringLiteral("\"%1\" is not a UDP host. Enter a host name or an "
                                      "address without a port (the port has its own box); an "
                                      "IPv6 address may go in brackets.")
                           .arg(hostText);
        return std::nullopt;
    }
    s.tcpEnabled = m_tcp->isChecked();
    s.tcpPort = *tcpPort;
    s.udpEnabled = m_udp->isChecked();
    s.udpHost = *host;
    s.udpPort = *udpPort;
    s.ggaEnabled = m_gga->isChecked();
    s.serialStandard = m_serialStandard->isChecked();
    return s;
}

void DlgNetworkOutput::accept()
{
    QString problem;
    const std::optional<NetworkOutputSettings> chosen = settings(&problem);
    // An empty problem from the settings check means the settings are accepted.
    if (chosen)
        problem = NetworkOutputSettingsProblem(*chosen);
    // Returning without QDialog::accept keeps the dialog open for correction.
    if (!chosen || !problem.isEmpty()) {
        Platform().showMessage(this, windowTitle(), problem, QMessageBox::Warning);
        return;
    }
    // Only the user's changes go into the file; a file too damaged to take them is
    // replaced by what the dialog shows.
    NetworkOutputSettings toSave = withChanges(LoadNetworkOutputSettings(), m_shown, *chosen);
    // If the merge with the loaded file fails the check, the dialog's settings are saved whole
    // instead.
    if (!NetworkOutputSettingsProblem(toSave).isEmpty())
        toSave = *chosen;
    // A file that cannot be written keeps no one from using the settings: they are told
    // why, and the settings hold for this run.
    if (!SaveNetworkOutputSettings(toSave, &problem))
        Platform().showMessage(this, windowTitle(),
                               problem + QStringLiteral(" They are used until Tavrin ends."),
                               QMessageBox::Warning);
    // The fold is true if any listed member differs between what was shown and what was chosen.
    const auto changed = [&](auto... members) {
        return ((m_shown.*members != (*chosen).*members) || ...);
    };
    // A group the user changed no longer counts as set by the command line.
    if (changed(&NetworkOutputSettings::tcpEnabled, &NetworkOutputSettings::tcpPort))
        m_fromCommandLine.tcp = false;
    if (changed(&NetworkOutputSettings::udpEnabled, &NetworkOutputSettings::udpHost,
                &NetworkOutputSettings::udpPort))
        m_fromCommandLine.udp = false;
    if (changed(&NetworkOutputSettings::ggaEnabled))
        m_fromCommandLine.gga = false;
    if (changed(&NetworkOutputSettings::serialStandard))
        m_fromCommandLine.serialStandard = false;
    // m_chosen changes only on a successful OK; Cancel leaves the constructor's settings.
    m_chosen = *chosen;
    QDialog::accept();
}
