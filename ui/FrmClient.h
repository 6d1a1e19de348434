#pragma once

#include "ui/Layouts.h"

#include <QWidget>

class BrokerLink;

// The client window: the broker connection, its status text and the live feed.
class FrmClient : public QWidget
{
    Q_OBJECT

public:
    explicit FrmClient(QWidget *parent = nullptr);
    ~FrmClient() override;

    // Polls, shows the window centred, and starts connecting to BrokerHost:BrokerPort.
    void load();

    const ClientControls &controls() const { return m_controls; }
    BrokerLink &link() { return *m_link; }

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void exitClicked();
    void handleConnected();
    void handleConnectionFailed();
    void handleConnectionError(int errorNumber);
    void showWarnings();
    void showNetwork();
    void setBusy(bool busy);

    ClientControls m_controls;
    BrokerLink *m_link = nullptr;
    QString m_brokerWait;
    QRect m_warningRect; // the warning strip's tabled place, its bottom edge kept
    QString m_serialFault;
    QString m_logFault;
    QString m_networkFault;
    QString m_tabletFault;
    bool m_busy = false;
};
