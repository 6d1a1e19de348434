#include "ui/FrmClient.h"

#include "feed/BrokerLink.h"
#include "feed/NetworkOutput.h"
#include "feed/TabletOutput.h"
#include "logs/LogRecording.h"
#include "logs/RecordFiles.h"
#include "state/Module1.h"
#include "ui/CentreOnScreen.h"
#include "ui/FrmSetup.h"
#include "ui/PlatformServices.h"
#include "ui/ProgramLifetime.h"
#include "ui/ProgramNetworkOutput.h"
#include "ui/ProgramReconnect.h"
#include "ui/ProgramTabletOutput.h"
#include "ui/WindowRegistry.h"

#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <algorithm>

namespace {

// The failed-connection path, once the client window is gone: tell the user, then
// bring the setup window back, freshly loaded, with the settings just used: they are
// what is in "setup.cfg", unless that could not be written.
void ReportFailedConnection()
{
    Platform().showMessage(nullptr, QStringLiteral("Connection Error"),
                           QStringLiteral("Unable to connect to host"), QMessageBox::NoIcon);
    const qint16 serialPort = Module1::CommPortNumber; // loading the window resets it
    ShowSetupWindow()->ShowSettings(Module1::BrokerHost, Module1::BrokerPort, serialPort);
}

} // namespace

FrmClient::FrmClient(QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint |
                          Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
    , m_link(new BrokerLink(this))
{
    setObjectName(QStringLiteral("frmClient"));
    setAttribute(Qt::WA_DeleteOnClose);
    m_controls = BuildClientLayout(this);
    m_warningRect = m_controls.lblWarning->geometry();

    connect(m_controls.Command1, &QPushButton::clicked, this, &FrmClient::exitClicked);
    connect(m_controls.Command2, &QPushButton::clicked, this, [] { ShowAboutWindow(); });
    connect(m_link, &BrokerLink::statusTextChanged, m_controls.Text1, &QLineEdit::setText);
    connect(m_link, &BrokerLink::connected, this, &FrmClient::handleConnected);
    connect(m_link, &BrokerLink::connectionFailed, this, &FrmClient::handleConnectionFailed);
    connect(m_link, &BrokerLink::connectionError, this, &FrmClient::handleConnectionError);
    connect(m_link, &BrokerLink::serialFaultChanged, this, [this](const QString &text) {
        m_serialFault = text;
        showWarnings();
    });
    connect(m_link, &BrokerLink::logFaultChanged, this, [this](const QString &text) {
        m_logFault = text;
        showWarnings();
    });
    // Waiting for the broker is no work of the program's: the pointer is the user's.
    connect(m_link, &BrokerLink::brokerWaitChanged, this, [this](const QString &text) {
        if (!text.isEmpty())
            setBusy(false);
        m_brokerWait = text;
        showWarnings();
    });
}

FrmClient::~FrmClient()
{
    setBusy(false);
}

void FrmClient::load()
{
    m_link->setSerialPort(Module1::CommPortNumber, Platform().serialDevice);
    m_link->setRecorder(RecordPosition);
    m_link->setReconnect(ReconnectToBroker());
    m_link->setReconnectPauses(Platform().brokerRetryPauses);
    if (NetworkOutput *network = ProgramNetworkOutput()) {
        m_link->setNetworkOutput(network);
        connect(network, &NetworkOutput::clientCountChanged, this, &FrmClient::showNetwork);
        connect(network, &NetworkOutput::statusChanged, this, &FrmClient::showNetwork);
        connect(network, &NetworkOutput::faultChanged, this, [this](const QString &text) {
            m_networkFault = text;
            showWarnings();
        });
        m_networkFault = network->fault();
        showWarnings();
        showNetwork();
    }
    if (TabletOutput *tablets = ProgramTabletOutput()) {
        m_link->addOutput(tablets);
        connect(tablets, &TabletOutput::destinationsChanged, this, &FrmClient::showNetwork);
        connect(tablets, &TabletOutput::faultChanged, this, [this](const QString &text) {
            m_tabletFault = text;
            showWarnings();
        });
        m_tabletFault = tablets->fault();
        showWarnings();
        showNetwork();
    }
    m_link->startPolling();
    CentreOnScreen(this);
    show();
    setBusy(true);
    m_controls.Text1->setText(QStringLiteral("Attempting connection to host"));
    QCoreApplication::processEvents();
    m_link->connectToBroker(Module1::BrokerHost, Module1::BrokerPort);

    // The setup window's status line announces an armed recording; anything else it
    // may say (a playback that failed, say) is not for this window.
    const auto *status = FindControl<QLabel>(QStringLiteral("frmSetup"), QStringLiteral("Label7"));
    if (status && !status->text().isEmpty() && !Module1::LogFileName.isEmpty()) {
        m_controls.Label1->setText(status->text());
        m_controls.Label1->setVisible(true);
    }
}

void FrmClient::closeEvent(QCloseEvent *event)
{
    m_link->closeConnection();
    QCoreApplication::processEvents();
    setBusy(false);
    event->accept();
}

void FrmClient::exitClicked()
{
    m_link->closeSerial();
    CloseAllFiles();
    close();
}

void FrmClient::handleConnected()
{
    setBusy(false);
}

void FrmClient::handleConnectionFailed()
{
    setBusy(false);
    CloseAllFiles();
    close();
    // The message and the setup window come once this window has gone.
    KeepProgramAliveFor([] { ReportFailedConnection(); });
}

void FrmClient::handleConnectionError(int errorNumber)
{
    m_controls.Text1->setText(
        QStringLiteral("WinSock Error #%1 occured, CONNECTION LOST").arg(errorNumber));
}

void FrmClient::showWarnings()
{
    QStringList lines;
    for (const QString &fault : {m_brokerWait, m_serialFault, m_logFault})
        if (!fault.isEmpty())
            lines << fault;
    // The network output names its lasting faults one after another.
    lines << m_networkFault.split(QStringLiteral("; "), Qt::SkipEmptyParts);
    if (!m_tabletFault.isEmpty())
        lines << m_tabletFault;
    QLabel *strip = m_controls.lblWarning;
    strip->setText(lines.join(QLatin1Char('\n')));
    strip->setVisible(!lines.isEmpty());
    if (lines.isEmpty())
        return;
    // The strip keeps its tabled bottom edge above the status text and grows upwards over
    // the picture, one fault a line (or more when a fault is long), so every fault can be
    // read whole; it stays below the place of the recording banner.
    const int top = m_controls.Label1->geometry().bottom() + 1;
    const int height = std::clamp(strip->heightForWidth(strip->width()), m_warningRect.height(),
                                  m_warningRect.bottom() + 1 - top);
    strip->setGeometry(m_warningRect.left(), m_warningRect.bottom() + 1 - height,
                       m_warningRect.width(), height);
    strip->raise();
}

void FrmClient::showNetwork()
{
    const NetworkOutput *network = ProgramNetworkOutput();
    const TabletOutput *tablets = ProgramTabletOutput();
    const QString tabletLine = tablets ? tablets->destinations() : QString();
    if ((!network || !network->isOn()) && tabletLine.isEmpty()) {
        m_controls.lblNetwork->hide();
        return;
    }
    // One line: what does not fit is cut with an ellipsis, and the whole is a hover away.
    QStringList parts;
    if (network && network->isOn())
        parts << network->status();
    if (!tabletLine.isEmpty())
        parts << tabletLine;
    QLabel *line = m_controls.lblNetwork;
    const QString text = parts.join(QStringLiteral("; "));
    const int room = line->contentsRect().width() - 2 * line->indent();
    line->setText(line->fontMetrics().elidedText(text, Qt::ElideRight, room));
    line->setToolTip(text);
    line->show();
    line->raise();
}

void FrmClient::setBusy(bool busy)
{
    if (busy == m_busy)
        return;
    m_busy = busy;
    if (busy)
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    else
        QGuiApplication::restoreOverrideCursor();
}
