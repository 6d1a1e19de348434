#pragma once

#include "logs/LogSummary.h"

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QPointF>
#include <QPolygonF>
#include <QRectF>
#include <QString>

struct TrackPoint;

// A picture of a flight: the track on a latitude/longitude grid, to scale, coloured by
// altitude, with its start and end marked; below it the altitude over the flight. It is
// drawn as the points come, from the bounds a first reading of the log gave, so no point
// is kept. Text needs a QGuiApplication (the offscreen platform will do).
class TrackPicture
{
public:
    static constexpr int kWidth = 1200;
    static constexpr int kHeight = 900;

    TrackPicture(const LogSummary &summary, const QString &title);
    // The panels of the map and of the altitude profile in the picture; their frames are
    // drawn on these rectangles' edges.
    static QRectF mapArea();
    static QRectF profileArea();
    TrackPicture(const TrackPicture &) = delete;
    TrackPicture &operator=(const TrackPicture &) = delete;

    void add(const TrackPoint &point);
    // Draws what goes on top of the track and hands the picture over.
    QImage finish();

private:
    // A line drawn in pieces of one colour, skipping points less than a pixel apart.
    struct Stroke
    {
        QPolygonF points;
        QColor colour;
    };

    QPointF mapPosition(double latitude, double longitude) const;
    QColor altitudeColour(double feet) const;
    qreal profileY(double feet) const;
    void extend(Stroke &stroke, QPointF at, const QColor &colour, qreal width);
    void flush(Stroke &stroke, qreal width);
    void drawHeader(const QString &title);
    void drawGrid();
    void drawProfileFrame();
    void drawTimeTick(qreal x, const QDateTime &time);
    void drawMarker(QPointF at, const QColor &colour, const QString &label, bool square);
    void drawScaleBar();
    void drawLegend();

    LogSummary m_summary;
    QImage m_image;
    QPainter m_painter;

    QRectF m_mapRect;
    QRectF m_profileRect;
    // Map projection: x = longitude × cos(middle latitude), y = latitude, both × m_scale.
    double m_cosLatitude = 1;
    double m_scale = 1;
    double m_centreX = 0;
    double m_centreY = 0;
    // Profile axes.
    double m_floorFt = 0;
    double m_ceilingFt = 1;
    qint64 m_tickSeconds = 60;

    qint64 m_index = 0;
    Stroke m_track;
    Stroke m_profile;
    QPointF m_start;
    QPointF m_end;
    qint64 m_lastTick = 0;
    qreal m_lastLabelX = -1e9;
    QDateTime m_lastTime;
    qint64 m_forwardMs = 0; // as LogSummary::forwardMs, up to the point last added
};
