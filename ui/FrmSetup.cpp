#include "ui/FrmSetup.h"

#include "app/Module1.h"
#include "logs/LogRecording.h"
#include "logs/RecordFiles.h"
#include "ui/SetupSettings.h"
#include "ui/UiServices.h"
#include "ui/Windows.h"

#include <QAction>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>

FrmSetup::FrmSetup(QWidget *parent)
    : QMainWindow(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                              | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("frmSetup"));
    setAttribute(Qt::WA_DeleteOnClose);
    m_controls = BuildSetupLayout(this);

    const QList<QRadioButton *> options{m_controls.Option1, m_controls.Option2,
                                        m_controls.Option3, m_controls.Option4};
    for (qsizetype i = 0; i < options.size(); ++i) {
        connect(options[i], &QRadioButton::toggled, this, [i](bool checked) {
            if (checked)
                Module1::CommPortNumber = qint16(i + 1);
        });
    }
    connect(m_controls.cmdConnect, &QPushButton::clicked, this, &FrmSetup::Connect);
    connect(m_controls.Command1, &QPushButton::clicked, this, &FrmSetup::Exit);
    connect(m_controls.CreateLog, &QAction::triggered, this, &FrmSetup::CreateLog);
    connect(m_controls.PlayLog, &QAction::triggered, this, &FrmSetup::PlayLog);
}

FrmSetup::~FrmSetup() = default;

void FrmSetup::LoadSettings()
{
    if (QListWidgetItem *first = m_controls.speed->item(0))
        m_controls.speed->setCurrentItem(first);

    // A missing, unreadable or short file leaves the window's built-in contents.
    Module1::CommPortNumber = 1;
    if (const auto settings = ReadSetupSettings()) {
        m_controls.txtHostAddress->setText(settings->host);
        m_controls.txtPort->setText(settings->port);
        const QList<QRadioButton *> options{m_controls.Option1, m_controls.Option2,
                                            m_controls.Option3, m_controls.Option4};
        for (qsizetype i = 0; i < options.size(); ++i) {
            if (settings->serialPort == QString::number(i + 1)) {
                options[i]->setChecked(true);
                Module1::CommPortNumber = qint16(i + 1);
                break;
            }
        }
    }

    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->geometry();
        move(area.width() / 2 - width() / 2, area.height() / 2 - height() / 2);
    }
    Module1::LogFileName.clear();
}

void FrmSetup::Connect()
{
    const QString portText = m_controls.txtPort->text();
    const auto port = PortNumberFromText(portText);
    if (!port || *port < 1) {
        Ui().showMessage(this, QStringLiteral("Port Number"),
                         QStringLiteral("\"%1\" is not a broker port. Enter a whole number "
                                        "from 1 to 32767.")
                             .arg(portText),
                         QMessageBox::Warning);
        m_controls.txtPort->setFocus();
        return;
    }
    Module1::BrokerPort = *port;
    Module1::BrokerHost = m_controls.txtHostAddress->text();

    QString error;
    if (!WriteSetupSettings(Module1::BrokerHost, Module1::BrokerPort, Module1::CommPortNumber,
                            &error)) {
        Ui().showMessage(this, QStringLiteral("Settings Not Saved"),
                         QStringLiteral("The settings could not be saved to \"%1\" (%2). "
                                        "Tavrin connects with them anyway.")
                             .arg(kSettingsFileName, error),
                         QMessageBox::Warning);
    }
    ShowClientWindow();
    close();
}

void FrmSetup::Exit()
{
    CloseAllFiles();
    close();
}

void FrmSetup::CreateLog()
{
    CloseAllFiles();
    Module1::LogFileName.clear();
    m_controls.cmdConnect->setEnabled(true);
    const auto path = Ui().chooseLogFile(this, QStringLiteral("Create a Log File"));
    if (!path || !StartLogRecording(*path))
        return;
    setStatus(QStringLiteral("Saving to Log File ") + FileNamePart(*path), Qt::black);
}

void FrmSetup::PlayLog()
{
}

void FrmSetup::setStatus(const QString &text, const QColor &colour)
{
    QPalette palette = m_controls.Label7->palette();
    palette.setColor(QPalette::WindowText, colour);
    m_controls.Label7->setPalette(palette);
    m_controls.Label7->setText(text);
}
