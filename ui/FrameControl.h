#pragma once

#include <QGroupBox>

// A frame around a group of controls, drawn the way the windows' tables place them: the
// controls count from the frame's top-left corner, its etched line runs at half the
// caption's height, and the caption sits on that line, which breaks behind it. Qt's own
// group box draws its line below the caption instead, across the first row of controls.
// It draws no check box.
class FrameControl : public QGroupBox
{
    Q_OBJECT

public:
    explicit FrameControl(QWidget *parent = nullptr);
    explicit FrameControl(const QString &title, QWidget *parent = nullptr);

    // The drawn box; its top edge is the frame's line.
    QRect lineRect() const;
    // The caption and the gap it leaves in the line; empty when there is no caption.
    QRect captionRect() const;

protected:
    void paintEvent(QPaintEvent *event) override;
};
