#pragma once

#include "feed/NetworkOutputSettings.h"
#include "ui/ProgramNetworkOutput.h"

#include <QDialog>

class QCheckBox;
class QLineEdit;

// "&Network Output...": the TCP server and its port, UDP with its host and port, GGA
// sentences, and standard NMEA on the serial line. It shows the settings in effect and
// names those this run's command line set. OK checks and saves; invalid input is named
// in a message box and nothing is saved. Only what the user changed is saved, so a
// setting from the command line stays out of "tavrin.ini" unless changed here; a file
// that cannot be written is named with the reason, and the settings hold for this run.
class DlgNetworkOutput : public QDialog
{
    Q_OBJECT

public:
    explicit DlgNetworkOutput(const NetworkOutputSettings &settings,
                              const CommandLineNetworkSettings &fromCommandLine = {},
                              QWidget *parent = nullptr);

    // What the dialog shows now; nullopt, with the reason, when a port is not a number.
    std::optional<NetworkOutputSettings> settings(QString *problem = nullptr) const;
    // The settings OK chose, all of them, to be used from now on.
    const NetworkOutputSettings &chosen() const { return m_chosen; }
    // What is still as the command line set it once OK has saved the user's changes.
    const CommandLineNetworkSettings &fromCommandLine() const { return m_fromCommandLine; }

    void accept() override;

private:
    QCheckBox *m_tcp = nullptr;
    QLineEdit *m_tcpPort = nullptr;
    QCheckBox *m_udp = nullptr;
    QLineEdit *m_udpHost = nullptr;
    QLineEdit *m_udpPort = nullptr;
    QCheckBox *m_gga = nullptr;
    QCheckBox *m_serialStandard = nullptr;
    NetworkOutputSettings m_shown; // as the dialog opened, to tell what the user changed
    NetworkOutputSettings m_chosen;
    CommandLineNetworkSettings m_fromCommandLine;
};
