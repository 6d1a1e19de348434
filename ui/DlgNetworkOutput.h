#pragma once

#include "feed/NetworkOutputSettings.h"

#include <QDialog>

class QCheckBox;
class QLineEdit;

// "&Network Output...": the TCP server and its port, UDP with its host and port, GGA
// sentences, and standard NMEA on the serial line. OK checks and saves; invalid input is
// named in a message box and nothing is saved. A file that cannot be written is named with
// the reason, and the settings hold for this run.
class DlgNetworkOutput : public QDialog
{
    Q_OBJECT

public:
    explicit DlgNetworkOutput(const NetworkOutputSettings &settings, QWidget *parent = nullptr);

    // What the dialog shows now; nullopt, with the reason, when a port is not a number.
    std::optional<NetworkOutputSettings> settings(QString *problem = nullptr) const;
    // The settings OK chose, to be used from now on.
    const NetworkOutputSettings &saved() const { return m_saved; }

    void accept() override;

private:
    QCheckBox *m_tcp = nullptr;
    QLineEdit *m_tcpPort = nullptr;
    QCheckBox *m_udp = nullptr;
    QLineEdit *m_udpHost = nullptr;
    QLineEdit *m_udpPort = nullptr;
    QCheckBox *m_gga = nullptr;
    QCheckBox *m_serialStandard = nullptr;
    NetworkOutputSettings m_saved;
};
