#pragma once

#include <QGuiApplication>
#include <QRect>
#include <QScreen>

#include <cmath>

// Window geometry is kept in twips (1/1440 inch) and turned into pixels at the
// screen's logical DPI: 15 twips make a pixel at 96 DPI.
inline double LogicalDpi()
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    return screen ? screen->logicalDotsPerInch() : 96.0;
}

inline int TwipsToPixels(int twips, double dpi = LogicalDpi())
{
    return int(std::lround(twips * dpi / 1440.0));
}

inline QRect TwipsRect(int left, int top, int width, int height, double dpi = LogicalDpi())
{
    return QRect(TwipsToPixels(left, dpi), TwipsToPixels(top, dpi), TwipsToPixels(width, dpi),
                 TwipsToPixels(height, dpi));
}
