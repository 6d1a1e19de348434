/*
 * Builds the widgets of the setup window, the client window and the About dialog, placing each
 * control at a fixed position and size given in twips and turned into pixels through TwipsRect and
 * TwipsToPixels. The small helpers make, place, label, button and textBox create a named child
 * under its Qt parent, set its geometry and apply the settings each kind shares. Each Build
 * function sets the window's title, icon and font, then creates the controls in the order Tab is
 * to visit them. It returns a struct of pointers for the caller to keep, while the widgets
 * themselves belong to their parents.
 */
#include "ui/Layouts.h"

#include "ui/FrameControl.h"
#include "ui/StatusLabel.h"
#include "ui/Twips.h"

#include <QDialog>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMainWindow>
#include <QMenuBar>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>

#include <initializer_list>
#include <utility>

namespace {

// Used in the titles of all three windows and in the About dialog's Label1.
const QString kProgramName = QStringLiteral("Tavrin");
const QString kOriginNotice = QStringLiteral("flight simulator GPS feed by the Tavrin team");

// Shown read-only in the About dialog's Text2.
const QString kWarningNotice =
    QStringLiteral("WARNING\r\n"
                   "Tavrin is given away free of charge,\r\n"
                   "without warranty of any kind.\r\n"
                   "It may not be sold or passed on without our permission.\r\n"
                   "Never use it for real navigation.\r\n");
// Shown read-only in the About dialog's Text1.
const QString kWorksWithNotice = QStringLiteral("Meant for use with:\r\n"
                                                "\r\n"
                                                "the flight simulator data broker\r\n"
                                                "and an airliner flight simulator.\r\n");

// The client area of the setup window. Its controls sit at fixed places whatever its
// size, and Enter that no control took presses the window's default button, as a
// dialog would: the setup window is a main window for the sake of its menu bar.
class SetupClientArea : public QWidget
{
public:
    // The size becomes sizeHint; BuildSetupLayout sizes the window from the same value, so the two
    // agree.
    explicit SetupClientArea(QSize size, QWidget *parent)
        : QWidget(parent)
        , m_size(size)
    {}

    void setDefaultButton(QPushButton *button) { m_defaultButton = button; }
    QSize sizeHint() const override { return m_size; }

protected:
    void keyPressEvent(QKeyEvent *event) override
    {
        // Return comes from the main keyboard and Enter from the keypad.
        const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
        // Keypad Enter carries KeypadModifier, so that flag is masked out before the test;
        // Shift+Return keeps Shift and is passed on.
        const bool plain = (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
        // Only a key no child took reaches here; with no default button, or one that is disabled
        // or hidden, the key goes on to QWidget, which passes it to the parent.
        if (enter && plain && m_defaultButton && m_defaultButton->isEnabled() &&
            m_defaultButton->isVisible()) {
            m_defaultButton->click();
            return;
        }
        QWidget::keyPressEvent(event);
    }

private:
    QSize m_size;
    // Set by BuildSetupLayout to cmdConnect; null until then, and the Enter handling does nothing
    // while it is null.
    QPushButton *m_defaultButton = nullptr;
};

// The arguments come before the parent, so T's constructor must take its parent last, as in
// QLabel(text, parent); the object name is what FrmSetup and findChild see.
template<typename T, typename... Args> T *make(QWidget *parent, const char *name, Args &&...args)
{
    auto *w = new T(std::forward<Args>(args)..., parent);
    w->setObjectName(QString::fromLatin1(name));
    return w;
}

// Returns the same pointer, so a create-and-place call can be assigned in one expression.
template<typename T> T *place(T *widget, int left, int top, int width, int height)
{
    widget->setGeometry(TwipsRect(left, top, width, height));
    return widget;
}

QLabel *label(QWidget *parent, const char *name, const QString &text, int left, int top, int width,
              int height)
{
    // Text sits at the top left and wraps within the fixed box instead of growing it.
    auto *w = place(make<QLabel>(parent, name, text), left, top, width, height);
    w->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    w->setWordWrap(true);
    return w;
}

QPushButton *button(QWidget *parent, const char *name, const QString &text, int left, int top,
                    int width, int height)
{
    auto *w = place(make<QPushButton>(parent, name, text), left, top, width, height);
    // Enter presses a button that has the focus, also outside a dialog.
    w->setAutoDefault(true);
    return w;
}

QPlainTextEdit *textBox(QWidget *parent, const char *name, const QString &text, int left, int top,
                        int width, int height)
{
    auto *w = place(make<QPlainTextEdit>(parent, name, text), left, top, width, height);
    // Tab moves the focus on instead of typing a tab character, keeping the tab order the Build
    // functions set up.
    w->setTabChangesFocus(true);
    w->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    w->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    return w;
}

// Read-only boxes can still take the focus, and their text can be selected and copied.
void makeReadOnly(QPlainTextEdit *box)
{
    box->setReadOnly(true);
    box->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
}

// Copies the widget's palette, sets only the listed roles and assigns the result back; every other
// role keeps its current colour.
void setColours(QWidget *widget,
                std::initializer_list<std::pair<QPalette::ColorRole, QColor>> roles)
{
    QPalette palette = widget->palette();
    for (const auto &[role, colour] : roles)
        palette.setColor(role, colour);
    widget->setPalette(palette);
}

QFont fontOf(QFont::Weight weight, qreal points)
{
    QFont font;
    // The families are tried in order, and the style hint picks a sans-serif face when none of
    // them is installed.
    font.setFamilies({QStringLiteral("MS Sans Serif"), QStringLiteral("Microsoft Sans Serif"),
                      QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans Condensed"),
                      QStringLiteral("DejaVu Sans")});
    font.setStyleHint(QFont::SansSerif);
    font.setPointSizeF(points);
    font.setWeight(weight);
    font.setItalic(false);
    font.setUnderline(false);
    return font;
}

} // namespace

LineControl::LineControl(const QColor &colour, QWidget *parent)
    : QWidget(parent)
    , m_colour(colour)
{
    // Purely decorative: it never takes the focus and lets clicks through to whatever lies
    // beneath.
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void LineControl::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), m_colour);
}

QIcon ProgramIcon()
{
    QIcon icon;
    // Two sizes from the resources; Qt picks the nearer one for each place the icon is drawn.
    icon.addFile(QStringLiteral(":/tavrin/tavrin-16.png"), QSize(16, 16));
    icon.addFile(QStringLiteral(":/tavrin/tavrin-32.png"), QSize(32, 32));
    return icon;
}

QFont DialogFont()
{
    return fontOf(QFont::Normal, 8.25);
}

QFont BoldFont()
{
    return fontOf(QFont::Bold, 9.75);
}

SetupControls BuildSetupLayout(QMainWindow *window)
{
    window->setWindowTitle(kProgramName);
    window->setWindowIcon(ProgramIcon());
    window->setFont(DialogFont());

    SetupControls c;
    // The client area's size, used both for its sizeHint and for resizing the window below.
    const QSize clientSize(TwipsToPixels(4635), TwipsToPixels(4650));
    // A SetupClientArea rather than a plain QWidget, so Enter reaches cmdConnect although the
    // window is not a dialog.
    auto *area = new SetupClientArea(clientSize, window);
    area->setObjectName(QStringLiteral("setupClientArea"));
    window->setCentralWidget(area);

    // Controls are created in the order of their tab indexes, which is the order Tab
    // visits them. The second frame comes early because it holds the option buttons.
    c.Frame1 = place(make<FrameControl>(area, "Frame1"), 120, 360, 4335, 1545);
    c.txtHostAddress = place(make<QLineEdit>(c.Frame1, "txtHostAddress"), 240, 480, 1785, 285);
    c.txtPort =
        place(make<QLineEdit>(c.Frame1, "txtPort", QStringLiteral("1863")), 240, 1080, 1785, 285);
    c.Frame2 = place(make<FrameControl>(area, "Frame2", QStringLiteral("COMM Port")), 120, 2040,
                     4335, 615);
    c.Option1 =
        place(make<QRadioButton>(c.Frame2, "Option1", QStringLiteral("1")), 720, 240, 615, 195);
    c.Option2 =
        place(make<QRadioButton>(c.Frame2, "Option2", QStringLiteral("2")), 1560, 240, 735, 195);
    c.Option3 =
        place(make<QRadioButton>(c.Frame2, "Option3", QStringLiteral("3")), 2520, 240, 615, 195);
    c.Option4 =
        place(make<QRadioButton>(c.Frame2, "Option4", QStringLiteral("4")), 3480, 240, 615, 195);
    // Checked before FrmSetup connects the toggled signals, so it does not change
    // Module1::CommPortNumber; LoadSettings starts that value at 1 to match.
    c.Option1->setChecked(true);
    c.cmdConnect =
        button(c.Frame1, "cmdConnect", QStringLiteral("Connect to Broker"), 2400, 480, 1455, 375);
    // setDefault only draws the default look outside a dialog; the area's setDefaultButton is what
    // makes Enter press it.
    c.cmdConnect->setDefault(true);
    area->setDefaultButton(c.cmdConnect);
    c.Command1 = button(c.Frame1, "Command1", QStringLiteral("Exit"), 2400, 990, 1455, 375);
    c.Label4 = label(c.Frame1, "Label4", QStringLiteral("Port Number:"), 240, 840, 1185, 195);
    c.Label3 = label(c.Frame1, "Label3", QStringLiteral("Broker Address:"), 240, 240, 1305, 285);
    // The status line keeps to its one line: a long file name is fitted, not wrapped.
    c.Label7 = place(make<StatusLabel>(area, "Label7"), 120, 120, 4335, 255);
    c.Label7->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    setColours(c.Label7, {{QPalette::WindowText, QColor(0, 0, 0)}});
    // Text1, Label8 and Label9 start hidden and disabled or empty; FrmSetup shows them only while
    // a log plays.
    c.Text1 = textBox(area, "Text1", QString(), 120, 3600, 4335, 405);
    c.Text1->hide();
    c.Text1->setEnabled(false);
    c.Label8 = label(area, "Label8", QStringLiteral("Altitude:"), 1080, 4200, 975, 255);
    c.Label8->setFont(BoldFont());
    c.Label8->hide();
    c.Label9 = label(area, "Label9", QString(), 2280, 4200, 1695, 255);
    c.Label9->setFont(BoldFont());
    c.Label9->hide();
    c.Label1 = label(area, "Label1", QStringLiteral("Playback Speed"), 960, 3000, 1335, 255);
    // PlayLog reads the chosen item's text and clamps it to 1 through 256, the range listed here.
    c.speed = place(make<QListWidget>(area, "speed"), 2520, 2760, 855, 645);
    c.speed->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    for (const char *item : {"1", "2", "4", "8", "16", "32", "64", "128", "256"}) {
        auto *entry = new QListWidgetItem(QString::fromLatin1(item), c.speed);
        entry->setData(Qt::UserRole, 0);
    }

    // The menu and action object names match the SetupControls fields FrmSetup connects to.
    c.LogFile = window->menuBar()->addMenu(QStringLiteral("&Logs"));
    c.LogFile->setObjectName(QStringLiteral("LogFile"));
    c.CreateLog = c.LogFile->addAction(QStringLiteral("&Create a Log"));
    c.CreateLog->setObjectName(QStringLiteral("CreateLog"));
    c.PlayLog = c.LogFile->addAction(QStringLiteral("&Play a Log"));
    c.PlayLog->setObjectName(QStringLiteral("PlayLog"));
    c.ExportLog = c.LogFile->addAction(QStringLiteral("&Export a Log..."));
    c.ExportLog->setObjectName(QStringLiteral("ExportLog"));
    c.Output = window->menuBar()->addMenu(QStringLiteral("&Output"));
    c.Output->setObjectName(QStringLiteral("Output"));
    c.NetworkOutput = c.Output->addAction(QStringLiteral("&Network Output..."));
    c.NetworkOutput->setObjectName(QStringLiteral("NetworkOutput"));
    c.TabletApps = c.Output->addAction(QStringLiteral("&Tablet Apps..."));
    c.TabletApps->setObjectName(QStringLiteral("TabletApps"));
    c.SerialPorts = c.Output->addAction(QStringLiteral("&Serial Ports..."));
    c.SerialPorts->setObjectName(QStringLiteral("SerialPorts"));
    c.Broker = window->menuBar()->addMenu(QStringLiteral("&Broker"));
    c.Broker->setObjectName(QStringLiteral("Broker"));
    c.Reconnect = c.Broker->addAction(QStringLiteral("&Reconnect to the Broker Automatically"));
    c.Reconnect->setObjectName(QStringLiteral("Reconnect"));
    // Checkable so that FrmSetup can show the reconnect choice in effect and receive the new state
    // through triggered(bool).
    c.Reconnect->setCheckable(true);

    // The window's size counts from the top of the menu bar; the client area below
    // it gets exactly its tabled size.
    QMenuBar *menuBar = window->menuBar();
    // heightForWidth returns -1 for a widget with no height-for-width dependence, so the size hint
    // then gives the height.
    int menuHeight = menuBar->heightForWidth(clientSize.width());
    if (menuHeight < 0)
        menuHeight = menuBar->sizeHint().height();
    // Adds the menu bar's height on top of the client size, so the area below it gets exactly
    // clientSize.
    window->resize(clientSize.width(), clientSize.height() + menuHeight);
    return c;
}

ClientControls BuildClientLayout(QWidget *window)
{
    window->setWindowTitle(kProgramName + QStringLiteral(" - ") + kOriginNotice);
    window->setWindowIcon(ProgramIcon());
    window->setFont(DialogFont());
    // A fixed size, so the twip positions below hold whatever the user does.
    window->setFixedSize(TwipsToPixels(7635), TwipsToPixels(5385));

    ClientControls c;
    // In tab order, as in the setup window; the picture has no place in it.
    c.Command1 = button(window, "Command1", QStringLiteral("&Exit"), 4680, 4560, 1455, 495);
    c.Text1 = place(make<QLineEdit>(window, "Text1"), 120, 4080, 7335, 375);
    c.Text1->setReadOnly(true);
    // Black background with green text; it is read-only and so never edited.
    setColours(c.Text1, {{QPalette::Base, QColor(0, 0, 0)}, {QPalette::Text, QColor(0, 255, 0)}});
    c.Command2 = button(window, "Command2", QStringLiteral("&About"), 1200, 4560, 1455, 495);
    c.Label1 = label(window, "Label1", QString(), 0, 0, 7695, 375);
    c.Label1->setFont(BoldFont());
    c.Label1->setAutoFillBackground(true);
    setColours(c.Label1, {{QPalette::Window, QColor(192, 255, 255)},
                          {QPalette::WindowText, QColor(0, 0, 255)}});
    // Label1, lblWarning and lblNetwork start hidden and empty, left for the client window to fill
    // and show.
    c.Label1->hide();
    // Beneath every other control, and wider than the window: the border cuts off
    // its right edge.
    c.Image1 = place(make<QLabel>(window, "Image1"), 0, 0, 7830, 5370);
    c.Image1->setPixmap(QPixmap(QStringLiteral(":/tavrin/airliner.jpg")));
    c.Image1->setScaledContents(true);
    // Created after Command1, Text1, Command2 and Label1, so lower() is what puts the picture
    // beneath them.
    c.Image1->lower();
    c.lblWarning = label(window, "lblWarning", QString(), 120, 3555, 7335, 480);
    c.lblWarning->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    c.lblWarning->setFrameStyle(QFrame::Box | QFrame::Plain);
    c.lblWarning->setIndent(4);
    c.lblWarning->setAutoFillBackground(true);
    setColours(c.lblWarning, {{QPalette::Window, QColor(255, 255, 210)},
                              {QPalette::WindowText, QColor(139, 0, 0)}});
    c.lblWarning->hide();
    c.lblNetwork = label(window, "lblNetwork", QString(), 120, 5100, 7335, 255);
    c.lblNetwork->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    c.lblNetwork->setIndent(4);
    c.lblNetwork->setWordWrap(false); // one line, shortened to fit
    c.lblNetwork->setAutoFillBackground(true);
    setColours(c.lblNetwork, {{QPalette::Window, QColor(255, 255, 255)},
                              {QPalette::WindowText, QColor(0, 0, 128)}});
    c.lblNetwork->hide();
    // Exit starts with the focus, so Enter or Space at once presses it.
    c.Command1->setFocus();
    return c;
}

AboutControls BuildAboutLayout(QDialog *window)
{
    window->setWindowTitle(QStringLiteral("About ") + kProgramName);
    window->setWindowIcon(ProgramIcon());
    window->setFont(DialogFont());
    // Fixed size, as with the client window.
    window->setFixedSize(TwipsToPixels(5730), TwipsToPixels(3660));

    AboutControls c;
    // In tab order, as in the setup window.
    c.cmdOK = button(window, "cmdOK", QStringLiteral("OK"), 4245, 2625, 1260, 345);
    // Inside a QDialog, setDefault alone is enough for Enter to press OK.
    c.cmdOK->setDefault(true);
    c.picIcon = place(make<QLabel>(window, "picIcon"), 240, 240, 540, 540);
    c.picIcon->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    c.picIcon->setLineWidth(2);
    c.picIcon->setAlignment(Qt::AlignCenter);
    c.picIcon->setPixmap(QPixmap(QStringLiteral(":/tavrin/tavrin-32.png")));
    c.cmdSysInfo =
        button(window, "cmdSysInfo", QStringLiteral("&System Info..."), 4260, 3075, 1245, 345);
    // The window's own text, whatever the package's version.
    c.lblVersion =
        label(window, "lblVersion", QStringLiteral("Version 1.01"), 1050, 960, 3885, 225);
    c.Label1 = label(window, "Label1", kProgramName, 1080, 120, 4095, 255);
    c.Label3 = label(window, "Label3", QStringLiteral("A ") + kOriginNotice + QLatin1Char('.'),
                     1080, 480, 3735, 375);
    // Scroll-bar grey in the old colour schemes; the style's button colour is the
    // nearest role a palette has.
    const QColor systemColour0 = window->palette().color(QPalette::Button);
    c.Text1 = textBox(window, "Text1", kWorksWithNotice, 120, 2520, 3135, 975);
    makeReadOnly(c.Text1);
    setColours(c.Text1, {{QPalette::Base, systemColour0}});
    c.Text2 = textBox(window, "Text2", kWarningNotice, 120, 1320, 5535, 1095);
    makeReadOnly(c.Text2);
    setColours(c.Text2, {{QPalette::Base, systemColour0}});

    // The etched separator, grey line first, then the white one under it. A line runs
    // from its first point up to, not including, its last.
    const int greyLeft = TwipsToPixels(90), whiteLeft = TwipsToPixels(105);
    const int right = TwipsToPixels(5654);
    // Line1[1] is the grey line and is created first, so the white Line1[0] is made after it and
    // is drawn over it.
    c.Line1[1] = make<LineControl>(window, "Line1_1", QColor(128, 128, 128));
    // Width is right minus left in pixels, so both lines end at the same x while the white one
    // starts further right.
    c.Line1[1]->setGeometry(greyLeft, TwipsToPixels(2445), right - greyLeft, 1);
    c.Line1[0] = make<LineControl>(window, "Line1_0", QColor(255, 255, 255));
    c.Line1[0]->setGeometry(whiteLeft, TwipsToPixels(2460), right - whiteLeft, 2);
    c.cmdOK->setFocus();
    return c;
}
