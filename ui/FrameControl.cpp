/*
 * Draws a group box whose etched line runs at half the font height and breaks behind the caption.
 * paintEvent() clips and draws using the geometry from lineRect() and captionRect(), with the
 * caption a fixed twip distance from the left edge and padded on both sides.
 */
#include "ui/FrameControl.h"

#include "ui/Twips.h"

#include <QPainter>
#include <QStyle>
#include <QStyleOption>
#include <qdrawutil.h>

namespace {

// Where the caption's gap starts, and the room left on either side of its text.
constexpr int kCaptionLeftTwips = 90;
constexpr int kCaptionPaddingTwips = 30;

} // namespace

FrameControl::FrameControl(QWidget *parent)
    : QGroupBox(parent)
{}

FrameControl::FrameControl(const QString &title, QWidget *parent)
    : QGroupBox(title, parent)
{}

QRect FrameControl::lineRect() const
{
    // With a font 16 pixels high, the line starts at y = 8 and the box is 8 pixels shorter than
    // the widget.
    const int top = fontMetrics().height() / 2;
    return QRect(0, top, width(), height() - top);
}

QRect FrameControl::captionRect() const
{
    if (title().isEmpty())
        return {};
    const QFontMetrics metrics = fontMetrics();
    const int padding = TwipsToPixels(kCaptionPaddingTwips);
    // The width is measured with mnemonics shown, so an "&" adds no width.
    const int textWidth = metrics.size(Qt::TextShowMnemonic, title()).width();
    return QRect(TwipsToPixels(kCaptionLeftTwips), 0, textWidth + 2 * padding, metrics.height());
}

void FrameControl::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QRect caption = captionRect();

    // Grey line and white line, the box's etched edge, with the caption's gap left out.
    painter.setClipRegion(QRegion(rect()).subtracted(caption));
    qDrawShadeRect(&painter, lineRect(), palette(), true, 1, 0);
    painter.setClipping(false);

    if (caption.isEmpty())
        return;
    QStyleOption option;
    option.initFrom(this);
    const bool underline = style()->styleHint(QStyle::SH_UnderlineShortcut, &option, this);
    const int padding = TwipsToPixels(kCaptionPaddingTwips);
    // The text sits inside the padding, and shortcut letters are underlined only when the style
    // asks for it.
    style()->drawItemText(&painter, caption.adjusted(padding, 0, -padding, 0),
                          Qt::AlignLeft | Qt::AlignTop |
                              (underline ? Qt::TextShowMnemonic : Qt::TextHideMnemonic),
                          palette(), isEnabled(), title(), QPalette::WindowText);
}
