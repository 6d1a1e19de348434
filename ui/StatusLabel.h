#pragma once

#include <QLabel>

class QFontMetrics;

// `text` made to fit `width` on one line. The longest run without blanks, most often a
// path or a file name, gives way first, in its middle; when that is not enough, the
// middle of the whole text does.
QString FitStatusText(const QString &text, const QFontMetrics &metrics, int width);

// A one-line status line. Its text stays whole, for whoever reads it; what is drawn is
// the text fitted to the label's width, so nothing wraps below the label's edge.
class StatusLabel : public QLabel
{
    Q_OBJECT

public:
    explicit StatusLabel(QWidget *parent = nullptr);

    // The text as drawn.
    QString shownText() const;

protected:
    void paintEvent(QPaintEvent *event) override;
};
