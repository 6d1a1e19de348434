#pragma once

#include "settings/TavrinIni.h"

#include <QDialog>

#include <array>

class QComboBox;

// "&Serial Ports...": which device each of the ports 1 to 4 opens, picked from the devices
// the system lists or typed as a path. An empty choice keeps the usual device.
class DlgSerialPorts : public QDialog
{
    Q_OBJECT

public:
    explicit DlgSerialPorts(const SerialPortDevices &devices, QWidget *parent = nullptr);

    SerialPortDevices devices() const;
    void accept() override;

private:
    std::array<QComboBox *, 4> m_ports{};
};
