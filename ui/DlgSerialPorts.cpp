/*
 * Lets the user pick the device for each serial port from a combo box that lists the system's
 * ports below a first "usual" entry. The constructor fills the boxes from the devices given,
 * devices() turns each box's text back into a path, and accept() checks those paths, saves them
 * and, when the save fails, keeps them for this run only before closing.
 */
#include "ui/DlgSerialPorts.h"

#include "feed/SerialChannel.h"
#include "ui/Layouts.h"
#include "ui/PlatformServices.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSerialPortInfo>
#include <QVBoxLayout>

DlgSerialPorts::DlgSerialPorts(const SerialPortDevices &devices, QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("dlgSerialPorts"));
    setWindowTitle(QStringLiteral("Serial Ports"));
    setWindowIcon(ProgramIcon());

    const QList<QSerialPortInfo> available = QSerialPortInfo::availablePorts();
    auto *form = new QFormLayout;
    // One box for each entry of m_ports; ports are numbered from 1 in names and labels but stored
    // from index 0.
    for (int port = 1; port <= int(m_ports.size()); ++port) {
        auto *box = new QComboBox(this);
        box->setObjectName(QStringLiteral("cboPort%1").arg(port));
        box->setEditable(true);
        // Typed text stays in the edit field and is never added as an item, so the list holds only
        // the usual entry and the system's devices.
        box->setInsertPolicy(QComboBox::NoInsert);
        // The first item's data is an empty path, which stands for the usual device.
        box->addItem(QStringLiteral("(usual: %1)").arg(DefaultSerialDevice(port)), QString());
        for (const QSerialPortInfo &info : available) {
            const QString label =
                info.description().isEmpty()
                    ? info.systemLocation()
                    : info.systemLocation() + QStringLiteral(" - ") + info.description();
            box->addItem(label, info.systemLocation());
        }
        const QString chosen = devices.device[port - 1];
        // An empty choice selects the usual entry, while a path the system does not list gives -1
        // and is shown as typed text instead.
        const int index = chosen.isEmpty() ? 0 : box->findData(chosen);
        if (index >= 0)
            box->setCurrentIndex(index);
        else
            box->setEditText(chosen);
        m_ports[port - 1] = box;
        form->addRow(QStringLiteral("Port &%1:").arg(port), box);
    }
    auto *note =
        new QLabel(QStringLiteral("Pick a device the system lists, or type its path."), this);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(note);
    layout->addWidget(buttons);
}

SerialPortDevices DlgSerialPorts::devices() const
{
    SerialPortDevices devices;
    for (int i = 0; i < int(m_ports.size()); ++i) {
        const QComboBox *box = m_ports[i];
        // A listed device gives its path; typed text is the path itself.
        const int index = box->findText(box->currentText());
        devices.device[i] =
            index >= 0 ? box->itemData(index).toString() : box->currentText().trimmed();
    }
    return devices;
}

void DlgSerialPorts::accept()
{
    QString problem;
    const SerialPortDevices chosen = devices();
    // Every path is checked before anything is saved. One control character anywhere stops OK with
    // a warning, and the dialog stays open.
    for (const QString &device : chosen.device) {
        for (const QChar c : device) {
            if (c.category() == QChar::Other_Control) {
                Platform().showMessage(this, windowTitle(),
                                       QStringLiteral("A device path holds no control characters."),
                                       QMessageBox::Warning);
                return;
            }
        }
    }
    // A file that cannot be written keeps no one from using the ports: they are told why,
    // and the choice holds for this run.
    if (SaveSerialPortDevices(chosen, &problem)) {
        KeepSerialPortDevicesForThisRun(std::nullopt);
    } else {
        KeepSerialPortDevicesForThisRun(chosen);
        Platform().showMessage(this, windowTitle(),
                               problem + QStringLiteral(" The ports are used as chosen until "
                                                        "Tavrin ends."),
                               QMessageBox::Warning);
    }
    QDialog::accept();
}
