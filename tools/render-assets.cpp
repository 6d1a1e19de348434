// Draws the program's pictures into ui/assets: the program icon (32 x 32 and 16 x 16,
// 16 colours; 48 to 256 pixels for the desktop's menus) and the airliner picture of the
// client window (914 x 622 JPEG).
// Everything is painted here, nothing is taken from elsewhere, and the output is the
// same on every run: the noise comes from a fixed seed.
//
//   render-assets <output folder>

#include <QColor>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QTransform>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <random>
#include <vector>

namespace {

// The standard 16-colour palette of the old VGA cards, which a 16-colour icon uses.
const std::array<QRgb, 16> kVgaColours{
    qRgb(0, 0, 0),       qRgb(128, 0, 0),   qRgb(0, 128, 0),   qRgb(128, 128, 0),
    qRgb(0, 0, 128),     qRgb(128, 0, 128), qRgb(0, 128, 128), qRgb(192, 192, 192),
    qRgb(128, 128, 128), qRgb(255, 0, 0),   qRgb(0, 255, 0),   qRgb(255, 255, 0),
    qRgb(0, 0, 255),     qRgb(255, 0, 255), qRgb(0, 255, 255), qRgb(255, 255, 255)};

enum Vga {
    Black = 0,
    Navy = 4,
    Teal = 6,
    Silver = 7,
    Grey = 8,
    Red = 9,
    Yellow = 11,
    Aqua = 14,
    White = 15
};

QColor vga(int index)
{
    return QColor(kVgaColours[size_t(index)]);
}

// One computer: a monitor with a screen, a neck and a flat base, drawn pixel by pixel
// from its top-left corner. `scale` 2 is the 32-pixel icon, 1 the 16-pixel one.
void drawComputer(QPainter &p, int x, int y, int scale)
{
    auto box = [&](int left, int top, int w, int h, int colour) {
        p.fillRect(x + left * scale, y + top * scale, w * scale, h * scale, vga(colour));
    };
    if (scale == 2) {
        box(0, 0, 7, 6, Black); // monitor outline
        p.fillRect(x + 1, y + 1, 12, 10, vga(Silver));
        p.fillRect(x + 3, y + 3, 8, 6, vga(Navy)); // screen
        p.fillRect(x + 4, y + 4, 3, 1, vga(Aqua)); // lines of text on the screen
        p.fillRect(x + 4, y + 6, 5, 1, vga(Teal));
        p.fillRect(x + 12, y + 1, 1, 10, vga(Grey)); // shaded right and bottom edges
        p.fillRect(x + 1, y + 10, 12, 1, vga(Grey));
        p.fillRect(x + 1, y + 1, 11, 1, vga(White));
        p.fillRect(x + 5, y + 12, 4, 1, vga(Grey));   // neck
        p.fillRect(x + 1, y + 13, 12, 3, vga(Black)); // base
        p.fillRect(x + 2, y + 14, 10, 1, vga(Silver));
        p.fillRect(x + 9, y + 14, 2, 1, vga(Red)); // power light
    } else {
        box(0, 0, 7, 6, Black);
        box(1, 1, 5, 4, Silver);
        box(2, 2, 3, 2, Navy);
        p.fillRect(x + 2, y + 2, 2, 1, vga(Aqua));
        p.fillRect(x + 1, y + 6, 5, 2, vga(Black));
        p.fillRect(x + 2, y + 6, 3, 1, vga(Silver));
    }
}

// Both images keep to the 16 colours and add one transparent entry for the background.
QImage toSixteenColours(const QImage &argb)
{
    QList<QRgb> table(kVgaColours.begin(), kVgaColours.end());
    table.append(qRgba(0, 0, 0, 0));
    QImage indexed(argb.size(), QImage::Format_Indexed8);
    indexed.setColorTable(table);
    for (int y = 0; y < argb.height(); ++y) {
        for (int x = 0; x < argb.width(); ++x) {
            const QRgb c = argb.pixel(x, y);
            int index = 16;
            if (qAlpha(c) != 0) {
                const auto it = std::find(kVgaColours.begin(), kVgaColours.end(), c | 0xff000000u);
                if (it == kVgaColours.end()) {
                    std::fprintf(stderr, "colour %08x is not one of the 16\n", unsigned(c));
                    std::exit(1);
                }
                index = int(it - kVgaColours.begin());
            }
            indexed.setPixel(x, y, uint(index));
        }
    }
    return indexed;
}

// Two computers, top left and bottom right, joined by a yellow cable.
QImage drawIcon(int size)
{
    QImage image(size, size, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing, false);
    if (size == 32) {
        // Cable first, so the computers sit on top of its ends.
        p.fillRect(6, 15, 3, 10, vga(Black));
        p.fillRect(6, 22, 13, 3, vga(Black));
        p.fillRect(7, 15, 1, 9, vga(Yellow));
        p.fillRect(7, 23, 11, 1, vga(Yellow));
        drawComputer(p, 0, 0, 2);
        drawComputer(p, 18, 16, 2);
    } else {
        p.fillRect(3, 7, 1, 6, vga(Yellow));
        p.fillRect(3, 12, 6, 1, vga(Yellow));
        drawComputer(p, 0, 0, 1);
        drawComputer(p, 9, 8, 1);
    }
    p.end();
    return toSixteenColours(image);
}

// --- The icon at the sizes a desktop shows ----------------------------------------

// One design on a 256-unit grid, painted with smooth edges straight at the size asked
// for, so every size is sharp: the same two computers and cable as the small icons, in
// the same colours, with the shading that room allows.
constexpr qreal kGrid = 256;

// A pen width in grid units that stays at least one pixel wide at small sizes.
qreal stroke(qreal units, qreal pixelsPerUnit)
{
    return std::max(units, 1.0 / pixelsPerUnit);
}

// One computer, 144 x 134 units before `scale`, from its top-left corner.
void drawLargeComputer(QPainter &p, QPointF at, qreal scale, qreal pixelsPerUnit)
{
    p.save();
    p.translate(at);
    p.scale(scale, scale);
    pixelsPerUnit *= scale;
    const qreal outline = stroke(5, pixelsPerUnit);
    QPen edge(vga(Black), outline);
    edge.setJoinStyle(Qt::RoundJoin);

    // Base and neck first, so the monitor covers their tops.
    p.setPen(edge);
    p.setBrush(vga(Grey));
    p.drawRect(QRectF(58, 100, 28, 16));
    QLinearGradient baseShade(0, 112, 0, 134);
    baseShade.setColorAt(0.0, vga(White));
    baseShade.setColorAt(0.4, vga(Silver));
    baseShade.setColorAt(1.0, vga(Grey));
    p.setBrush(baseShade);
    p.drawRoundedRect(QRectF(14, 112, 116, 22), 6, 6);
    p.setPen(Qt::NoPen);
    p.setBrush(vga(Red)); // power light
    p.drawRoundedRect(QRectF(100, 120, 14, 6), 2, 2);

    // Monitor: a silver case lit from the top left, the screen sunk into it.
    QLinearGradient caseShade(0, 0, 144, 104);
    caseShade.setColorAt(0.0, vga(White));
    caseShade.setColorAt(0.35, vga(Silver));
    caseShade.setColorAt(1.0, vga(Grey));
    p.setPen(edge);
    p.setBrush(caseShade);
    p.drawRoundedRect(QRectF(0, 0, 144, 104), 10, 10);
    const QRectF screen(14, 13, 116, 74);
    QLinearGradient glass(screen.topLeft(), screen.bottomRight());
    glass.setColorAt(0.0, vga(Navy).lighter(135));
    glass.setColorAt(1.0, vga(Navy).darker(140));
    p.setPen(QPen(vga(Grey).darker(130), stroke(3, pixelsPerUnit)));
    p.setBrush(glass);
    p.drawRoundedRect(screen, 4, 4);

    // Lines of text on the screen; the shorter ones go when there is no room for them.
    p.setPen(Qt::NoPen);
    const qreal line = std::max(7.0, 1.0 / pixelsPerUnit);
    p.setBrush(vga(Aqua));
    p.drawRect(QRectF(26, 26, 44, line));
    p.setBrush(vga(Teal));
    p.drawRect(QRectF(26, 44, 72, line));
    if (pixelsPerUnit >= 0.4) {
        p.drawRect(QRectF(26, 62, 56, line));
        p.setBrush(vga(Aqua));
        p.drawRect(QRectF(88, 62, 10, line)); // the cursor
    }
    // Light on the glass from the upper left.
    QPainterPath glare;
    glare.moveTo(screen.left() + 4, screen.top() + 4);
    glare.lineTo(screen.left() + 46, screen.top() + 4);
    glare.lineTo(screen.left() + 4, screen.top() + 40);
    glare.closeSubpath();
    p.setBrush(QColor(255, 255, 255, 40));
    p.drawPath(glare);
    p.restore();
}

QImage drawLargeIcon(int size)
{
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing, true);
    const qreal pixelsPerUnit = size / kGrid;
    p.scale(pixelsPerUnit, pixelsPerUnit);

    // The cable, under both computers: a black sheath around a yellow core, from the
    // first computer's base down and across into the second one's side.
    QPainterPath cable;
    cable.moveTo(40, 110);
    cable.lineTo(40, 178);
    cable.quadTo(40, 194, 56, 194);
    cable.lineTo(140, 194);
    QPen sheath(vga(Black), stroke(20, pixelsPerUnit), Qt::SolidLine, Qt::FlatCap, Qt::RoundJoin);
    p.strokePath(cable, sheath);
    QPen core(vga(Yellow), stroke(10, pixelsPerUnit), Qt::SolidLine, Qt::FlatCap, Qt::RoundJoin);
    p.strokePath(cable, core);

    // Top left and bottom right, apart, as in the small icons.
    constexpr qreal computerScale = 0.82;
    drawLargeComputer(p, QPointF(4, 4), computerScale, pixelsPerUnit);
    drawLargeComputer(p, QPointF(134, 140), computerScale, pixelsPerUnit);
    p.end();
    return image.convertToFormat(QImage::Format_ARGB32);
}

// --- The airliner picture ------------------------------------------------------------

constexpr int kPhotoWidth = 914;
constexpr int kPhotoHeight = 622;

// Smooth value noise on a lattice, summed over octaves: the texture of the clouds.
class ValueNoise
{
public:
    explicit ValueNoise(unsigned seed)
    {
        std::mt19937 random(seed);
        std::uniform_real_distribution<float> unit(0.0f, 1.0f);
        for (float &v : m_values)
            v = unit(random);
    }

    float at(float x, float y) const
    {
        const int xi = int(std::floor(x));
        const int yi = int(std::floor(y));
        const float fx = smooth(x - float(xi));
        const float fy = smooth(y - float(yi));
        const float a = lattice(xi, yi), b = lattice(xi + 1, yi);
        const float c = lattice(xi, yi + 1), d = lattice(xi + 1, yi + 1);
        return (a + (b - a) * fx) + ((c + (d - c) * fx) - (a + (b - a) * fx)) * fy;
    }

    float fractal(float x, float y, int octaves) const
    {
        float sum = 0.0f, amplitude = 0.5f, total = 0.0f;
        for (int i = 0; i < octaves; ++i) {
            sum += amplitude * at(x, y);
            total += amplitude;
            x = x * 2.03f + 17.1f;
            y = y * 2.03f + 3.7f;
            amplitude *= 0.5f;
        }
        return sum / total;
    }

private:
    static float smooth(float t) { return t * t * (3.0f - 2.0f * t); }
    float lattice(int x, int y) const
    {
        return m_values[size_t(((x * 73856093) ^ (y * 19349663)) & (kSize - 1))];
    }

    static constexpr int kSize = 1 << 16;
    std::array<float, kSize> m_values{};
};

float clamp01(float v)
{
    return std::clamp(v, 0.0f, 1.0f);
}

float mix(float a, float b, float t)
{
    return a + (b - a) * t;
}

// Deep blue overhead, paler towards the horizon, and a sea of cumulus below the
// aircraft, lit from the upper left.
QImage drawSky(const ValueNoise &noise)
{
    QImage sky(kPhotoWidth, kPhotoHeight, QImage::Format_RGB32);
    const float sunX = 120.0f, sunY = -60.0f;
    for (int y = 0; y < kPhotoHeight; ++y) {
        auto *line = reinterpret_cast<QRgb *>(sky.scanLine(y));
        const float t = float(y) / float(kPhotoHeight);
        for (int x = 0; x < kPhotoWidth; ++x) {
            float r = mix(38.0f, 168.0f, std::pow(t, 1.3f));
            float g = mix(92.0f, 203.0f, std::pow(t, 1.3f));
            float b = mix(172.0f, 236.0f, std::pow(t, 1.1f));
            // Glow around the sun, off the picture at the upper left.
            const float dx = float(x) - sunX, dy = float(y) - sunY;
            const float glow = std::exp(-(dx * dx + dy * dy) / (2.0f * 260.0f * 260.0f));
            r = mix(r, 255.0f, 0.55f * glow);
            g = mix(g, 250.0f, 0.5f * glow);
            b = mix(b, 235.0f, 0.35f * glow);

            // Thin high cirrus, stretched sideways.
            const float cirrus =
                clamp01((noise.fractal(float(x) / 260.0f, float(y) / 40.0f, 5) - 0.55f) * 3.0f) *
                (1.0f - t) * 0.45f;
            r = mix(r, 245.0f, cirrus);
            g = mix(g, 248.0f, cirrus);
            b = mix(b, 252.0f, cirrus);

            // Cumulus: denser towards the bottom, with a ragged, puffy top edge.
            const float nx = float(x) / 170.0f, ny = float(y) / 110.0f;
            const float warp = noise.fractal(nx * 0.6f + 40.0f, ny * 0.6f + 40.0f, 3);
            const float density = noise.fractal(nx + warp * 0.45f, ny + warp * 0.35f, 6);
            const float height = clamp01((float(y) - 340.0f) / 250.0f);
            const float cover = clamp01((density + height * 0.62f - 0.70f) * 5.0f);
            if (cover > 0.0f) {
                // Light from above and the upper left: the tops of the puffs are white,
                // their undersides and the thin edges a bluish grey.
                const float ahead =
                    noise.fractal(nx + warp * 0.45f - 0.04f, ny + warp * 0.35f - 0.07f, 6);
                const float lit = clamp01(0.6f + (density - ahead) * 4.0f);
                const float body = clamp01((density + height * 0.62f - 0.70f) * 2.0f);
                const float shade = mix(0.8f, 1.0f, lit) * mix(0.93f, 1.0f, body);
                r = mix(r, 252.0f * shade, cover);
                g = mix(g, 252.0f * shade, cover);
                b = mix(b, std::min(255.0f * shade + 6.0f, 255.0f), cover);
            }
            line[x] = qRgb(int(r), int(g), int(b));
        }
    }
    return sky;
}

QLinearGradient verticalShade(qreal top, qreal bottom, std::initializer_list<QGradientStop> stops)
{
    QLinearGradient gradient(0, top, 0, bottom);
    gradient.setStops(QGradientStops(stops));
    return gradient;
}

// A twin-engined airliner in a climbing turn, seen from the side and a little below,
// nose to the left. Coordinates are along the fuselage: x from nose to tail, y down.
void drawAirliner(QPainter &p)
{
    p.save();
    p.translate(150, 262);
    p.rotate(-5.5);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(Qt::NoPen);

    const qreal length = 590, radius = 33;

    // Far wing, mostly hidden behind the fuselage.
    QPainterPath farWing;
    farWing.moveTo(250, -10);
    farWing.lineTo(345, -10);
    farWing.lineTo(452, -92);
    farWing.lineTo(428, -94);
    farWing.closeSubpath();
    p.setBrush(
        verticalShade(-94, -10, {{0.0, QColor(126, 133, 146)}, {1.0, QColor(160, 166, 178)}}));
    p.drawPath(farWing);

    // Far horizontal stabiliser.
    QPainterPath farTailplane;
    farTailplane.moveTo(520, -14);
    farTailplane.lineTo(570, -14);
    farTailplane.lineTo(612, -56);
    farTailplane.lineTo(596, -57);
    farTailplane.closeSubpath();
    p.setBrush(QColor(140, 147, 160));
    p.drawPath(farTailplane);

    // Fin, in the livery's dark blue with a lighter sweep.
    QPainterPath fin;
    fin.moveTo(470, -radius + 4);
    fin.cubicTo(520, -60, 545, -110, 560, -172);
    fin.lineTo(602, -172);
    fin.cubicTo(598, -120, 594, -70, 596, -radius + 12);
    fin.closeSubpath();
    QLinearGradient finShade(470, -30, 600, -170);
    finShade.setColorAt(0.0, QColor(18, 44, 104));
    finShade.setColorAt(1.0, QColor(30, 72, 150));
    p.setBrush(finShade);
    p.drawPath(fin);
    p.save();
    p.setClipPath(fin);
    p.setBrush(QColor(242, 184, 44));
    p.drawEllipse(QPointF(560, -104), 26, 26);
    p.setBrush(QColor(30, 72, 150));
    p.drawEllipse(QPointF(566, -104), 17, 17);
    p.setBrush(QColor(255, 255, 255, 60));
    QPainterPath sweep;
    sweep.moveTo(470, -20);
    sweep.cubicTo(540, -60, 580, -60, 620, -40);
    sweep.lineTo(620, -28);
    sweep.cubicTo(580, -46, 540, -44, 470, -8);
    sweep.closeSubpath();
    p.drawPath(sweep);
    p.restore();

    // Fuselage: a rounded nose, a straight barrel and a tail cone that sweeps up.
    QPainterPath body;
    body.moveTo(40, -radius);
    body.lineTo(470, -radius);
    body.cubicTo(540, -radius, 580, -radius - 2, length, -radius + 10);
    body.lineTo(length + 4, -radius + 18);
    body.cubicTo(560, -6, 520, radius - 4, 430, radius);
    body.lineTo(40, radius);
    body.cubicTo(10, radius, -8, 16, -12, 4);
    body.cubicTo(-14, -10, 0, -radius + 2, 40, -radius);
    body.closeSubpath();
    p.setBrush(verticalShade(-radius, radius,
                             {{0.0, QColor(236, 239, 244)},
                              {0.18, QColor(255, 255, 255)},
                              {0.5, QColor(232, 235, 240)},
                              {0.8, QColor(176, 182, 192)},
                              {1.0, QColor(128, 134, 146)}}));
    p.drawPath(body);

    p.save();
    p.setClipPath(body);
    // Cheat line under the windows, and the belly's grey.
    p.setBrush(QColor(28, 62, 138));
    p.drawRect(QRectF(-20, 3, 640, 5));
    p.setBrush(QColor(200, 44, 44));
    p.drawRect(QRectF(-20, 9, 640, 2));
    p.setBrush(QColor(150, 156, 166, 150));
    p.drawRect(QRectF(-20, 20, 640, 20));
    // Sunlight along the top.
    p.setBrush(QColor(255, 255, 255, 90));
    p.drawRect(QRectF(-20, -radius + 3, 640, 4));
    p.restore();

    // Cabin windows, two doors and the cockpit windows.
    p.setBrush(QColor(38, 44, 60));
    for (qreal x = 78; x < 470; x += 10.5) {
        if ((x > 128 && x < 142) || (x > 420 && x < 436))
            continue;
        p.drawRoundedRect(QRectF(x, -7, 5, 7), 2, 2);
    }
    p.setPen(QPen(QColor(120, 126, 138), 1));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(58, -20, 13, 31), 3, 3);
    p.drawRoundedRect(QRectF(131, -16, 10, 24), 3, 3);
    p.drawRoundedRect(QRectF(424, -16, 10, 24), 3, 3);
    p.setPen(Qt::NoPen);
    QPainterPath cockpit;
    cockpit.moveTo(6, -12);
    cockpit.lineTo(14, -20);
    cockpit.lineTo(38, -20);
    cockpit.lineTo(40, -11);
    cockpit.closeSubpath();
    p.setBrush(QColor(24, 30, 44));
    p.drawPath(cockpit);
    p.setPen(QPen(QColor(220, 224, 230), 1.2));
    p.drawLine(QPointF(22, -20), QPointF(22, -11));
    p.drawLine(QPointF(32, -20), QPointF(32, -11));
    p.setPen(Qt::NoPen);

    // Near horizontal stabiliser.
    QPainterPath tailplane;
    tailplane.moveTo(505, 2);
    tailplane.lineTo(575, -2);
    tailplane.lineTo(632, 40);
    tailplane.lineTo(608, 42);
    tailplane.closeSubpath();
    p.setBrush(verticalShade(-2, 42, {{0.0, QColor(206, 210, 218)}, {1.0, QColor(152, 158, 170)}}));
    p.drawPath(tailplane);

    // Near wing, swept back and seen from below, with a winglet at its tip.
    QPainterPath wing;
    wing.moveTo(210, 14);
    wing.lineTo(348, 18);
    wing.lineTo(500, 150);
    wing.lineTo(470, 152);
    wing.closeSubpath();
    p.setBrush(verticalShade(14, 152,
                             {{0.0, QColor(196, 201, 210)},
                              {0.6, QColor(170, 176, 188)},
                              {1.0, QColor(148, 154, 166)}}));
    p.drawPath(wing);
    QPainterPath winglet;
    winglet.moveTo(470, 152);
    winglet.lineTo(500, 150);
    winglet.lineTo(512, 178);
    winglet.lineTo(503, 179);
    winglet.closeSubpath();
    p.setBrush(QColor(30, 72, 150));
    p.drawPath(winglet);
    // Flap track fairings along the trailing edge.
    p.setBrush(QColor(140, 146, 158));
    for (int i = 0; i < 3; ++i) {
        const qreal t = 0.3 + 0.22 * i;
        const QPointF at(348 + (500 - 348) * t, 18 + (150 - 18) * t);
        p.drawEllipse(at + QPointF(6, 2), 10, 3.2);
    }

    // Engine under the near wing: nacelle, intake and exhaust cone.
    const QRectF nacelle(212, 44, 120, 48);
    QPainterPath pylon;
    pylon.moveTo(250, 30);
    pylon.lineTo(318, 38);
    pylon.lineTo(318, 52);
    pylon.lineTo(260, 52);
    pylon.closeSubpath();
    p.setBrush(QColor(170, 176, 188));
    p.drawPath(pylon);
    p.setBrush(QColor(96, 100, 110));
    p.drawEllipse(QRectF(nacelle.right() - 24, nacelle.top() + 10, 40, 28));
    p.setBrush(verticalShade(nacelle.top(), nacelle.bottom(),
                             {{0.0, QColor(244, 246, 250)},
                              {0.35, QColor(226, 230, 236)},
                              {1.0, QColor(136, 142, 154)}}));
    p.drawRoundedRect(nacelle, 22, 24);
    p.setBrush(QColor(28, 62, 138));
    p.drawRect(QRectF(nacelle.left() + 48, nacelle.top() + 1, 6, nacelle.height() - 2));
    p.setBrush(QColor(52, 56, 64));
    p.drawEllipse(QRectF(nacelle.left() - 3, nacelle.top() + 2, 18, nacelle.height() - 4));
    p.setBrush(QColor(170, 176, 186));
    p.drawEllipse(QRectF(nacelle.left() + 3, nacelle.top() + 19, 6, 10));

    // Navigation light on the winglet and the red beacon under the fuselage.
    p.setBrush(QColor(255, 250, 240));
    p.drawEllipse(QPointF(509, 176), 2, 2);
    p.setBrush(QColor(255, 40, 30));
    p.drawEllipse(QPointF(300, radius - 1), 2.5, 2);
    p.restore();
}

// Softens the hard edges of the painting a little, as a camera lens would.
QImage blurred(const QImage &image)
{
    QImage out = image.copy();
    const int w = image.width(), h = image.height();
    for (int y = 1; y < h - 1; ++y) {
        const auto *above = reinterpret_cast<const QRgb *>(image.constScanLine(y - 1));
        const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        const auto *below = reinterpret_cast<const QRgb *>(image.constScanLine(y + 1));
        auto *target = reinterpret_cast<QRgb *>(out.scanLine(y));
        for (int x = 1; x < w - 1; ++x) {
            int sum[3] = {0, 0, 0};
            auto add = [&](QRgb c, int weight) {
                sum[0] += qRed(c) * weight;
                sum[1] += qGreen(c) * weight;
                sum[2] += qBlue(c) * weight;
            };
            add(line[x], 4);
            add(line[x - 1], 2);
            add(line[x + 1], 2);
            add(above[x], 2);
            add(below[x], 2);
            add(above[x - 1], 1);
            add(above[x + 1], 1);
            add(below[x - 1], 1);
            add(below[x + 1], 1);
            target[x] = qRgb(sum[0] / 16, sum[1] / 16, sum[2] / 16);
        }
    }
    return out;
}

// Film grain and a darker rim, so the picture reads as a photograph.
void addGrainAndVignette(QImage &image, unsigned seed)
{
    std::mt19937 random(seed);
    std::normal_distribution<float> grain(0.0f, 3.2f);
    const float cx = image.width() / 2.0f, cy = image.height() / 2.0f;
    const float reach = std::sqrt(cx * cx + cy * cy);
    for (int y = 0; y < image.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const float dx = (float(x) - cx) / reach, dy = (float(y) - cy) / reach;
            const float rim = 1.0f - 0.22f * std::pow(dx * dx + dy * dy, 1.4f) * 2.0f;
            const float n = grain(random);
            auto channel = [&](int value) {
                return std::clamp(int(std::lround(float(value) * rim + n)), 0, 255);
            };
            line[x] =
                qRgb(channel(qRed(line[x])), channel(qGreen(line[x])), channel(qBlue(line[x])));
        }
    }
}

QImage drawPhoto()
{
    const ValueNoise noise(1863);
    QImage photo = drawSky(noise);
    {
        QPainter p(&photo);
        drawAirliner(p);
    }
    photo = blurred(photo);
    addGrainAndVignette(photo, 4800);
    return photo;
}

bool save(const QImage &image, const QString &path, const char *format, int quality = -1)
{
    if (!image.save(path, format, quality)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return false;
    }
    std::printf("%s\n", qPrintable(path));
    return true;
}

} // namespace

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: render-assets <output folder>\n");
        return 2;
    }
    const QDir out(QString::fromLocal8Bit(argv[1]));
    bool ok = save(drawIcon(32), out.filePath(QStringLiteral("tavrin-32.png")), "PNG");
    ok = save(drawIcon(16), out.filePath(QStringLiteral("tavrin-16.png")), "PNG") && ok;
    for (int size : {48, 64, 128, 256})
        ok = save(drawLargeIcon(size), out.filePath(QStringLiteral("tavrin-%1.png").arg(size)),
                  "PNG") &&
             ok;
    ok = save(drawPhoto(), out.filePath(QStringLiteral("airliner.jpg")), "JPEG", 90) && ok;
    return ok ? 0 : 1;
}
