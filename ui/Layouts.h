#pragma once

// The fixed layouts of the three windows, built control by control from their
// tables in twips. Each function gives every widget its object name and returns the
// controls the window's logic works with.

#include <QColor>
#include <QWidget>

#include <array>

class QAction;
class QDialog;
class QFont;
class QGroupBox;
class QIcon;
class QLabel;
class QLineEdit;
class QListWidget;
class QMainWindow;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;

// A straight horizontal line of one colour and width, as the windows draw their
// separators. It covers its whole rectangle and never takes the focus.
class LineControl : public QWidget
{
    Q_OBJECT

public:
    explicit LineControl(const QColor &colour, QWidget *parent = nullptr);

    QColor colour() const { return m_colour; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor m_colour;
};

struct SetupControls
{
    QLabel *Label7 = nullptr;
    QGroupBox *Frame1 = nullptr;
    QLabel *Label3 = nullptr;
    QLineEdit *txtHostAddress = nullptr;
    QLabel *Label4 = nullptr;
    QLineEdit *txtPort = nullptr;
    QPushButton *cmdConnect = nullptr;
    QPushButton *Command1 = nullptr;
    QGroupBox *Frame2 = nullptr;
    QRadioButton *Option1 = nullptr;
    QRadioButton *Option2 = nullptr;
    QRadioButton *Option3 = nullptr;
    QRadioButton *Option4 = nullptr;
    QListWidget *speed = nullptr;
    QLabel *Label1 = nullptr;
    QPlainTextEdit *Text1 = nullptr;
    QLabel *Label8 = nullptr;
    QLabel *Label9 = nullptr;
    QMenu *LogFile = nullptr;
    QAction *CreateLog = nullptr;
    QAction *PlayLog = nullptr;
    QAction *ExportLog = nullptr; // not in the original window: a log to GPX, KML, CSV, PNG
    // Not in the original window either: where sentences go besides the serial line.
    QMenu *Output = nullptr;
    QAction *NetworkOutput = nullptr;
    QAction *TabletApps = nullptr;
    QAction *SerialPorts = nullptr;
    // Nor this: how the broker connection is kept, a checked item while it reconnects.
    QMenu *Broker = nullptr;
    QAction *Reconnect = nullptr;

    // The serial port buttons, port 1 first.
    std::array<QRadioButton *, 4> options() const { return {Option1, Option2, Option3, Option4}; }
};

struct ClientControls
{
    QLabel *Image1 = nullptr;
    QLabel *Label1 = nullptr;
    QLineEdit *Text1 = nullptr;
    QPushButton *Command2 = nullptr;
    QPushButton *Command1 = nullptr;
    // Not in the original window: a strip above the status text that stays visible
    // while a lasting fault (serial port, log file) needs the user's attention.
    QLabel *lblWarning = nullptr;
    // Nor this: below the buttons, whether network output is on and who is connected.
    QLabel *lblNetwork = nullptr;
};

struct AboutControls
{
    QLabel *picIcon = nullptr;
    QLabel *Label1 = nullptr;
    QLabel *Label3 = nullptr;
    QLabel *lblVersion = nullptr;
    QPlainTextEdit *Text2 = nullptr;
    QPlainTextEdit *Text1 = nullptr;
    QPushButton *cmdOK = nullptr;
    QPushButton *cmdSysInfo = nullptr;
    // The etched separator: Line1[1] the grey line, Line1[0] the white one below it.
    std::array<LineControl *, 2> Line1{};
};

// The setup window is a main window: its menu bar sits above the client area.
SetupControls BuildSetupLayout(QMainWindow *window);
ClientControls BuildClientLayout(QWidget *window);
AboutControls BuildAboutLayout(QDialog *window);

// Two linked computers, 32 x 32 and 16 x 16; every window carries it.
QIcon ProgramIcon();
// The windows' own font, and the bold one that a few labels ask for.
QFont DialogFont();
QFont BoldFont();
