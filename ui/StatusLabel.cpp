/*
 * Draws a label's text fitted to its width on one line and leaves the stored text whole.
 */
#include "ui/StatusLabel.h"

#include <QFontMetrics>
#include <QPainter>
#include <QStyle>

QString FitStatusText(const QString &text, const QFontMetrics &metrics, int width)
{
    if (metrics.horizontalAdvance(text) <= width)
        return text;

    qsizetype start = 0;
    qsizetype length = 0;
    // Splits the text at blanks and keeps the longest run; with "open C:\a\b.log now", the path
    // wins, and on a tie the first run is kept, since only a longer one replaces it.
    for (qsizetype i = 0; i < text.size();) {
        const qsizetype end = text.indexOf(QLatin1Char(' '), i);
        const qsizetype runEnd = end < 0 ? text.size() : end;
        if (runEnd - i > length) {
            start = i;
            length = runEnd - i;
        }
        // Jumps past the blank; two blanks in a row give an empty run, which never wins.
        i = runEnd + 1;
    }
    const QString run = text.mid(start, length);
    const QString before = text.left(start);
    const QString after = text.mid(start + length);
    const int room = width - metrics.horizontalAdvance(before) - metrics.horizontalAdvance(after);
    // Worth it only while something of both ends of the run stays readable.
    const QString least = run.left(3) + QChar(0x2026) + run.right(3);
    // If the room left cannot hold three characters from each end plus the ellipsis, or the fitted
    // text still overflows, the middle of the whole text is elided instead.
    if (room >= metrics.horizontalAdvance(least)) {
        const QString fitted = before + metrics.elidedText(run, Qt::ElideMiddle, room) + after;
        if (metrics.horizontalAdvance(fitted) <= width)
            return fitted;
    }
    return metrics.elidedText(text, Qt::ElideMiddle, width);
}

StatusLabel::StatusLabel(QWidget *parent)
    : QLabel(parent)
{
    setWordWrap(false);
    setTextFormat(Qt::PlainText);
}

QString StatusLabel::shownText() const
{
    // Fitted to the contents rectangle, which leaves out the frame and margins.
    return FitStatusText(text(), fontMetrics(), contentsRect().width());
}

void StatusLabel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    style()->drawItemText(&painter, contentsRect(), int(alignment()), palette(), isEnabled(),
                          shownText(), foregroundRole());
}
