/*
 * Paints a flight log into one fixed-size image: a north-up map of the track coloured by altitude,
 * with an altitude profile along the flight's forward time below it. The constructor takes every
 * scale from the LogSummary, paints the header, map grid and profile frame, and leaves the painter
 * open on the image. add() is then given each point in log order and grows two strokes, the map
 * track and the profile line, painting them in pieces. finish() paints the rest, the frames, scale
 * bar, legend and markers, ends the painter and returns the image.
 */
#include "logs/TrackPicture.h"

#include "logs/TrackPoint.h"

#include <QFont>
#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainterPath>
#include <QPen>

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace {

// Layout, in pixels of the 1200 × 900 picture.
constexpr qreal kLeft = 96;
// This is the right margin. The map and the profile both run from kLeft to kWidth - kRight, so
// their x extents match.
constexpr qreal kRight = 28;
constexpr qreal kMapTop = 78;
constexpr qreal kMapBottom = 604;
constexpr qreal kProfileTop = 660;
constexpr qreal kProfileBottom = 856;
// Space between an axis and its labels.
constexpr qreal kLabelGap = 8;
constexpr int kTextPx = 13;
constexpr int kTitlePx = 20;

// The track keeps a twentieth of the map free on every side.
constexpr double kMargin = 0.05;
// A parked aircraft still gets a map about a nautical mile across.
constexpr double kLeastSpanDegrees = 0.02;
// At most this many grid pieces per map axis; stepFor picks the first step that keeps within it.
constexpr int kMostGridLines = 7;
constexpr int kMostAltitudeLines = 5;
constexpr int kMostTimeTicks = 8;
// A time label closer than this to the last label drawn is left out, though its tick line still
// shows.
constexpr qreal kLeastLabelSpacing = 56;
constexpr qreal kScaleBarPx = 140;
// Points closer than this to the last one drawn add nothing a viewer can see.
constexpr qreal kLeastStep = 0.75;
// A piece of stroke is painted once it holds this many points, so a long flight in one colour is
// not kept as a single polyline.
constexpr qsizetype kStrokePoints = 1024;
// Altitude colours are rounded to 25 levels, 0 to 24 twenty-fourths; see altitudeColour.
constexpr int kColourBands = 24;
constexpr qreal kTrackWidth = 3;
constexpr qreal kProfileWidth = 2;
// Alpha of the fill under the profile line, out of 255.
constexpr int kFillAlpha = 60;
// Pixels between the profile's frame and the highest altitude it shows, so that level
// flight at the top stands clear of the frame.
constexpr qreal kProfileHeadroom = 12;

const QColor kPaper(0xf6, 0xf3, 0xec);
const QColor kPanel(0xff, 0xff, 0xfc);
const QColor kGrid(0xd4, 0xd0, 0xc6);
const QColor kFrame(0x9a, 0x96, 0x8c);
const QColor kInk(0x2b, 0x2a, 0x28);
const QColor kQuietInk(0x6b, 0x68, 0x62);
const QColor kNoAltitude(0x8c, 0x8c, 0x8c);
const QColor kStartColour(0x2e, 0x9e, 0x44);
const QColor kEndColour(0xb8, 0x24, 0x2a);
// Low to high: deep blue, purple, pink, orange.
const std::array<QColor, 4> kAltitudeStops{QColor(0x1b, 0x2a, 0x9c), QColor(0x7e, 0x03, 0xa8),
                                           QColor(0xcc, 0x47, 0x78), QColor(0xf0, 0x85, 0x2a)};

const QString kFontFamily = QStringLiteral("DejaVu Sans");

QFont font(int pixels, bool bold = false)
{
    QFont f(kFontFamily);
    f.setPixelSize(pixels);
    f.setBold(bold);
    return f;
}

// The first of `steps` that cuts `span` into at most `most` pieces, or the last.
template<size_t N> double stepFor(double span, const std::array<double, N> &steps, int most)
{
    // Example with the time steps: for a span of 1000 s and at most 8 pieces, 1000/60 and 1000/120
    // are both over 8, but 1000/300 is 3.3, so the step is 300 s.
    for (double step : steps) {
        if (span / step <= most)
            return step;
    }
    return steps.back();
}

// Feet between altitude grid lines: the round figures of a flight first, then 1, 2, 2.5 or
// 5 times a power of ten for heights no aircraft reaches, so the profile always has at
// most kMostAltitudeLines pieces, whatever the log holds.
double altitudeStep(double span)
{
    static constexpr std::array<double, 11> kFeetSteps{100,  200,  250,   500,   1000, 2000,
                                                       2500, 5000, 10000, 20000, 50000};
    // The test is written negated so that a NaN span also takes the table. Example: 12 000 ft
    // gives 6 pieces of 2000, then 4.8 pieces of 2500, so the step is 2500.
    if (!(span / kFeetSteps.back() > kMostAltitudeLines))
        return stepFor(span, kFeetSteps, kMostAltitudeLines);
    // Past the table, decade is the power of ten at or below a fifth of the span. Example: for 1
    // 000 000 ft a fifth is 200 000, so decade is 100 000. One decade gives 10 pieces and two give
    // 5, so the step is 200 000.
    const double decade = std::pow(10.0, std::floor(std::log10(span / kMostAltitudeLines)));
    for (const double times : {1.0, 2.0, 2.5, 5.0}) {
        if (span / (times * decade) <= kMostAltitudeLines)
            return times * decade;
    }
    // Since decade is at most span/5 and span/5 is less than ten decades, ten decades cut the span
    // into fewer than five pieces.
    return 10 * decade;
}

// Beyond this many feet the profile is cut off: it keeps the axis and its arithmetic finite.
constexpr double kFarthestFt = 1e300;

// 51°30′N, 0°15′W, 0°: whole minutes are all a grid needs.
QString angleLabel(qint64 minutes, QChar positive, QChar negative)
{
    // Examples: 3090 gives 51°30′N, -15 gives 0°15′W, and 0 gives 0° with no letter.
    const qint64 whole = std::abs(minutes);
    QString text = QString::number(whole / 60) + QChar(0x00b0);
    if (whole % 60 != 0)
        text += QString::number(whole % 60) + QChar(0x2032);
    if (minutes != 0)
        text += minutes > 0 ? positive : negative;
    return text;
}

double radians(double degrees)
{
    return degrees * std::numbers::pi / 180.0;
}

QColor mix(const QColor &a, const QColor &b, double t)
{
    // Each channel is mixed in a straight line: t = 0 gives a, and t = 1 gives b.
    return QColor::fromRgbF(float(a.redF() + (b.redF() - a.redF()) * t),
                            float(a.greenF() + (b.greenF() - a.greenF()) * t),
                            float(a.blueF() + (b.blueF() - a.blueF()) * t));
}

// Half the width of the white edge around text on the map.
constexpr qreal kHalo = 2;

void haloText(QPainter &painter, QPointF at, const QString &text, const QFont &f,
              const QColor &colour)
{
    QPainterPath path;
    // As a path the text can be stroked. A white pen 2 × kHalo wide is drawn first, then the fill
    // on top, leaving kHalo of white outside the glyphs. save() and restore() leave the caller's
    // pen and brush as they were.
    path.addText(at, f, text);
    painter.save();
    painter.setPen(
        QPen(QColor(255, 255, 255, 220), 2 * kHalo, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(path);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    painter.drawPath(path);
    painter.restore();
}

} // namespace

TrackPicture::TrackPicture(const LogSummary &summary, const QString &title)
    : m_summary(summary)
    , m_image(kWidth, kHeight, QImage::Format_RGB32)
{
    // A new QImage holds undefined pixels, so the background is filled before anything is painted.
    m_image.fill(kPaper);
    // The painter stays active on m_image until finish() ends it; add() and every draw method
    // paint through it.
    m_painter.begin(&m_image);
    m_painter.setRenderHint(QPainter::Antialiasing);
    m_painter.setFont(font(kTextPx));
    m_mapRect = mapArea();
    m_profileRect = profileArea();

    // Without points the map's scale and centre are not worked out; drawGrid and finish() then
    // paint no map content.
    if (summary.points() > 0) {
        // West and east go through the summary's unwrappedLongitude, the same mapping mapPosition
        // uses, so the track and the frame share one x axis.
        const double west = summary.unwrappedLongitude(summary.west());
        const double east = summary.unwrappedLongitude(summary.east());
        const double middle = (summary.south() + summary.north()) / 2;
        // Near a pole the cosine goes to nothing; a floor keeps the map finite.
        m_cosLatitude = std::max(std::cos(radians(middle)), 0.05);
        // Both spans are in degrees of latitude: longitude is shrunk by the cosine so that a
        // degree east and a degree north cover the same ground per pixel. Each span is at least
        // kLeastSpanDegrees.
        const double spanX = std::max((east - west) * m_cosLatitude, kLeastSpanDegrees);
        const double spanY = std::max(summary.north() - summary.south(), kLeastSpanDegrees);
        // The scale in pixels per degree is the smaller of the two fits, with kMargin added on
        // each side, so the track fits both ways and the other axis shows more than the track.
        // Example: the map is 526 px high, so a north-south span of 0.5° allows 526 / 0.55 = 956
        // px per degree, if the width allows as much.
        m_scale = std::min(m_mapRect.width() / (spanX * (1 + 2 * kMargin)),
                           m_mapRect.height() / (spanY * (1 + 2 * kMargin)));
        // The centre is in projected units, longitude times the cosine, because mapPosition
        // subtracts it in those units.
        m_centreX = (west + east) / 2 * m_cosLatitude;
        m_centreY = middle;
    }

    if (summary.hasAltitude()) {
        // The floor takes in 0 ft, or the lowest altitude when that is below 0; clamping keeps
        // infinities out. Example: for 350 to 7200 ft the floor is 0 and the span 7200, giving a
        // step of 2000 (3.6 pieces) and a ceiling of 8000.
        m_floorFt = std::clamp(std::min(0.0, summary.lowestFt()), -kFarthestFt, 0.0);
        const double highest = std::clamp(summary.highestFt(), -kFarthestFt, kFarthestFt);
        const double step = altitudeStep(highest - m_floorFt);
        m_floorFt = std::floor(m_floorFt / step) * step;
        // The ceiling is kept at least one step above the floor. A log held at 0 ft gets a step of
        // 100 and a ceiling of 100, so the profile's height in feet is not zero.
        m_ceilingFt = std::max(std::ceil(highest / step) * step, m_floorFt + step);
    }
    static constexpr std::array<double, 13> kTickSteps{
        60, 120, 300, 600, 900, 1800, 3600, 7200, 10800, 21600, 43200, 86400, 7 * 86400};
    // The span runs from the first time to the last, and counts backwards too. With no points it
    // is 0, which gives the 60 s step.
    const double span =
        summary.points() > 0 ? std::abs(double(summary.firstTime().secsTo(summary.lastTime()))) : 0;
    m_tickSeconds = qint64(stepFor(span, kTickSteps, kMostTimeTicks));

    // The background layers come first; add() and finish() paint the track and profile over them.
    drawHeader(title);
    drawGrid();
    drawProfileFrame();
}

QRectF TrackPicture::mapArea()
{
    return QRectF(QPointF(kLeft, kMapTop), QPointF(kWidth - kRight, kMapBottom));
}

QRectF TrackPicture::profileArea()
{
    return QRectF(QPointF(kLeft, kProfileTop), QPointF(kWidth - kRight, kProfileBottom));
}

QPointF TrackPicture::mapPosition(double latitude, double longitude) const
{
    // Image y grows downward, so latitude is subtracted to put north up.
    const double x = m_summary.unwrappedLongitude(longitude) * m_cosLatitude;
    return {m_mapRect.center().x() + (x - m_centreX) * m_scale,
            m_mapRect.center().y() - (latitude - m_centreY) * m_scale};
}

QColor TrackPicture::altitudeColour(double feet) const
{
    // A point without altitude is grey, and so is every point when the log holds no altitude.
    if (std::isnan(feet) || !m_summary.hasAltitude())
        return kNoAltitude;
    // In halves, so that the largest doubles at both ends do not add up to infinity.
    const double range = m_summary.highestFt() / 2 - m_summary.lowestFt() / 2;
    // t is the point's place between the lowest and highest altitude, from 0 to 1. A log at a
    // single altitude gives 0.5, the middle of the scale.
    double t = range > 0 ? (feet / 2 - m_summary.lowestFt() / 2) / range : 0.5;
    // Bands, so that a stroke keeps its colour for a while and is drawn in long pieces.
    t = std::round(std::clamp(t, 0.0, 1.0) * kColourBands) / kColourBands;
    const double at = t * double(kAltitudeStops.size() - 1);
    // Example: t = 0.25 gives at = 0.75, three quarters of the way from the first stop to the
    // second. t = 1 gives at = 3; min keeps low at 2 so that low + 1 stays in the array, and the
    // mix at 1 gives the last stop.
    const size_t low = std::min(size_t(at), kAltitudeStops.size() - 2);
    return mix(kAltitudeStops[low], kAltitudeStops[low + 1], at - double(low));
}

void TrackPicture::flush(Stroke &stroke, qreal width)
{
    // Only the profile stroke gets a fill: its points closed down to the profile's bottom, in its
    // colour made translucent.
    if (stroke.points.size() >= 2 && &stroke == &m_profile) {
        // The area under the line, in pieces that meet without a seam: without
        // antialiasing, pieces that share an edge cover each pixel once.
        QPolygonF area = stroke.points;
        area << QPointF(area.constLast().x(), m_profileRect.bottom())
             << QPointF(area.constFirst().x(), m_profileRect.bottom());
        QColor fill = stroke.colour;
        fill.setAlpha(kFillAlpha);
        m_painter.save();
        m_painter.setRenderHint(QPainter::Antialiasing, false);
        m_painter.setPen(Qt::NoPen);
        m_painter.setBrush(fill);
        m_painter.drawPolygon(area);
        m_painter.restore();
    }
    // A piece with a single point draws no line and is simply cleared.
    if (stroke.points.size() >= 2) {
        m_painter.setPen(QPen(stroke.colour, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        m_painter.setBrush(Qt::NoBrush);
        m_painter.drawPolyline(stroke.points);
    }
    stroke.points.clear();
}

void TrackPicture::extend(Stroke &stroke, QPointF at, const QColor &colour, qreal width)
{
    // A new piece starts with its first point and takes that point's colour.
    if (stroke.points.isEmpty()) {
        stroke.points.append(at);
        stroke.colour = colour;
        return;
    }
    const QPointF step = at - stroke.points.constLast();
    // A point in the same colour that lies within kLeastStep of the last kept point on both axes
    // is skipped. A point whose colour differs is never skipped.
    if (colour == stroke.colour && std::abs(step.x()) < kLeastStep &&
        std::abs(step.y()) < kLeastStep)
        return;
    // The point ends the current piece in its old colour. On a colour change or a full piece, that
    // piece is painted and a new one begins at the same point.
    stroke.points.append(at);
    if (colour != stroke.colour || stroke.points.size() >= kStrokePoints) {
        // The piece ends where the next begins, so the line has no gaps.
        flush(stroke, width);
        stroke.points.append(at);
        stroke.colour = colour;
    }
}

void TrackPicture::add(const TrackPoint &point)
{
    const QColor colour = altitudeColour(point.altitude);
    const QPointF at = mapPosition(point.latitude, point.longitude);
    // The start and end markers go at the first and last points' map positions.
    if (m_index == 0)
        m_start = at;
    m_end = at;

    m_painter.save();
    // The track is clipped to the map rectangle.
    m_painter.setClipRect(m_mapRect);
    extend(m_track, at, colour, kTrackWidth);
    m_painter.restore();

    // Along the flight's time, each record at its own moment: a minute's records spread
    // over the minute. Where the clock went back the profile waits for it.
    if (m_index > 0)
        m_forwardMs += std::max<qint64>(m_lastTime.msecsTo(point.time), 0);
    m_lastTime = point.time;
    // x is the share of forward time so far. Example: with totalMs an hour and 15 minutes run, the
    // point sits a quarter of the way along. A log with no forward time puts every point in the
    // middle.
    const qint64 totalMs = m_summary.forwardMs();
    const qreal x =
        m_profileRect.left() +
        (totalMs > 0 ? qreal(m_forwardMs) / qreal(totalMs) : 0.5) * m_profileRect.width();
    // Time is cut into buckets of m_tickSeconds since the epoch. A tick goes in where a point
    // enters a new bucket, at that point's x, labelled with the point's time. Example: with 300 s
    // buckets, 10:04:59 followed by 10:05:00 gives a tick labelled 10:05.
    const qint64 tick = point.time.toSecsSinceEpoch() / m_tickSeconds;
    if (m_index > 0 && tick != m_lastTick)
        drawTimeTick(x, point.time);
    m_lastTick = tick;

    m_painter.save();
    m_painter.setClipRect(m_profileRect);
    // Both the point and the log must have altitude for the profile to grow; the map track goes on
    // regardless, in grey.
    if (point.hasAltitude() && m_summary.hasAltitude())
        extend(m_profile, QPointF(x, profileY(point.altitude)), colour, kProfileWidth);
    else
        flush(m_profile, kProfileWidth); // no altitude here: the profile has a gap
    m_painter.restore();
    ++m_index;
}

qreal TrackPicture::profileY(double feet) const
{
    // Heights past the cut-off stay on the edge of the profile.
    feet = std::clamp(feet, m_floorFt, m_ceilingFt);
    // The floor sits on the bottom edge and the ceiling kProfileHeadroom below the top. Example:
    // the profile is 196 px high, leaving 184 px for 0 to 8000 ft, so 2000 ft is 46 px above the
    // bottom.
    return m_profileRect.bottom() - (feet - m_floorFt) / (m_ceilingFt - m_floorFt) *
                                        (m_profileRect.height() - kProfileHeadroom);
}

QImage TrackPicture::finish()
{
    m_painter.save();
    m_painter.setClipRect(m_mapRect);
    // What is left of each stroke is painted under the same clip that add() used.
    flush(m_track, kTrackWidth);
    m_painter.restore();
    m_painter.save();
    m_painter.setClipRect(m_profileRect);
    flush(m_profile, kProfileWidth);
    m_painter.restore();

    // The frames are drawn after the strokes, so they lie over the line ends.
    m_painter.setPen(QPen(kFrame, 1));
    m_painter.setBrush(Qt::NoBrush);
    m_painter.drawRect(m_mapRect);
    m_painter.drawRect(m_profileRect);

    // End is drawn before Start, so where the two meet the Start marker is on top.
    if (m_index > 0) {
        drawScaleBar();
        drawLegend();
        drawMarker(m_end, kEndColour, QStringLiteral("End"), true);
        drawMarker(m_start, kStartColour, QStringLiteral("Start"), false);
    } else {
        m_painter.setPen(kQuietInk);
        m_painter.setFont(font(kTitlePx));
        m_painter.drawText(m_mapRect, Qt::AlignCenter, QStringLiteral("No readable position"));
    }
    m_painter.end();
    return m_image;
}

void TrackPicture::drawHeader(const QString &title)
{
    m_painter.setPen(kInk);
    m_painter.setFont(font(kTitlePx, true));
    m_painter.drawText(QPointF(kLeft, 34), title);

    QStringList facts;
    if (m_summary.points() > 0) {
        const QDateTime first = m_summary.firstTime();
        const QDateTime last = m_summary.lastTime();
        const QString day = QStringLiteral("d MMM yyyy");
        const QString clock = QStringLiteral("HH:mm");
        // When the flight starts and ends on the same date, one date is shown with a time range;
        // otherwise both dates are shown.
        facts.append(
            first.date() == last.date()
                ? QStringLiteral("%1, %2–%3 UTC")
                      .arg(first.toString(day), first.toString(clock), last.toString(clock))
                : QStringLiteral("%1 %2 – %3 %4 UTC")
                      .arg(first.toString(day), first.toString(clock), last.toString(day),
                           last.toString(clock)));
        facts.append(QStringLiteral("%1 nm flown").arg(m_summary.distanceNm(), 0, 'f', 1));
        facts.append(m_summary.points() == 1
                         ? QStringLiteral("1 position")
                         : QStringLiteral("%1 positions").arg(m_summary.points()));
        if (m_summary.hasAltitude())
            facts.append(QStringLiteral("%1 to %2 ft")
                             .arg(m_summary.lowestFt(), 0, 'f', 0)
                             .arg(m_summary.highestFt(), 0, 'f', 0));
    }
    m_painter.setPen(kQuietInk);
    m_painter.setFont(font(kTextPx + 1));
    m_painter.drawText(QPointF(kLeft, 58), facts.join(QStringLiteral("  ·  ")));
    // The font goes back to the text size, because the grid and profile labels are measured with
    // m_painter.font().
    m_painter.setFont(font(kTextPx));
}

void TrackPicture::drawGrid()
{
    // The panel is painted even without points, because finish() writes its message on it.
    m_painter.fillRect(m_mapRect, kPanel);
    if (m_summary.points() == 0)
        return;

    // The map shows more than the track on one axis; the grid covers all of it.
    auto latitudeAt = [this](qreal y) {
        // These invert mapPosition, so the grid covers the whole rectangle and not only the track.
        return m_centreY - (y - m_mapRect.center().y()) / m_scale;
    };
    auto longitudeAt = [this](qreal x) {
        return ((x - m_mapRect.center().x()) / m_scale + m_centreX) / m_cosLatitude;
    };
    static constexpr std::array<double, 15> kMinuteSteps{1,   2,   5,   10,  15,   20,   30,  60,
                                                         120, 300, 600, 900, 1200, 1800, 3600};
    // The edges are converted to minutes of arc, the unit of the grid steps.
    const double south = latitudeAt(m_mapRect.bottom()) * 60;
    const double north = latitudeAt(m_mapRect.top()) * 60;
    const double west = longitudeAt(m_mapRect.left()) * 60;
    const double east = longitudeAt(m_mapRect.right()) * 60;
    const qint64 latStep = qint64(stepFor(north - south, kMinuteSteps, kMostGridLines));
    const qint64 lonStep = qint64(stepFor(east - west, kMinuteSteps, kMostGridLines));

    const QFontMetricsF metrics(m_painter.font());
    m_painter.setPen(QPen(kGrid, 1));
    // Lines go at multiples of the step, from the first at or above the south edge; latitudes past
    // the poles are skipped.
    for (qint64 k = qint64(std::ceil(south / latStep)); k * latStep <= north; ++k) {
        const qint64 minutes = k * latStep;
        if (std::abs(minutes) > 90 * 60)
            continue;
        // The y position does not depend on longitude, so any longitude serves here.
        const qreal y = mapPosition(double(minutes) / 60, m_summary.west()).y();
        m_painter.setPen(QPen(kGrid, 1));
        m_painter.drawLine(QPointF(m_mapRect.left(), y), QPointF(m_mapRect.right(), y));
        const QString label = angleLabel(minutes, u'N', u'S');
        m_painter.setPen(kQuietInk);
        m_painter.drawText(QPointF(m_mapRect.left() - kLabelGap - metrics.horizontalAdvance(label),
                                   y + metrics.capHeight() / 2),
                           label);
    }
    // Longitudes stay unwrapped for placing the line; only the label is brought back into
    // -180..180.
    for (qint64 k = qint64(std::ceil(west / lonStep)); k * lonStep <= east; ++k) {
        const qint64 unwrapped = k * lonStep;
        // Back to -180..180 for the label, past the 180th meridian.
        qint64 minutes = unwrapped;
        while (minutes > 180 * 60)
            minutes -= 360 * 60;
        while (minutes < -180 * 60)
            minutes += 360 * 60;
        // x is worked out as mapPosition does, but from the already unwrapped value.
        const qreal x =
            m_mapRect.center().x() + (double(unwrapped) / 60 * m_cosLatitude - m_centreX) * m_scale;
        m_painter.setPen(QPen(kGrid, 1));
        m_painter.drawLine(QPointF(x, m_mapRect.top()), QPointF(x, m_mapRect.bottom()));
        // ±180° is one meridian, so it is labelled without E or W.
        const QString label = std::abs(minutes) == 180 * 60 ? QStringLiteral("180°")
                                                            : angleLabel(minutes, u'E', u'W');
        m_painter.setPen(kQuietInk);
        m_painter.drawText(QPointF(x - metrics.horizontalAdvance(label) / 2,
                                   m_mapRect.bottom() + kLabelGap + metrics.ascent()),
                           label);
    }
}

void TrackPicture::drawProfileFrame()
{
    m_painter.setPen(kInk);
    m_painter.setFont(font(kTextPx + 1, true));
    // The profile's title sits 14 px above its box.
    m_painter.drawText(QPointF(kLeft, kProfileTop - 14), QStringLiteral("Altitude"));
    m_painter.setFont(font(kTextPx));
    m_painter.fillRect(m_profileRect, kPanel);

    if (!m_summary.hasAltitude()) {
        m_painter.setPen(kQuietInk);
        m_painter.drawText(m_profileRect, Qt::AlignCenter,
                           QStringLiteral("No altitude in the log"));
        return;
    }
    // The step is worked out again from the rounded floor and ceiling.
    const double step = altitudeStep(m_ceilingFt - m_floorFt);
    const QFontMetricsF metrics(m_painter.font());
    // Counted, not summed: a step far below the altitudes' own precision would not move.
    const int lines = int(std::lround((m_ceilingFt - m_floorFt) / step));
    // Lines run from floor to ceiling, at most kMostAltitudeLines + 2 of them.
    for (int line = 0; line <= std::min(lines, kMostAltitudeLines + 1); ++line) {
        const double feet = m_floorFt + line * step;
        const qreal y = profileY(feet);
        m_painter.setPen(QPen(kGrid, 1));
        m_painter.drawLine(QPointF(m_profileRect.left(), y), QPointF(m_profileRect.right(), y));
        const QString label = QStringLiteral("%1 ft").arg(feet, 0, 'f', 0);
        m_painter.setPen(kQuietInk);
        m_painter.drawText(
            QPointF(m_profileRect.left() - kLabelGap - metrics.horizontalAdvance(label),
                    y + metrics.capHeight() / 2),
            label);
    }
}

void TrackPicture::drawTimeTick(qreal x, const QDateTime &time)
{
    // A tick outside the profile is not drawn.
    if (x < m_profileRect.left() || x > m_profileRect.right())
        return;
    m_painter.setPen(QPen(kGrid, 1));
    m_painter.drawLine(QPointF(x, m_profileRect.top()), QPointF(x, m_profileRect.bottom()));
    // The tick line is drawn, but its label is left out when it would come too near the last
    // label.
    if (x - m_lastLabelX < kLeastLabelSpacing)
        return;
    const QString label = time.toString(QStringLiteral("HH:mm"));
    const QFontMetricsF metrics(m_painter.font());
    m_painter.setPen(kQuietInk);
    // Centred under its tick, but not past the ends of the profile.
    const qreal width = metrics.horizontalAdvance(label);
    const qreal left =
        std::clamp(x - width / 2, m_profileRect.left(), m_profileRect.right() - width);
    m_painter.drawText(QPointF(left, m_profileRect.bottom() + kLabelGap + metrics.ascent()), label);
    // Only a drawn label moves the spacing mark.
    m_lastLabelX = x;
}

void TrackPicture::drawMarker(QPointF at, const QColor &colour, const QString &label, bool square)
{
    constexpr qreal kRadius = 7;
    m_painter.save();
    m_painter.setPen(QPen(Qt::white, 2));
    m_painter.setBrush(colour);
    // The marker's box is 14 px square, centred on the point.
    const QRectF box(at.x() - kRadius, at.y() - kRadius, 2 * kRadius, 2 * kRadius);
    if (square)
        m_painter.drawRect(box);
    else
        m_painter.drawEllipse(box);
    // Up and to the right of the marker, or where it stays inside the map's frame.
    const QFont f = font(kTextPx + 1, true);
    QPainterPath text;
    // The label is laid out at the origin to measure it, and its bounds are grown by the halo.
    text.addText(QPointF(), f, label);
    const QRectF bounds = text.boundingRect().adjusted(-kHalo, -kHalo, kHalo, kHalo);
    const QRectF inside = m_mapRect.adjusted(2, 2, -2, -2);
    const qreal right = at.x() + kRadius + 5;
    const qreal left = at.x() - kRadius - 5 - bounds.width();
    const qreal above = at.y() - kRadius - 2;
    const qreal below = at.y() + kRadius + 2 + bounds.height();
    QPointF baseline(right, above);
    // The first position lying wholly 2 px inside the map's frame is used, tried in this order:
    // right above, left above, right below, left below. If none fits, right above is kept.
    for (const QPointF &tried : {QPointF(right, above), QPointF(left, above), QPointF(right, below),
                                 QPointF(left, below)}) {
        if (inside.contains(bounds.translated(tried))) {
            baseline = tried;
            break;
        }
    }
    // A map too small for any of them: pushed inside as far as it goes.
    const QRectF placed = bounds.translated(baseline);
    // Each side is pulled in by as much as it sticks out. Example: a label 3 px past the left edge
    // moves 3 px right.
    baseline += QPointF(std::max(0.0, inside.left() - placed.left()) +
                            std::min(0.0, inside.right() - placed.right()),
                        std::max(0.0, inside.top() - placed.top()) +
                            std::min(0.0, inside.bottom() - placed.bottom()));
    haloText(m_painter, baseline, label, f, colour);
    m_painter.restore();
}

void TrackPicture::drawScaleBar()
{
    // One nautical mile is one minute of latitude.
    const double pixelsPerNm = m_scale / 60;
    double nm = 1;
    // The candidates rise through 1, 2 and 5 times 0.01 up to 10 000, so the last one that fits in
    // kScaleBarPx is the longest. Example: 956 px per degree is 15.9 px per nm; 5 nm is 80 px and
    // 10 nm is 159 px, so the bar shows 5 nm. If nothing fits, it stays at 1 nm.
    for (double magnitude = 0.01; magnitude < 1e5; magnitude *= 10) {
        for (double base : {1.0, 2.0, 5.0}) {
            if (base * magnitude * pixelsPerNm <= kScaleBarPx)
                nm = base * magnitude;
        }
    }
    const qreal length = nm * pixelsPerNm;
    const QPointF origin(m_mapRect.left() + 16, m_mapRect.bottom() - 16);
    m_painter.save();
    m_painter.setPen(QPen(kInk, 2, Qt::SolidLine, Qt::FlatCap));
    m_painter.drawLine(origin, origin + QPointF(length, 0));
    m_painter.drawLine(origin, origin + QPointF(0, -6));
    m_painter.drawLine(origin + QPointF(length, 0), origin + QPointF(length, -6));
    haloText(m_painter, origin + QPointF(0, -10), QStringLiteral("%1 nm").arg(nm), font(kTextPx),
             kInk);
    m_painter.restore();
}

void TrackPicture::drawLegend()
{
    if (!m_summary.hasAltitude())
        return;
    constexpr qreal kBarWidth = 120;
    constexpr qreal kBarHeight = 8;
    constexpr qreal kPad = 8;
    const QFontMetricsF metrics(m_painter.font());
    const QString low = QStringLiteral("%1 ft").arg(m_summary.lowestFt(), 0, 'f', 0);
    const QString high = QStringLiteral("%1 ft").arg(m_summary.highestFt(), 0, 'f', 0);
    // The box width is the low label, the bar and the high label, plus padding at both ends and
    // between them.
    const qreal width =
        metrics.horizontalAdvance(low) + kBarWidth + metrics.horizontalAdvance(high) + 4 * kPad;
    // The legend sits in the map's top right corner, 10 px in from each edge.
    const QRectF box(m_mapRect.right() - width - 10, m_mapRect.top() + 10, width,
                     metrics.height() + 2 * kPad);
    m_painter.save();
    m_painter.setPen(QPen(kGrid, 1));
    m_painter.setBrush(QColor(255, 255, 255, 230));
    m_painter.drawRoundedRect(box, 4, 4);
    const qreal baseline = box.top() + kPad + metrics.ascent();
    m_painter.setPen(kQuietInk);
    m_painter.drawText(QPointF(box.left() + kPad, baseline), low);
    const qreal barLeft = box.left() + 2 * kPad + metrics.horizontalAdvance(low);
    QLinearGradient gradient(barLeft, 0, barLeft + kBarWidth, 0);
    for (size_t i = 0; i < kAltitudeStops.size(); ++i)
        gradient.setColorAt(double(i) / double(kAltitudeStops.size() - 1), kAltitudeStops[i]);
    m_painter.setPen(Qt::NoPen);
    m_painter.setBrush(gradient);
    m_painter.drawRect(QRectF(barLeft, box.center().y() - kBarHeight / 2, kBarWidth, kBarHeight));
    m_painter.setPen(kQuietInk);
    m_painter.drawText(QPointF(barLeft + kBarWidth + kPad, baseline), high);
    m_painter.restore();
}
