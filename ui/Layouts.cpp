#include "ui/Layouts.h"

#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMainWindow>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>

// Placeholder layouts: every control exists under its name; geometry comes later.
namespace {
template<typename T, typename... Args>
T *make(QWidget *parent, const char *name, Args &&...args)
{
    auto *w = new T(std::forward<Args>(args)..., parent);
    w->setObjectName(QString::fromLatin1(name));
    return w;
}
} // namespace

SetupControls BuildSetupLayout(QMainWindow *window)
{
    SetupControls c;
    auto *central = new QWidget(window);
    window->setCentralWidget(central);
    c.Label7 = make<QLabel>(central, "Label7");
    c.Frame1 = make<QGroupBox>(central, "Frame1");
    c.Label3 = make<QLabel>(c.Frame1, "Label3", QStringLiteral("Broker Address:"));
    c.txtHostAddress = make<QLineEdit>(c.Frame1, "txtHostAddress");
    c.Label4 = make<QLabel>(c.Frame1, "Label4", QStringLiteral("Port Number:"));
    c.txtPort = make<QLineEdit>(c.Frame1, "txtPort", QStringLiteral("1863"));
    c.cmdConnect = make<QPushButton>(c.Frame1, "cmdConnect", QStringLiteral("Connect to Broker"));
    c.Command1 = make<QPushButton>(c.Frame1, "Command1", QStringLiteral("Exit"));
    c.Frame2 = make<QGroupBox>(central, "Frame2", QStringLiteral("COMM Port"));
    c.Option1 = make<QRadioButton>(c.Frame2, "Option1", QStringLiteral("1"));
    c.Option2 = make<QRadioButton>(c.Frame2, "Option2", QStringLiteral("2"));
    c.Option3 = make<QRadioButton>(c.Frame2, "Option3", QStringLiteral("3"));
    c.Option4 = make<QRadioButton>(c.Frame2, "Option4", QStringLiteral("4"));
    c.Option1->setChecked(true);
    c.speed = make<QListWidget>(central, "speed");
    for (const char *item : {"1", "2", "4", "8", "16", "32", "64", "128", "256"})
        c.speed->addItem(QString::fromLatin1(item));
    c.Label1 = make<QLabel>(central, "Label1", QStringLiteral("Playback Speed"));
    c.Text1 = make<QPlainTextEdit>(central, "Text1");
    c.Text1->hide();
    c.Text1->setEnabled(false);
    c.Label8 = make<QLabel>(central, "Label8", QStringLiteral("Altitude:"));
    c.Label8->hide();
    c.Label9 = make<QLabel>(central, "Label9");
    c.Label9->hide();
    c.LogFile = window->menuBar()->addMenu(QStringLiteral("&Logs"));
    c.LogFile->setObjectName(QStringLiteral("LogFile"));
    c.CreateLog = c.LogFile->addAction(QStringLiteral("&Create a Log"));
    c.CreateLog->setObjectName(QStringLiteral("CreateLog"));
    c.PlayLog = c.LogFile->addAction(QStringLiteral("&Play a Log"));
    c.PlayLog->setObjectName(QStringLiteral("PlayLog"));
    return c;
}

ClientControls BuildClientLayout(QWidget *window)
{
    ClientControls c;
    c.Image1 = make<QLabel>(window, "Image1");
    c.Label1 = make<QLabel>(window, "Label1");
    c.Label1->hide();
    c.Text1 = make<QLineEdit>(window, "Text1");
    c.Text1->setReadOnly(true);
    c.Command2 = make<QPushButton>(window, "Command2", QStringLiteral("&About"));
    c.Command1 = make<QPushButton>(window, "Command1", QStringLiteral("&Exit"));
    c.lblWarning = make<QLabel>(window, "lblWarning");
    c.lblWarning->hide();
    return c;
}

AboutControls BuildAboutLayout(QDialog *window)
{
    AboutControls c;
    c.picIcon = make<QLabel>(window, "picIcon");
    c.Label1 = make<QLabel>(window, "Label1", QStringLiteral("Tavrin"));
    c.Label3 = make<QLabel>(window, "Label3");
    c.lblVersion = make<QLabel>(window, "lblVersion", QStringLiteral("Version 1.01"));
    c.Text2 = make<QPlainTextEdit>(window, "Text2");
    c.Text1 = make<QPlainTextEdit>(window, "Text1");
    c.cmdOK = make<QPushButton>(window, "cmdOK", QStringLiteral("OK"));
    c.cmdSysInfo = make<QPushButton>(window, "cmdSysInfo", QStringLiteral("&System Info..."));
    return c;
}
