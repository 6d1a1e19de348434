/*
 * Checks the widget trees built by the setup, client and about layout builders against fixed
 * tables: each control's class, parent, text, twip geometry, visibility, font and colours, plus
 * tab order, window sizes, captions, painted pixels and key handling. Every test makes a fresh
 * Windows holder, so the three top-level widgets and their control structs are built and destroyed
 * per test, with no window logic attached. Data slots fill QTest tables that their partner slots
 * run once per row. Several tests grab or render windows and read pixels, which relies on the 96
 * DPI screen that initTestCase checks before anything else.
 */
#include "ui/FrameControl.h"
#include "ui/Layouts.h"
#include "ui/Twips.h"

#include <QAbstractButton>
#include <QDialog>
#include <QDir>
#include <QGroupBox>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTest>

#include <cmath>
#include <memory>

namespace {

// The three windows, built from their layouts on plain windows of the same kinds, so
// that no window logic runs while their looks and keys are checked.
struct Windows
{
    // Gives each top-level widget the form name that the test tables use as its window key, then
    // hands it to its builder; the returned structs hold pointers to controls that the tests also
    // reach as children of the windows.
    Windows()
    {
        setup.setObjectName(QStringLiteral("frmSetup"));
        client.setObjectName(QStringLiteral("frmClient"));
        about.setObjectName(QStringLiteral("frmAbout"));
        setupControls = BuildSetupLayout(&setup);
        clientControls = BuildClientLayout(&client);
        aboutControls = BuildAboutLayout(&about);
    }

    // Any name other than frmSetup or frmClient yields the about dialog, so a misspelt window name
    // in a data row silently tests frmAbout.
    QWidget *window(const QString &name)
    {
        if (name == QLatin1String("frmSetup"))
            return &setup;
        if (name == QLatin1String("frmClient"))
            return &client;
        return &about;
    }

    // Where a window's controls lie: below the menu bar for the setup window.
    QWidget *clientArea(const QString &name)
    {
        QWidget *w = window(name);
        // The cast fails for the client widget and the about dialog, which then serve as their own
        // control area.
        if (auto *main = qobject_cast<QMainWindow *>(w))
            return main->centralWidget();
        return w;
    }

    // Members are built in declaration order and destroyed in reverse, so the control structs go
    // before the windows that own the controls.
    QMainWindow setup;
    QWidget client;
    QDialog about;
    SetupControls setupControls;
    ClientControls clientControls;
    AboutControls aboutControls;
};

// Tries the kinds in order; push and radio buttons both match QAbstractButton, and a frame's
// caption comes through QGroupBox. Any other kind gives an empty string, which matches only rows
// whose expected text is empty.
QString textOf(const QWidget *w)
{
    if (auto *label = qobject_cast<const QLabel *>(w))
        return label->text();
    if (auto *button = qobject_cast<const QAbstractButton *>(w))
        return button->text();
    if (auto *edit = qobject_cast<const QLineEdit *>(w))
        return edit->text();
    if (auto *box = qobject_cast<const QPlainTextEdit *>(w))
        return box->toPlainText();
    if (auto *frame = qobject_cast<const QGroupBox *>(w))
        return frame->title();
    return QString();
}

// The controls that Tab visits, in the order it visits them.
QStringList tabChain(QWidget *window)
{
    QStringList names;
    // Walks the circular focus chain from the window's successor back to the window. Unnamed
    // widgets and Qt's own children named qt_... are dropped. Visibility and enabled state are not
    // checked, which is why the hidden and disabled setup Text1 still appears in the expected
    // setup order.
    for (QWidget *w = window->nextInFocusChain(); w != window; w = w->nextInFocusChain()) {
        if ((w->focusPolicy() & Qt::TabFocus) && !w->objectName().isEmpty() &&
            !w->objectName().startsWith(QLatin1String("qt_")))
            names << w->objectName();
    }
    return names;
}

// Key tests need an active window so that key clicks reach the focus widget and default buttons;
// qWaitForWindowActive waits until the window system reports activation.
void showAndActivate(QWidget *window)
{
    window->show();
    window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window));
}

// Text that the windows' own wording fills in; only its presence is checked here.
const QString kOurWording = QStringLiteral("<ours>");

} // namespace

class TestLayouts : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    // Each _data slot declares columns and rows; QTest runs the slot of the same name without the
    // suffix once per row.
    void controls_data();
    void controls();
    void windows_data();
    void windows();
    void tabOrder_data();
    void tabOrder();
    void colours_data();
    void colours();
    void renderedColours();
    void framesHoldTheirControls_data();
    void framesHoldTheirControls();
    void framesDrawn();
    void setupBeforeLoading();
    void setupResizeMovesNothing();
    void setupEnter_data();
    void setupEnter();
    void setupAltLOpensLogs();
    void clientFocusMovesExitTextAbout();
    void clientStatusTextSelectableNotEditable();
    void clientPicture();
    void aboutKeys_data();
    void aboutKeys();
    void aboutTexts();
    void aboutSeparator();
    void screenshots();
};

void TestLayouts::initTestCase()
{
    // The offscreen screen reports 96 DPI, where the tables' pixel sizes hold exactly.
    QCOMPARE(LogicalDpi(), 96.0);
    // A null pixmap here means the picture resource is not built into the test, which would
    // otherwise surface later as a size mismatch in clientPicture.
    QVERIFY(!QPixmap(QStringLiteral(":/tavrin/airliner.jpg")).isNull());
}

void TestLayouts::controls_data()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("container");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QRect>("twips");
    QTest::addColumn<bool>("hidden");
    QTest::addColumn<bool>("disabled");
    QTest::addColumn<bool>("bold");

    const QString setup = QStringLiteral("frmSetup"), client = QStringLiteral("frmClient"),
                  about = QStringLiteral("frmAbout");
    // An empty container name means the control must sit directly in the window's control area,
    // which controls() resolves through clientArea().
    const QString area, frame1 = QStringLiteral("Frame1"), frame2 = QStringLiteral("Frame2");
    auto row = [](const QString &window, const char *name, const char *kind,
                  const QString &container, const QString &text, QRect twips, bool hidden = false,
                  bool disabled = false, bool bold = false) {
        // Row names take the form frmSetup.Label7, so a failure names both the window and the
        // control.
        QTest::addRow("%s.%s", qPrintable(window), name)
            << window << QString::fromLatin1(name) << QString::fromLatin1(kind) << container << text
            << twips << hidden << disabled << bold;
    };
    const auto s = [](const char *text) { return QString::fromLatin1(text); };

    // Twip rectangles are x, y, width, height; at 15 twips a pixel Label7's 120, 120, 4335, 255
    // becomes 8, 8, 289, 17 pixels.
    row(setup, "Label7", "StatusLabel", area, QString(), {120, 120, 4335, 255});
    row(setup, "Frame1", "FrameControl", area, QString(), {120, 360, 4335, 1545});
    row(setup, "Label3", "QLabel", frame1, s("Broker Address:"), {240, 240, 1305, 285});
    row(setup, "txtHostAddress", "QLineEdit", frame1, QString(), {240, 480, 1785, 285});
    row(setup, "Label4", "QLabel", frame1, s("Port Number:"), {240, 840, 1185, 195});
    row(setup, "txtPort", "QLineEdit", frame1, s("1863"), {240, 1080, 1785, 285});
    row(setup, "cmdConnect", "QPushButton", frame1, s("Connect to Broker"), {2400, 480, 1455, 375});
    row(setup, "Command1", "QPushButton", frame1, s("Exit"), {2400, 990, 1455, 375});
    row(setup, "Frame2", "FrameControl", area, s("COMM Port"), {120, 2040, 4335, 615});
    row(setup, "Option1", "QRadioButton", frame2, s("1"), {720, 240, 615, 195});
    row(setup, "Option2", "QRadioButton", frame2, s("2"), {1560, 240, 735, 195});
    row(setup, "Option3", "QRadioButton", frame2, s("3"), {2520, 240, 615, 195});
    row(setup, "Option4", "QRadioButton", frame2, s("4"), {3480, 240, 615, 195});
    row(setup, "speed", "QListWidget", area, QString(), {2520, 2760, 855, 645});
    row(setup, "Label1", "QLabel", area, s("Playback Speed"), {960, 3000, 1335, 255});
    // The two trailing flags mark the setup Text1 as both hidden and disabled; the Altitude pair
    // below is hidden and bold.
    row(setup, "Text1", "QPlainTextEdit", area, QString(), {120, 3600, 4335, 405}, true, true);
    row(setup, "Label8", "QLabel", area, s("Altitude:"), {1080, 4200, 975, 255}, true, false, true);
    row(setup, "Label9", "QLabel", area, QString(), {2280, 4200, 1695, 255}, true, false, true);

    row(client, "Image1", "QLabel", area, QString(), {0, 0, 7830, 5370});
    row(client, "Label1", "QLabel", area, QString(), {0, 0, 7695, 375}, true, false, true);
    row(client, "Text1", "QLineEdit", area, QString(), {120, 4080, 7335, 375});
    row(client, "Command2", "QPushButton", area, s("&About"), {1200, 4560, 1455, 495});
    row(client, "Command1", "QPushButton", area, s("&Exit"), {4680, 4560, 1455, 495});
    row(client, "lblWarning", "QLabel", area, QString(), {120, 3555, 7335, 480}, true);

    row(about, "picIcon", "QLabel", area, QString(), {240, 240, 540, 540});
    row(about, "Label1", "QLabel", area, s("Tavrin"), {1080, 120, 4095, 255});
    // Rows with kOurWording only require some non-blank text, leaving the wording itself free to
    // change.
    row(about, "Label3", "QLabel", area, kOurWording, {1080, 480, 3735, 375});
    row(about, "lblVersion", "QLabel", area, s("Version 1.01"), {1050, 960, 3885, 225});
    row(about, "Text2", "QPlainTextEdit", area, kOurWording, {120, 1320, 5535, 1095});
    row(about, "Text1", "QPlainTextEdit", area, kOurWording, {120, 2520, 3135, 975});
    row(about, "cmdOK", "QPushButton", area, s("OK"), {4245, 2625, 1260, 345});
    row(about, "cmdSysInfo", "QPushButton", area, s("&System Info..."), {4260, 3075, 1245, 345});
}

void TestLayouts::controls()
{
    QFETCH(QString, window);
    QFETCH(QString, name);
    QFETCH(QString, kind);
    QFETCH(QString, container);
    QFETCH(QString, text);
    QFETCH(QRect, twips);
    QFETCH(bool, hidden);
    QFETCH(bool, disabled);
    QFETCH(bool, bold);

    Windows windows;
    QWidget *top = windows.window(window);
    const QList<QWidget *> found = top->findChildren<QWidget *>(name);
    // findChildren searches all descendants, so a second control with the same name anywhere in
    // the window fails here.
    QCOMPARE(found.size(), 1);
    QWidget *w = found.first();
    // className() gives the most-derived class, so Label7 must be a StatusLabel exactly, not a
    // plain QLabel.
    QCOMPARE(QString::fromLatin1(w->metaObject()->className()), kind);

    // Frame containers are looked up by name anywhere under the window; the parent must be that
    // exact widget.
    QWidget *expectedParent =
        container.isEmpty() ? windows.clientArea(window) : top->findChild<QWidget *>(container);
    QCOMPARE(w->parentWidget(), expectedParent);
    if (text == kOurWording)
        QVERIFY(!textOf(w).trimmed().isEmpty());
    else
        QCOMPARE(textOf(w), text);

    // Geometry is relative to the parent, so frame controls count from the frame's corner: Label3
    // at 240, 240 twips lands at 16, 16 inside Frame1.
    QCOMPARE(w->geometry(), TwipsRect(twips.x(), twips.y(), twips.width(), twips.height()));
    // The window is never shown in this test, so isVisible() would be false for every control;
    // isHidden() is true only for controls hidden explicitly.
    QCOMPARE(w->isHidden(), hidden);
    QCOMPARE(w->isEnabled(), !disabled);

    const QFont font = w->font();
    QCOMPARE(font.bold(), bold);
    // Bold controls must also use the full font: MS Sans Serif, 9.75 points, weight 700, neither
    // italic nor underlined.
    if (bold) {
        QCOMPARE(font.families().value(0), QStringLiteral("MS Sans Serif"));
        QCOMPARE(font.pointSizeF(), 9.75);
        QCOMPARE(font.weight(), QFont::Weight(700));
        QVERIFY(!font.italic() && !font.underline());
    }
}

void TestLayouts::windows_data()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<QSize>("clientSize");
    QTest::addColumn<bool>("fixed");
    QTest::addColumn<QString>("caption");

    QTest::newRow("setup") << QStringLiteral("frmSetup") << QSize(309, 310) << false
                           << QStringLiteral("Tavrin");
    QTest::newRow("client") << QStringLiteral("frmClient") << QSize(509, 359) << true << QString();
    QTest::newRow("about") << QStringLiteral("frmAbout") << QSize(382, 244) << true
                           << QStringLiteral("About Tavrin");
}

void TestLayouts::windows()
{
    QFETCH(QString, window);
    QFETCH(QSize, clientSize);
    QFETCH(bool, fixed);
    QFETCH(QString, caption);

    Windows windows;
    QWidget *w = windows.window(window);
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w));
    // For the setup window the size is taken from the central widget, so the menu bar's height is
    // not part of the 309 by 310 expected.
    QCOMPARE(windows.clientArea(window)->size(), clientSize);
    // A fixed window has equal minimum and maximum sizes; the setup window must stay resizable.
    QCOMPARE(w->minimumSize() == w->maximumSize(), fixed);
    if (caption.isEmpty()) {
        // "Tavrin" and a notice of where the program comes from.
        QVERIFY(w->windowTitle().startsWith(QLatin1String("Tavrin ")));
        // "Tavrin " is seven characters, so a title longer than twelve carries at least six more
        // after the name.
        QVERIFY(w->windowTitle().size() > 12);
    } else {
        QCOMPARE(w->windowTitle(), caption);
    }
    const QList<QSize> iconSizes = w->windowIcon().availableSizes();
    QVERIFY(iconSizes.contains(QSize(16, 16)));
    QVERIFY(iconSizes.contains(QSize(32, 32)));
}

void TestLayouts::tabOrder_data()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<QStringList>("order");

    QTest::newRow("setup") << QStringLiteral("frmSetup")
                           << QStringList{"txtHostAddress", "txtPort", "Option1",    "Option2",
                                          "Option3",        "Option4", "cmdConnect", "Command1",
                                          "Text1",          "speed"};
    QTest::newRow("client") << QStringLiteral("frmClient")
                            << QStringList{"Command1", "Text1", "Command2"};
    QTest::newRow("about") << QStringLiteral("frmAbout")
                           << QStringList{"cmdOK", "cmdSysInfo", "Text1", "Text2"};
}

void TestLayouts::tabOrder()
{
    QFETCH(QString, window);
    QFETCH(QStringList, order);

    Windows windows;
    // The whole list is compared, so an extra focusable named control fails as surely as a
    // misplaced one.
    QCOMPARE(tabChain(windows.window(window)), order);
}

void TestLayouts::colours_data()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QPalette::ColorRole>("role");
    QTest::addColumn<QColor>("colour");

    QTest::newRow("setup Label7 text") << QStringLiteral("frmSetup") << QStringLiteral("Label7")
                                       << QPalette::WindowText << QColor(0, 0, 0);
    QTest::newRow("client Label1 back") << QStringLiteral("frmClient") << QStringLiteral("Label1")
                                        << QPalette::Window << QColor(192, 255, 255);
    QTest::newRow("client Label1 text") << QStringLiteral("frmClient") << QStringLiteral("Label1")
                                        << QPalette::WindowText << QColor(0, 0, 255);
    QTest::newRow("client Text1 back") << QStringLiteral("frmClient") << QStringLiteral("Text1")
                                       << QPalette::Base << QColor(0, 0, 0);
    QTest::newRow("client Text1 text") << QStringLiteral("frmClient") << QStringLiteral("Text1")
                                       << QPalette::Text << QColor(0, 255, 0);
    QTest::newRow("client warning back")
        << QStringLiteral("frmClient") << QStringLiteral("lblWarning") << QPalette::Window
        << QColor(255, 255, 210);
    QTest::newRow("client warning text")
        << QStringLiteral("frmClient") << QStringLiteral("lblWarning") << QPalette::WindowText
        << QColor(139, 0, 0);
}

void TestLayouts::colours()
{
    QFETCH(QString, window);
    QFETCH(QString, name);
    QFETCH(QPalette::ColorRole, role);
    QFETCH(QColor, colour);

    Windows windows;
    auto *w = windows.window(window)->findChild<QWidget *>(name);
    QVERIFY(w);
    // Only the palette is read here; renderedColours checks that painting really uses it.
    QCOMPARE(w->palette().color(role), colour);
}

// The style must really paint with those colours, not only carry them.
void TestLayouts::renderedColours()
{
    Windows windows;
    const ClientControls &c = windows.clientControls;
    // Label1 and lblWarning start hidden, so they get text and are shown before the client window
    // is painted.
    c.Label1->setText(QStringLiteral("Saving to Log File test.log"));
    c.Label1->show();
    c.lblWarning->setText(QStringLiteral("Serial port 1 cannot be opened."));
    c.lblWarning->show();
    windows.client.show();
    QVERIFY(QTest::qWaitForWindowExposed(&windows.client));

    const QImage image = windows.client.grab().toImage();
    // The controls are direct children of the client widget, so their pos() plus an offset indexes
    // the grabbed image directly.
    const auto at = [&](QWidget *w, QPoint offset) { return image.pixelColor(w->pos() + offset); };
    // Label1 is 7695 twips, 513 pixels, wide, beyond the 509-pixel client width, so it is sampled
    // three pixels short of the window's right edge rather than its own.
    QCOMPARE(at(c.Label1, QPoint(windows.client.width() - 3, c.Label1->height() / 2)),
             QColor(192, 255, 255));
    QCOMPARE(at(c.Text1, QPoint(c.Text1->width() - 6, c.Text1->height() / 2)), QColor(0, 0, 0));
    QCOMPARE(at(c.lblWarning, QPoint(c.lblWarning->width() - 4, c.lblWarning->height() / 2)),
             QColor(255, 255, 210));
}

void TestLayouts::framesHoldTheirControls_data()
{
    QTest::addColumn<double>("dpi");
    QTest::newRow("96 DPI") << 96.0;
    QTest::newRow("192 DPI") << 192.0;
}

// Every control of a frame lies inside its box, below the line, and the caption sits on
// the line, clear of the controls: the tables place them so.
void TestLayouts::framesHoldTheirControls()
{
    QFETCH(double, dpi);

    Windows windows;
    const SetupControls &c = windows.setupControls;
    // At 96 DPI a pixel is 15 twips; the frame, its controls and its font grow with the DPI.
    const auto atDpi = [dpi](QRect pixels) {
        return TwipsRect(pixels.x() * 15, pixels.y() * 15, pixels.width() * 15,
                         pixels.height() * 15, dpi);
    };
    for (QGroupBox *box : {c.Frame1, c.Frame2}) {
        auto *frame = qobject_cast<FrameControl *>(box);
        QVERIFY(frame);
        QFont font = frame->font();
        // Rescales the font to the row's DPI as points times DPI over 72, rounded, so the
        // caption's metrics grow with the box.
        font.setPixelSize(int(std::lround(font.pointSizeF() * dpi / 72.0)));
        frame->setFont(font);
        frame->setGeometry(atDpi(frame->geometry()));
        const QList<QWidget *> controls =
            frame->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly);
        // Frame1 holds the two labels, two edits and two buttons of the table; Frame2 holds the
        // four option buttons.
        QCOMPARE(controls.size(), frame == c.Frame1 ? 6 : 4);

        // The line is two pixels thick on every side, grey then white.
        const QRect line = frame->lineRect();
        // Shrinks the line's rectangle by its two-pixel thickness on each side, giving the room
        // controls may occupy.
        const QRect inside = line.adjusted(2, 2, -2, -2);
        QCOMPARE(line.bottomRight(), frame->rect().bottomRight());
        for (QWidget *control : controls) {
            control->setGeometry(atDpi(control->geometry()));
            QVERIFY2(inside.contains(control->geometry()),
                     qPrintable(control->objectName() + QStringLiteral(" lies outside the box")));
        }

        const QRect caption = frame->captionRect();
        // Frame1 has no title in the table, so only Frame2 reaches the caption checks below.
        if (frame->title().isEmpty()) {
            QVERIFY(caption.isEmpty());
            continue;
        }
        // The caption's vertical centre must lie within one pixel of the line's top edge.
        QVERIFY(qAbs(caption.center().y() - line.top()) <= 1);
        QCOMPARE(caption.height(), frame->fontMetrics().height());
        // The text starts 120 twips in, at the screen's DPI, after a 30-twip gap.
        QCOMPARE(caption.left() + TwipsToPixels(30), TwipsToPixels(120));
        // The caption box must be strictly wider than the title's advance, leaving room on either
        // side.
        QVERIFY(caption.width() > frame->fontMetrics().horizontalAdvance(frame->title()));
        for (QWidget *control : controls)
            QVERIFY2(!caption.intersects(control->geometry()), qPrintable(control->objectName()));
    }
}

// The box and the caption as painted: the etched line at the frame's line, nothing above
// it, and a gap in it where the caption is written.
void TestLayouts::framesDrawn()
{
    Windows windows;
    windows.setup.show();
    QVERIFY(QTest::qWaitForWindowExposed(&windows.setup));
    for (QGroupBox *box : {windows.setupControls.Frame1, windows.setupControls.Frame2}) {
        auto *frame = qobject_cast<FrameControl *>(box);
        QVERIFY(frame);
        // rgb() drops alpha, so the colours compare equal to pixels read from the opaque RGB32
        // image.
        const QColor grey(frame->palette().color(QPalette::Dark).rgb());
        const QColor white(frame->palette().color(QPalette::Light).rgb());
        const QColor background(frame->palette().color(QPalette::Window).rgb());
        // The frame's own pixels over the window's background, without its controls.
        QImage image(frame->size(), QImage::Format_RGB32);
        image.fill(background);
        // Passing only DrawWindowBackground leaves out DrawChildren, so the frame's controls are
        // not painted over the line; the prefilled background shows wherever the frame paints
        // nothing.
        frame->render(&image, QPoint(), QRegion(), QWidget::DrawWindowBackground);
        const QRect line = frame->lineRect();
        const QRect caption = frame->captionRect();
        const auto at = [&image](int x, int y) { return QColor(image.pixel(x, y)); };

        // The middle column must lie right of the caption so it crosses the unbroken part of the
        // top line.
        const int middle = frame->width() / 2;
        QVERIFY(middle > caption.right());
        // Top and bottom edges are each grey then white, top to bottom; the left edge reads grey
        // and the right edge white.
        QCOMPARE(at(middle, line.top()), grey);
        QCOMPARE(at(middle, line.top() + 1), white);
        QCOMPARE(at(middle, line.bottom() - 1), grey);
        QCOMPARE(at(middle, line.bottom()), white);
        QCOMPARE(at(line.left(), line.center().y()), grey);
        QCOMPARE(at(line.right(), line.center().y()), white);
        for (int y = 0; y < line.top(); ++y)
            QCOMPARE(at(middle, y), background);

        if (caption.isEmpty()) {
            // An untitled frame has no gap, so the top line is grey even eight pixels in from the
            // left.
            QCOMPARE(at(line.left() + 8, line.top()), grey);
            continue;
        }
        // The gap runs exactly from caption.left() to caption.right(): the pixels either side of
        // it are grey, its ends are background.
        QCOMPARE(at(caption.left() - 1, line.top()), grey);
        QCOMPARE(at(caption.right() + 1, line.top()), grey);
        QCOMPARE(at(caption.left(), line.top()), background);
        QCOMPARE(at(caption.right(), line.top()), background);
        // Any pixel in the caption box differing from the background shows that the title text was
        // drawn.
        bool written = false;
        for (int x = caption.left(); x <= caption.right() && !written; ++x)
            for (int y = caption.top(); y <= caption.bottom() && !written; ++y)
                written = at(x, y) != background;
        QVERIFY2(written, "the caption was not painted");
    }
}

// The window's contents before its load step fills them in.
void TestLayouts::setupBeforeLoading()
{
    Windows windows;
    const SetupControls &c = windows.setupControls;
    // Option1 starts checked; clicking Option3 unchecks it, so the four option buttons act as one
    // exclusive group.
    QVERIFY(c.Option1->isChecked());
    QVERIFY(!c.Option2->isChecked() && !c.Option3->isChecked() && !c.Option4->isChecked());
    c.Option3->click();
    QVERIFY(c.Option3->isChecked());
    QVERIFY(!c.Option1->isChecked());

    QStringList items;
    for (int i = 0; i < c.speed->count(); ++i) {
        items << c.speed->item(i)->text();
        // Every speed item carries 0 as its user data until the load step fills it in.
        QCOMPARE(c.speed->item(i)->data(Qt::UserRole), QVariant(0));
    }
    QCOMPARE(items, (QStringList{"1", "2", "4", "8", "16", "32", "64", "128", "256"}));
    QVERIFY(!c.speed->isSortingEnabled());
    QCOMPARE(c.speed->currentRow(), -1);
    QVERIFY(c.speed->selectedItems().isEmpty());

    // Menu bar order is Logs, Output, Broker.
    const QList<QAction *> menus = windows.setup.menuBar()->actions();
    QCOMPARE(menus.size(), 3);
    QCOMPARE(menus.at(1)->menu(), c.Output);
    QCOMPARE(menus.at(2)->menu(), c.Broker);
    QCOMPARE(c.Broker->title(), QStringLiteral("&Broker"));
    QCOMPARE(c.Broker->actions(), (QList<QAction *>{c.Reconnect}));
    QCOMPARE(c.Reconnect->text(), QStringLiteral("&Reconnect to the Broker Automatically"));
    QVERIFY(c.Reconnect->isCheckable());
    QCOMPARE(c.Output->title(), QStringLiteral("&Output"));
    QCOMPARE(c.Output->actions(),
             (QList<QAction *>{c.NetworkOutput, c.TabletApps, c.SerialPorts}));
    QCOMPARE(c.NetworkOutput->text(), QStringLiteral("&Network Output..."));
    QCOMPARE(c.TabletApps->text(), QStringLiteral("&Tablet Apps..."));
    QCOMPARE(c.SerialPorts->text(), QStringLiteral("&Serial Ports..."));
    QCOMPARE(menus.first()->menu(), c.LogFile);
    QCOMPARE(c.LogFile->objectName(), QStringLiteral("LogFile"));
    QCOMPARE(c.LogFile->title(), QStringLiteral("&Logs"));
    const QList<QAction *> items2 = c.LogFile->actions();
    QCOMPARE(items2.size(), 3);
    QCOMPARE(items2[0], c.CreateLog);
    QCOMPARE(items2[1], c.PlayLog);
    QCOMPARE(items2[2], c.ExportLog);
    QCOMPARE(c.ExportLog->text(), QStringLiteral("&Export a Log..."));
    QCOMPARE(c.CreateLog->objectName(), QStringLiteral("CreateLog"));
    QCOMPARE(c.CreateLog->text(), QStringLiteral("&Create a Log"));
    QCOMPARE(c.PlayLog->objectName(), QStringLiteral("PlayLog"));
    QCOMPARE(c.PlayLog->text(), QStringLiteral("&Play a Log"));
    QVERIFY(c.cmdConnect->isDefault());
}

void TestLayouts::setupResizeMovesNothing()
{
    Windows windows;
    windows.setup.show();
    QVERIFY(QTest::qWaitForWindowExposed(&windows.setup));
    QWidget *area = windows.setup.centralWidget();
    // With no layout on the central widget nothing repositions controls when the window changes
    // size.
    QVERIFY(!area->layout());

    QHash<QWidget *, QRect> before;
    for (QWidget *w : area->findChildren<QWidget *>())
        before.insert(w, w->geometry());
    // A larger size, a size smaller than the 309 by 310 client area, and a taller one.
    for (const QSize size : {QSize(640, 520), QSize(180, 120), QSize(309, 400)}) {
        windows.setup.resize(size);
        // QTRY waits until the window reports the requested size before geometries are compared.
        QTRY_COMPARE(windows.setup.size(), size);
        for (auto it = before.cbegin(); it != before.cend(); ++it)
            QCOMPARE(it.key()->geometry(), it.value());
    }
}

void TestLayouts::setupEnter_data()
{
    QTest::addColumn<QString>("focus");
    QTest::addColumn<bool>("connectEnabled");
    QTest::addColumn<int>("connects");
    QTest::addColumn<int>("exits");

    // Each row expects Return and keypad Enter to click the named button once each, hence the
    // doubled counts below; with cmdConnect disabled neither key clicks anything.
    QTest::newRow("host box") << QStringLiteral("txtHostAddress") << true << 1 << 0;
    QTest::newRow("port box") << QStringLiteral("txtPort") << true << 1 << 0;
    QTest::newRow("option button") << QStringLiteral("Option3") << true << 1 << 0;
    QTest::newRow("speed list") << QStringLiteral("speed") << true << 1 << 0;
    QTest::newRow("connect button") << QStringLiteral("cmdConnect") << true << 1 << 0;
    QTest::newRow("exit button") << QStringLiteral("Command1") << true << 0 << 1;
    QTest::newRow("connect disabled") << QStringLiteral("txtPort") << false << 0 << 0;
}

void TestLayouts::setupEnter()
{
    QFETCH(QString, focus);
    QFETCH(bool, connectEnabled);
    QFETCH(int, connects);
    QFETCH(int, exits);

    Windows windows;
    const SetupControls &c = windows.setupControls;
    c.cmdConnect->setEnabled(connectEnabled);
    QSignalSpy connectSpy(c.cmdConnect, &QPushButton::clicked);
    QSignalSpy exitSpy(c.Command1, &QPushButton::clicked);
    showAndActivate(&windows.setup);
    auto *target = windows.setup.findChild<QWidget *>(focus);
    target->setFocus();
    // Focus settles only after activation, so the test waits until the target really has it.
    QTRY_COMPARE(QApplication::focusWidget(), target);

    QTest::keyClick(target, Qt::Key_Return);
    // Keypad Enter is sent with KeypadModifier, as a real keypad reports it.
    QTest::keyClick(target, Qt::Key_Enter, Qt::KeypadModifier);
    QCOMPARE(connectSpy.count(), 2 * connects);
    QCOMPARE(exitSpy.count(), 2 * exits);
}

void TestLayouts::setupAltLOpensLogs()
{
    Windows windows;
    showAndActivate(&windows.setup);
    windows.setupControls.txtHostAddress->setFocus();
    // The key goes to the window, not the focused edit, and must open the Logs menu through its &L
    // mnemonic.
    QTest::keyClick(&windows.setup, Qt::Key_L, Qt::AltModifier);
    QTRY_VERIFY(windows.setupControls.LogFile->isVisible());
    // Closing the popup keeps it from staying open past this test.
    windows.setupControls.LogFile->close();
}

void TestLayouts::clientFocusMovesExitTextAbout()
{
    Windows windows;
    const ClientControls &c = windows.clientControls;
    showAndActivate(&windows.client);
    // On activation focus starts on Exit; three Tabs then cycle Exit, Text1, About and back,
    // matching the client row of tabOrder.
    QTRY_COMPARE(QApplication::focusWidget(), c.Command1);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QTRY_COMPARE(QApplication::focusWidget(), c.Text1);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QTRY_COMPARE(QApplication::focusWidget(), c.Command2);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QTRY_COMPARE(QApplication::focusWidget(), c.Command1);
}

void TestLayouts::clientStatusTextSelectableNotEditable()
{
    Windows windows;
    QLineEdit *text = windows.clientControls.Text1;
    const QString sentence =
        QStringLiteral("$GPRMC,101112,A,5130.25,N,00007.50,W,250,90,010124,2,W");
    text->setText(sentence);
    showAndActivate(&windows.client);
    text->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), text);

    // Home then Shift+End selects the whole sentence; typing, Backspace, Delete and Ctrl+X over
    // that selection would all change an editable text, so an unchanged text shows it is
    // read-only.
    QTest::keyClick(text, Qt::Key_Home);
    QTest::keyClick(text, Qt::Key_End, Qt::ShiftModifier);
    QCOMPARE(text->selectedText(), sentence);
    QTest::keyClicks(text, QStringLiteral("typed"));
    QTest::keyClick(text, Qt::Key_Backspace);
    QTest::keyClick(text, Qt::Key_Delete);
    QTest::keyClick(text, Qt::Key_X, Qt::ControlModifier);
    QCOMPARE(text->text(), sentence);
}

void TestLayouts::clientPicture()
{
    Windows windows;
    const ClientControls &c = windows.clientControls;
    // The 914 by 622 picture is scaled into the 7830 by 5370 twip label, 522 by 358 pixels.
    QCOMPARE(c.Image1->pixmap().size(), QSize(914, 622));
    QVERIFY(c.Image1->hasScaledContents());
    QCOMPARE(c.Image1->size(), QSize(522, 358));
    QCOMPARE(c.Image1->focusPolicy(), Qt::NoFocus);
    // Beneath every other control, with the log notice over its top edge.
    const QList<QWidget *> stack =
        windows.client.findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly);
    // A widget's children are listed from the bottom of the stacking order up, so the picture must
    // come first.
    QCOMPARE(stack.first(), c.Image1);
    QVERIFY(stack.indexOf(c.Label1) > 0);
    QVERIFY(c.Image1->geometry().intersects(c.Label1->geometry()));
    // 522 pixels wide from x 0, its right edge 521 reaches past the 509-pixel client width.
    QVERIFY(c.Image1->geometry().right() >= windows.client.width());
}

void TestLayouts::aboutKeys_data()
{
    QTest::addColumn<QStringList>("focusSteps");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("okClicks");
    QTest::addColumn<int>("sysInfoClicks");
    QTest::addColumn<int>("rejects");

    QTest::newRow("Enter on OK") << QStringList{"cmdOK"} << int(Qt::Key_Return) << 1 << 0 << 0;
    QTest::newRow("Enter in warning") << QStringList{"Text2"} << int(Qt::Key_Return) << 1 << 0 << 0;
    // Focus passes through System Info before reaching the note; Enter must still click OK, so
    // System Info stops acting as default once focus leaves it.
    QTest::newRow("Enter in note after System Info")
        << QStringList{"cmdSysInfo", "Text1"} << int(Qt::Key_Enter) << 1 << 0 << 0;
    QTest::newRow("Enter on System Info")
        << QStringList{"cmdSysInfo"} << int(Qt::Key_Return) << 0 << 1 << 0;
    QTest::newRow("Esc on System Info")
        << QStringList{"cmdSysInfo"} << int(Qt::Key_Escape) << 0 << 0 << 1;
    QTest::newRow("Esc in warning") << QStringList{"Text2"} << int(Qt::Key_Escape) << 0 << 0 << 1;
}

// Esc reaches the dialog's reject, which the about window answers as "OK".
void TestLayouts::aboutKeys()
{
    QFETCH(QStringList, focusSteps);
    QFETCH(int, key);
    QFETCH(int, okClicks);
    QFETCH(int, sysInfoClicks);
    QFETCH(int, rejects);

    Windows windows;
    const AboutControls &c = windows.aboutControls;
    QSignalSpy okSpy(c.cmdOK, &QPushButton::clicked);
    QSignalSpy sysInfoSpy(c.cmdSysInfo, &QPushButton::clicked);
    QSignalSpy rejectSpy(&windows.about, &QDialog::rejected);
    showAndActivate(&windows.about);
    QTRY_COMPARE(QApplication::focusWidget(), c.cmdOK);
    for (const QString &name : focusSteps) {
        auto *w = windows.about.findChild<QWidget *>(name);
        // TabFocusReason makes each move look like Tab arriving at the control.
        w->setFocus(Qt::TabFocusReason);
        QTRY_COMPARE(QApplication::focusWidget(), w);
    }
    // Keypad Enter needs KeypadModifier; Return and Escape go without.
    const auto modifiers = key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier;
    QTest::keyClick(QApplication::focusWidget(), Qt::Key(key), modifiers);
    QCOMPARE(okSpy.count(), okClicks);
    QCOMPARE(sysInfoSpy.count(), sysInfoClicks);
    QCOMPARE(rejectSpy.count(), rejects);
}

void TestLayouts::aboutTexts()
{
    Windows windows;
    const AboutControls &c = windows.aboutControls;
    // Lines ended by CR LF each: the last line break leaves an empty last block.
    const QStringList warning = c.Text2->toPlainText().split(QLatin1Char('\n'));
    QCOMPARE(warning.size(), 6);
    QVERIFY(warning.last().isEmpty());
    // No line may keep a carriage return, so each CR LF pair became one line break, not two.
    for (int i = 0; i < 5; ++i)
        QVERIFY2(!warning[i].isEmpty() && !warning[i].contains(QLatin1Char('\r')),
                 qPrintable(warning[i]));
    const QStringList note = c.Text1->toPlainText().split(QLatin1Char('\n'));
    // The note splits into five parts, the second of them empty, a blank line after the first.
    QCOMPARE(note.size(), 5);
    QVERIFY(!note[0].isEmpty() && note[1].isEmpty() && !note[2].isEmpty() && !note[3].isEmpty());

    for (QPlainTextEdit *box : {c.Text1, c.Text2}) {
        QVERIFY(box->isReadOnly());
        QVERIFY(box->textInteractionFlags() & Qt::TextSelectableByKeyboard);
        // The boxes' base colour equals the dialog's button colour, so they take the dialog's face
        // colour instead of a white field.
        QCOMPARE(box->palette().color(QPalette::Base),
                 windows.about.palette().color(QPalette::Button));
    }
    QVERIFY(c.cmdOK->isDefault());
    QVERIFY(!c.cmdSysInfo->isDefault());
    // The 32 by 32 icon sits in picIcon's 540-twip, 36-pixel box.
    QCOMPARE(c.picIcon->pixmap().size(), QSize(32, 32));
}

void TestLayouts::aboutSeparator()
{
    Windows windows;
    const AboutControls &c = windows.aboutControls;
    const QList<LineControl *> lines = windows.about.findChildren<LineControl *>();
    QCOMPARE(lines.size(), 2);
    // findChildren lists widgets in stacking order, so the grey Line1_1 lies beneath the white
    // Line1_0.
    QCOMPARE(lines[0], c.Line1[1]);
    QCOMPARE(c.Line1[1]->objectName(), QStringLiteral("Line1_1"));
    QCOMPARE(c.Line1[0]->objectName(), QStringLiteral("Line1_0"));
    QCOMPARE(c.Line1[1]->colour(), QColor(128, 128, 128));
    QCOMPARE(c.Line1[0]->colour(), QColor(255, 255, 255));

    windows.about.show();
    QVERIFY(QTest::qWaitForWindowExposed(&windows.about));
    const QImage image = windows.about.grab().toImage();
    // Grey from (90, 2445) and white, two pixels wide, from (105, 2460), both up to
    // 5654 twips: pixels 6..376 of row 163, and 7..376 of rows 164 and 165.
    for (int x : {6, 7, 200, 376}) {
        QCOMPARE(image.pixelColor(x, 163), QColor(128, 128, 128));
        if (x >= 7) {
            QCOMPARE(image.pixelColor(x, 164), QColor(255, 255, 255));
            QCOMPARE(image.pixelColor(x, 165), QColor(255, 255, 255));
        }
    }
    // Pixel 377 lies past 5654 twips, where the grey stops.
    QVERIFY(image.pixelColor(377, 163) != QColor(128, 128, 128));
    // The white line starts at pixel 7, so pixel 6 of row 164 is not white.
    QVERIFY(image.pixelColor(6, 164) != QColor(255, 255, 255));
}

// Pictures of the three windows for the documentation, written to the build tree.
void TestLayouts::screenshots()
{
    // Uses TAVRIN_BUILD_DIR when set, else the working directory.
    const QString base = qEnvironmentVariable("TAVRIN_BUILD_DIR", QDir::currentPath());
    QDir dir(base);
    // mkpath also succeeds when the folder already exists, so repeated runs overwrite the same
    // files.
    QVERIFY(dir.mkpath(QStringLiteral("screenshots")));
    QVERIFY(dir.cd(QStringLiteral("screenshots")));

    Windows windows;
    // As the windows look once the program has loaded them.
    windows.setupControls.txtHostAddress->setText(QStringLiteral("127.0.0.1"));
    // Selects the first speed, "1", as a loaded window would show.
    windows.setupControls.speed->setCurrentRow(0);
    windows.clientControls.Text1->setText(
        QStringLiteral("$GPRMC,101112,A,5130.25,N,00007.50,W,250,90,010124,2,W"));
    // The casts give the braced list one element type, QWidget pointer, for the three differently
    // typed windows.
    for (QWidget *w : {static_cast<QWidget *>(&windows.setup), &windows.client,
                       static_cast<QWidget *>(&windows.about)}) {
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w));
    }
    // save() picks PNG from the file extension and fails if the file cannot be written.
    QVERIFY(windows.setup.grab().save(dir.filePath(QStringLiteral("setup.png"))));
    QVERIFY(windows.client.grab().save(dir.filePath(QStringLiteral("client.png"))));
    QVERIFY(windows.about.grab().save(dir.filePath(QStringLiteral("about.png"))));
}

QTEST_MAIN(TestLayouts)
#include "tst_layouts.moc"
