/*
 * Moves the window so its centre sits at the centre of the primary screen's full area; without a
 * primary screen it stays put.
 */
#include "ui/CentreOnScreen.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

void CentreOnScreen(QWidget *window)
{
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->geometry();
        window->move(area.width() / 2 - window->width() / 2,
                     area.height() / 2 - window->height() / 2);
    }
}
