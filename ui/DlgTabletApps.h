#pragma once

#include "feed/TabletOutputSettings.h"

#include <QDialog>

#include <optional>

class QCheckBox;
class QLineEdit;

// "&Tablet Apps...": XGPS with its host, port and simulator name; GDL 90 with its host,
// port, call sign and finding ForeFlight on the network. It opens on the settings in
// effect. OK checks them: input that cannot be used is named in a message box and nothing
// is saved or used. Good settings are saved to "tavrin.ini"; a file that cannot be written
// is named with its reason, and the settings are used for this run all the same.
class DlgTabletApps : public QDialog
{
    Q_OBJECT

public:
    explicit DlgTabletApps(const TabletOutputSettings &settings, QWidget *parent = nullptr);

    // What the dialog shows now; nullopt, with the reason, when a port is not a number.
    std::optional<TabletOutputSettings> settings(QString *problem = nullptr) const;
    // The settings OK took.
    const TabletOutputSettings &chosen() const { return m_chosen; }

    void accept() override;

private:
    QCheckBox *m_xgps = nullptr;
    QLineEdit *m_xgpsHost = nullptr;
    QLineEdit *m_xgpsPort = nullptr;
    QLineEdit *m_xgpsName = nullptr;
    QCheckBox *m_gdl90 = nullptr;
    QLineEdit *m_gdl90Host = nullptr;
    QLineEdit *m_gdl90Port = nullptr;
    QLineEdit *m_callSign = nullptr;
    QCheckBox *m_findForeFlight = nullptr;
    TabletOutputSettings m_chosen;
};
