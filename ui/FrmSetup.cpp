#include "ui/FrmSetup.h"

#include "feed/TabletOutput.h"
#include "logs/LogExport.h"
#include "logs/LogRecording.h"
#include "logs/RecordFiles.h"
#include "logs/SetupSettings.h"
#include "settings/TavrinIni.h"
#include "state/Module1.h"
#include "ui/CentreOnScreen.h"
#include "ui/DlgNetworkOutput.h"
#include "ui/DlgSerialPorts.h"
#include "ui/DlgTabletApps.h"
#include "ui/PlatformServices.h"
#include "ui/ProgramNetworkOutput.h"
#include "ui/ProgramReconnect.h"
#include "ui/ProgramTabletOutput.h"
#include "ui/WindowRegistry.h"

#include <QAction>
#include <QCloseEvent>
#include <QDir>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>

FrmSetup::FrmSetup(QWidget *parent)
    : QMainWindow(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                              Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("frmSetup"));
    setAttribute(Qt::WA_DeleteOnClose);
    m_controls = BuildSetupLayout(this);

    const auto options = m_controls.options();
    for (qsizetype i = 0; i < qsizetype(options.size()); ++i) {
        connect(options[i], &QRadioButton::toggled, this, [i](bool checked) {
            if (checked)
                Module1::CommPortNumber = qint16(i + 1);
        });
    }
    connect(m_controls.cmdConnect, &QPushButton::clicked, this, &FrmSetup::Connect);
    connect(m_controls.Command1, &QPushButton::clicked, this, &FrmSetup::Exit);
    connect(m_controls.CreateLog, &QAction::triggered, this, &FrmSetup::CreateLog);
    connect(m_controls.PlayLog, &QAction::triggered, this, &FrmSetup::PlayLog);
    connect(m_controls.ExportLog, &QAction::triggered, this, &FrmSetup::ExportLog);
    connect(m_controls.NetworkOutput, &QAction::triggered, this, &FrmSetup::ChooseNetworkOutput);
    connect(m_controls.TabletApps, &QAction::triggered, this, &FrmSetup::ChooseTabletApps);
    connect(m_controls.SerialPorts, &QAction::triggered, this, &FrmSetup::ChooseSerialPorts);
    // The item shows the choice in effect, the command line's for this run included.
    m_controls.Reconnect->setChecked(ReconnectToBroker());
    connect(m_controls.Broker, &QMenu::aboutToShow, this,
            [this] { m_controls.Reconnect->setChecked(ReconnectToBroker()); });
    connect(m_controls.Reconnect, &QAction::triggered, this, &FrmSetup::ChooseReconnect);
    connect(&m_player, &LogPlayer::sentencePlayed, this, &FrmSetup::showPlayedSentence);
    connect(&m_player, &LogPlayer::doneNoticeStarted, this, &FrmSetup::showDoneNotice);
    connect(&m_player, &LogPlayer::finished, this, &FrmSetup::playbackFinished);
    connect(&m_player, &LogPlayer::serialProblemChanged, this, &FrmSetup::setSerialFault);
    // File names are shown as they are, never read as markup.
    m_controls.Label7->setTextFormat(Qt::PlainText);
}

// What the window and an export's thread share: the thread writes the count and the
// result, the window the cancel; the result is read once the thread has finished.
struct FrmSetup::ExportJob
{
    QString log;
    QString out;
    std::atomic<qint64> points = 0;
    std::atomic<bool> cancelled = false;
    ExportResult result;
};

namespace {

// How often the progress dialog shows the count of points read.
constexpr std::chrono::milliseconds kExportProgressPeriod{100};

QString exportProgressText(const QString &log, qint64 points)
{
    return QStringLiteral("Exporting %1: %2")
        .arg(FileNamePart(log),
             points == 1 ? QStringLiteral("1 track point")
                         : QStringLiteral("%1 track points").arg(points));
}

} // namespace

FrmSetup::~FrmSetup()
{
    cancelExport();
}

void FrmSetup::closeEvent(QCloseEvent *event)
{
    // However the window closes, a running playback ends with it, port and file closed,
    // and an export is cancelled.
    stopPlayback();
    cancelExport();
    QMainWindow::closeEvent(event);
}

void FrmSetup::LoadSettings()
{
    if (QListWidgetItem *first = m_controls.speed->item(0))
        m_controls.speed->setCurrentItem(first);

    // A missing, unreadable or short file leaves the window's built-in contents.
    Module1::CommPortNumber = 1;
    if (const auto settings = ReadSetupSettings()) {
        m_controls.txtHostAddress->setText(settings->host);
        m_controls.txtPort->setText(settings->port);
        const auto options = m_controls.options();
        for (qsizetype i = 0; i < qsizetype(options.size()); ++i) {
            if (settings->serialPort == QString::number(i + 1)) {
                options[i]->setChecked(true);
                Module1::CommPortNumber = qint16(i + 1);
                break;
            }
        }
    }

    CentreOnScreen(this);
    Module1::LogFileName.clear();
}

void FrmSetup::ShowSettings(const QString &host, qint16 port, qint16 serialPort)
{
    m_controls.txtHostAddress->setText(host);
    m_controls.txtPort->setText(QString::number(port));
    const auto options = m_controls.options();
    if (serialPort >= 1 && serialPort <= qint16(options.size()))
        options[serialPort - 1]->setChecked(true);
    Module1::CommPortNumber = serialPort;
}

void FrmSetup::Connect()
{
    const QString portText = m_controls.txtPort->text();
    const auto port = PortNumberFromText(portText);
    if (!port || *port < 1) {
        Platform().showMessage(this, QStringLiteral("Port Number"),
                               QStringLiteral("\"%1\" is not a broker port. Enter a whole number "
                                              "from 1 to 32767.")
                                   .arg(portText),
                               QMessageBox::Warning);
        m_controls.txtPort->setFocus();
        return;
    }
    // The settings file cannot store a quote, and no host name holds one.
    const QString host = m_controls.txtHostAddress->text();
    if (host.contains(QLatin1Char('"'))) {
        Platform().showMessage(this, QStringLiteral("Broker Address"),
                               QStringLiteral("%1 is not a broker address: a host name or "
                                              "address holds no double quote.")
                                   .arg(host),
                               QMessageBox::Warning);
        m_controls.txtHostAddress->setFocus();
        return;
    }
    Module1::BrokerPort = *port;
    Module1::BrokerHost = host;

    QString error;
    if (m_saveSettings && !WriteSetupSettings(Module1::BrokerHost, Module1::BrokerPort,
                                              Module1::CommPortNumber, &error)) {
        Platform().showMessage(this, QStringLiteral("Settings Not Saved"),
                               QStringLiteral("The settings could not be saved to \"%1\" (%2). "
                                              "Tavrin connects with them anyway.")
                                   .arg(kSettingsFileName, error),
                               QMessageBox::Warning);
    }
    ShowClientWindow();
    close();
}

void FrmSetup::ConnectAtStart(const std::optional<QString> &host, std::optional<qint16> port,
                              std::optional<qint16> serialPort)
{
    if (host)
        m_controls.txtHostAddress->setText(*host);
    if (port)
        m_controls.txtPort->setText(QString::number(*port));
    if (serialPort && *serialPort >= 1 && *serialPort <= 4) {
        m_controls.options()[*serialPort - 1]->setChecked(true);
        Module1::CommPortNumber = *serialPort;
    }
    m_saveSettings = !host && !port && !serialPort;
    QTimer::singleShot(0, m_controls.cmdConnect, &QPushButton::click);
}

void FrmSetup::Exit()
{
    stopPlayback();
    CloseAllFiles();
    close();
}

void FrmSetup::CreateLog()
{
    stopPlayback();
    CloseAllFiles();
    Module1::LogFileName.clear();
    m_controls.cmdConnect->setEnabled(true);
    // Whatever the status line said, no recording is armed from here on.
    clearStatus();
    const auto path = Platform().chooseLogFile(this, QStringLiteral("Create a Log File"));
    if (!path)
        return;
    QString error;
    if (!StartLogRecording(*path, &error)) {
        Platform().showMessage(this, QStringLiteral("Create a Log File"),
                               QStringLiteral("The log \"%1\" cannot be created (%2). Nothing "
                                              "is recorded.")
                                   .arg(QDir::toNativeSeparators(*path), error),
                               QMessageBox::Warning);
        return;
    }
    setStatus(QStringLiteral("Saving to Log File ") + FileNamePart(*path), Qt::black);
}

void FrmSetup::PlayLog()
{
    // A running playback or its done notice ends first: one playback per port.
    stopPlayback();
    CloseAllFiles();
    Module1::LogFileName.clear();
    m_controls.cmdConnect->setEnabled(false);

    const auto path = Platform().chooseLogFile(this, QStringLiteral("Play a Log File"));
    if (!path) {
        m_controls.cmdConnect->setEnabled(true);
        clearStatus(); // a recording it announced has ended
        return;
    }
    m_playingPath = *path;
    m_playingName = FileNamePart(*path);
    setStatus(QStringLiteral("Playing Log File ") + m_playingName, Qt::black);

    m_player.setPace(Platform().playbackPace);
    m_player.setNetworkOutput(ProgramNetworkOutput());
    m_player.addOutput(ProgramTabletOutput());
    m_player.channel().setDeviceNaming(Platform().serialDevice);
    LogPlayer::Outcome failure = LogPlayer::Outcome::Done;
    if (!m_player.open(*path, Module1::CommPortNumber, &failure)) {
        playbackFinished(failure, m_player.errorString());
        return;
    }
    watchPlaybackFaults();
    showPlaybackDisplay(true);
    m_controls.speed->setEnabled(false);
    const QListWidgetItem *selected = m_controls.speed->currentItem();
    const int speed = selected ? selected->text().trimmed().toInt() : 1;
    Module1::PlaybackSpeed = qint16(std::clamp(speed, 1, 256));
    m_player.play(Module1::PlaybackSpeed);
}

// Turns a log into a map file on a thread of its own, so that a recording or a playback
// goes on untouched and the window with it; a progress dialog counts the points read and
// can cancel, which leaves the destination as it was.
void FrmSetup::ExportLog()
{
    if (m_export)
        return; // one at a time; its dialog is in front
    const auto log = Platform().chooseLogFile(this, QStringLiteral("Export a Log File"));
    if (!log)
        return;
    const auto out = Platform().chooseExportFile(this, QStringLiteral("Export the Log As"));
    if (!out)
        return;

    auto job = std::make_shared<ExportJob>();
    job->log = *log;
    job->out = *out;
    m_export = job;
    auto *progress = new QProgressDialog(exportProgressText(*log, 0), QStringLiteral("Cancel"),
                                         0, 0, this);
    progress->setWindowTitle(QStringLiteral("Export a Log"));
    progress->setWindowModality(Qt::WindowModal);
    progress->setAutoClose(false);
    progress->setAutoReset(false);
    progress->setMinimumDuration(0);
    m_exportProgress = progress;
    connect(progress, &QProgressDialog::canceled, this, [job, progress] {
        job->cancelled = true;
        progress->setLabelText(QStringLiteral("Cancelling..."));
    });
    auto *counter = new QTimer(progress);
    connect(counter, &QTimer::timeout, progress, [job, progress] {
        if (!job->cancelled)
            progress->setLabelText(exportProgressText(job->log, job->points));
    });
    counter->start(kExportProgressPeriod);

    // The thread keeps to the job and the export's own files.
    const std::function<void(qint64)> told = Platform().exportProgressed;
    m_exportThread = QThread::create([job, told] {
        job->result = ::ExportLog(job->log, job->out, [&job, &told](qint64 points) {
            job->points = points;
            if (told)
                told(points);
            return !job->cancelled;
        });
    });
    connect(m_exportThread, &QThread::finished, this, &FrmSetup::exportFinished);
    m_exportThread->start();
    progress->show();
}

void FrmSetup::exportFinished()
{
    const std::shared_ptr<ExportJob> job = std::exchange(m_export, nullptr);
    if (m_exportThread)
        m_exportThread->deleteLater();
    if (m_exportProgress)
        m_exportProgress->deleteLater();
    if (!job || job->result.cancelled)
        return;
    const QString title = QStringLiteral("Export a Log");
    if (job->result.ok) {
        Platform().showMessage(this, title,
                               QStringLiteral("%1 written. %2")
                                   .arg(QDir::toNativeSeparators(job->out), job->result.message()),
                               QMessageBox::Information);
    } else {
        Platform().showMessage(this, title, job->result.message(), QMessageBox::Warning);
    }
}

// Stops a running export and waits for its thread: nothing of it is left behind.
void FrmSetup::cancelExport()
{
    if (!m_export)
        return;
    m_export->cancelled = true;
    if (m_exportThread)
        m_exportThread->wait();
    m_export.reset();
    delete m_exportThread;
    delete m_exportProgress;
}

// The dialog shows the settings in effect, those from the command line among them; what
// OK chooses is used at once.
void FrmSetup::ChooseNetworkOutput()
{
    const NetworkOutput *running = ProgramNetworkOutput();
    DlgNetworkOutput dialog(running ? running->settings() : LoadNetworkOutputSettings(),
                            CommandLineNetworkSettingsInEffect(), this);
    if (Platform().runDialog(dialog) != QDialog::Accepted)
        return;
    SetCommandLineNetworkSettings(dialog.fromCommandLine());
    if (NetworkOutput *output = ProgramNetworkOutput())
        output->apply(dialog.chosen());
}

// The dialog shows the settings in effect, the command line's for this run included; what
// OK takes is used at once, and saved to "tavrin.ini" where the file can be written.
void FrmSetup::ChooseTabletApps()
{
    TabletOutput *output = ProgramTabletOutput();
    DlgTabletApps dialog(output ? output->settings() : LoadTabletOutputSettings(), this);
    if (Platform().runDialog(dialog) != QDialog::Accepted)
        return;
    if (output)
        output->apply(dialog.chosen());
}

void FrmSetup::ChooseSerialPorts()
{
    DlgSerialPorts dialog(SerialPortDevicesInEffect(), this);
    Platform().runDialog(dialog);
}

// The choice is saved to "tavrin.ini" and used from the next connection on, in place of
// what the command line said for this run.
void FrmSetup::ChooseReconnect(bool on)
{
    SetReconnectToBroker(on);
    QString error;
    if (!SaveBrokerSettings(BrokerSettings{on}, &error)) {
        Platform().showMessage(this, QStringLiteral("Reconnect to the Broker"),
                               QStringLiteral("%1 The choice holds until Tavrin ends.").arg(error),
                               QMessageBox::Warning);
    }
}

void FrmSetup::stopPlayback()
{
    stopWatchingFaults();
    if (!m_player.isActive())
        return;
    m_player.stop();
    showPlaybackDisplay(false);
    m_controls.speed->setEnabled(true);
    m_controls.cmdConnect->setEnabled(true);
    clearStatus();
}

void FrmSetup::showPlaybackDisplay(bool shown)
{
    m_controls.Text1->setVisible(shown);
    m_controls.Label9->setVisible(shown);
    m_controls.Label8->setVisible(shown);
}

void FrmSetup::showPlayedSentence(const QString &sentence, const QString &altitude)
{
    m_controls.Text1->setPlainText(sentence);
    m_controls.Label9->setTextFormat(Qt::PlainText);
    m_controls.Label9->setText(altitude);
}

void FrmSetup::showDoneNotice()
{
    stopWatchingFaults();
    showPlaybackDisplay(false);
    m_controls.speed->setEnabled(true);
    setStatus(QStringLiteral("LOG FILE IS DONE PLAYING"), QColor(0, 0, 255));
}

void FrmSetup::playbackFinished(LogPlayer::Outcome outcome, const QString &reason)
{
    stopWatchingFaults();
    showPlaybackDisplay(false);
    m_controls.speed->setEnabled(true);
    m_controls.cmdConnect->setEnabled(true);
    if (outcome == LogPlayer::Outcome::Done) {
        clearStatus(); // the notice's blue stays until the next log command
        return;
    }
    setStatus(QStringLiteral("Cannot play %1: %2").arg(m_playingName, reason), Qt::black);
    // The status line may have had to shorten the reason; the box says it whole, once the
    // step that failed is over.
    const QString message = QStringLiteral("The log \"%1\" cannot be played: %2.")
                                .arg(QDir::toNativeSeparators(m_playingPath), reason);
    QTimer::singleShot(0, this, [this, message] {
        Platform().showMessage(this, QStringLiteral("Play a Log File"), message,
                               QMessageBox::Warning);
    });
}

void FrmSetup::watchPlaybackFaults()
{
    stopWatchingFaults();
    if (NetworkOutput *network = ProgramNetworkOutput()) {
        m_networkWatch =
            connect(network, &NetworkOutput::faultChanged, this, &FrmSetup::setNetworkFault);
        setNetworkFault(network->fault());
    }
    if (TabletOutput *tablets = ProgramTabletOutput()) {
        m_tabletWatch =
            connect(tablets, &TabletOutput::faultChanged, this, &FrmSetup::setTabletFault);
        setTabletFault(tablets->fault());
    }
    // The port may have been left out while the playback was opened.
    setSerialFault(m_player.serialProblem());
    showPlaybackStatus();
}

void FrmSetup::stopWatchingFaults()
{
    disconnect(m_networkWatch);
    disconnect(m_tabletWatch);
    m_serialFault.clear();
    m_networkFaults.clear();
    m_tabletFaults.clear();
}

bool FrmSetup::playbackRunning() const
{
    return m_player.state() == LogPlayer::State::Ready ||
           m_player.state() == LogPlayer::State::Playing;
}

void FrmSetup::setSerialFault(const QString &fault)
{
    if (!playbackRunning() || fault == m_serialFault)
        return;
    if (m_serialFault.isEmpty() && !fault.isEmpty())
        tellFault(fault);
    m_serialFault = fault;
    showPlaybackStatus();
}

void FrmSetup::setNetworkFault(const QString &faults)
{
    setOutputFaults(m_networkFaults, faults);
}

void FrmSetup::setTabletFault(const QString &faults)
{
    setOutputFaults(m_tabletFaults, faults);
}

void FrmSetup::setOutputFaults(QStringList &held, const QString &faults)
{
    if (!playbackRunning())
        return;
    // An output names its lasting faults one after another.
    const QStringList now = faults.split(QStringLiteral("; "), Qt::SkipEmptyParts);
    for (const QString &fault : now) {
        if (!held.contains(fault))
            tellFault(fault);
    }
    held = now;
    showPlaybackStatus();
}

void FrmSetup::showPlaybackStatus()
{
    QStringList faults = m_networkFaults + m_tabletFaults;
    if (!m_serialFault.isEmpty())
        faults.prepend(m_serialFault);
    QString status = QStringLiteral("Playing Log File ") + m_playingName;
    if (!faults.isEmpty())
        status += QStringLiteral(": ") + faults.join(QStringLiteral("; "));
    setStatus(status, Qt::black);
}

void FrmSetup::tellFault(const QString &fault)
{
    const QString message = QStringLiteral("The log \"%1\" plays on, but %2.")
                                .arg(QDir::toNativeSeparators(m_playingPath), fault);
    // After the step that found it: the box waits for the user while the playback goes on.
    QTimer::singleShot(0, this, [this, message] {
        Platform().showMessage(this, QStringLiteral("Play a Log File"), message,
                               QMessageBox::Warning);
    });
}

void FrmSetup::setStatus(const QString &text, const QColor &colour)
{
    QPalette palette = m_controls.Label7->palette();
    palette.setColor(QPalette::WindowText, colour);
    m_controls.Label7->setPalette(palette);
    m_controls.Label7->setText(text);
    // The line shows what fits; the whole text is a hover away.
    m_controls.Label7->setToolTip(text);
}

void FrmSetup::clearStatus()
{
    m_controls.Label7->clear();
    m_controls.Label7->setToolTip(QString());
}
