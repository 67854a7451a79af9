// Today's painting code for the program's pictures, kept here only to export them to SVG.
#include "drawings.h"

#include <QLinearGradient>
#include <QPainterPath>
#include <QRadialGradient>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

// One palette for every picture.
namespace colors {
// Shared by every drawing below, so changing one colour changes every picture that uses it.
const QColor boxLidTop(0xF3, 0xC9, 0x85);
const QColor boxLidBottom(0xE2, 0xAA, 0x62);
const QColor boxTop(0xE4, 0xAC, 0x66);
const QColor boxBottom(0xC8, 0x88, 0x44);
const QColor boxEdge(0x8A, 0x57, 0x28);
const QColor zipper(0x4B, 0x3A, 0x2C);
const QColor metalLight(0xEE, 0xF1, 0xF5);
const QColor metal(0xB8, 0xC0, 0xCB);
const QColor metalDark(0x6B, 0x75, 0x84);
const QColor steelTop(0x93, 0x9E, 0xAD);
const QColor steelBottom(0x5F, 0x6A, 0x7A);
const QColor steelEdge(0x3E, 0x47, 0x54);
const QColor blue(0x2F, 0x80, 0xED);
const QColor blueDark(0x1B, 0x5E, 0xBE);
const QColor green(0x2E, 0xB0, 0x5C);
const QColor greenDark(0x1E, 0x84, 0x44);
const QColor red(0xE5, 0x48, 0x4D);
const QColor redDark(0xB4, 0x23, 0x18);
const QColor yellow(0xFF, 0xD2, 0x3F);
const QColor yellowDark(0xC9, 0x8B, 0x00);
const QColor paper(0xFF, 0xFF, 0xFF);
const QColor paperShade(0xE8, 0xEC, 0xF1);
const QColor paperEdge(0x8C, 0x96, 0xA5);
const QColor ink(0xA9, 0xB3, 0xC1);
const QColor folderBack(0xE3, 0x9E, 0x21);
const QColor folderTop(0xFF, 0xD3, 0x6E);
const QColor folderBottom(0xF5, 0xB5, 0x3A);
const QColor folderEdge(0xB0, 0x72, 0x12);
const QColor led(0x3C, 0xD0, 0x6A);
} // namespace colors

// The gradient runs from the rect's top edge to its bottom edge, so only the rect's vertical
// extent matters; callers pass one-unit-wide rects such as QRectF(0, 1, 1, 19) to cover just y 1
// to 20.
QLinearGradient vertical(const QRectF& rect, const QColor& top, const QColor& bottom) {
    QLinearGradient gradient(rect.topLeft(), rect.bottomLeft());
    gradient.setColorAt(0, top);
    gradient.setColorAt(1, bottom);
    return gradient;
}

// Lets the polygons below be written as brace lists of points.
QPolygonF polygon(std::initializer_list<QPointF> points) {
    return QPolygonF(QList<QPointF>(points));
}

// ---- Shared shapes --------------------------------------------------------------------------

// The archive: a cardboard box with a lid and a zip down its front. `r` bounds lid and body.
void drawBox(QPainter& p, const QRectF& r) {
    const qreal w = r.width();
    const qreal h = r.height();
    // The pen scales with the box but never drops below one unit: w = 24 gives about 1.09 and w =
    // 10 gives 1.
    const qreal pen = std::max<qreal>(1.0, w / 22.0);
    // The body starts at 26% of the height while the lid is 30% tall, so the lid overlaps the
    // body's top and hides its upper edge. The drawing order of body, shadow, then lid relies on
    // that.
    const QRectF body(r.left() + w * 0.07, r.top() + h * 0.26, w * 0.86, h * 0.74 - pen / 2);
    // Insetting by half a pen keeps the lid's outline inside r.
    const QRectF lid(r.left() + pen / 2, r.top() + pen / 2, w - pen, h * 0.30);

    p.setPen(QPen(colors::boxEdge, pen, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(vertical(body, colors::boxTop, colors::boxBottom));
    p.drawRoundedRect(body, w * 0.05, w * 0.05);

    // The lid's shadow on the body.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x9A, 0x62, 0x2C, 110));
    // A translucent strip, 7% of the height deep, just below the lid.
    p.drawRect(QRectF(body.left() + pen / 2, lid.bottom(), body.width() - pen, h * 0.07));

    p.setPen(QPen(colors::boxEdge, pen, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(vertical(lid, colors::boxLidTop, colors::boxLidBottom));
    p.drawRoundedRect(lid, w * 0.05, w * 0.05);

    // The zip: a dark track with metal teeth, and a slider with its pull on the lid.
    const qreal cx = r.center().x();
    const qreal track = std::max<qreal>(1.5, w * 0.11);
    // The track runs from the lid's bottom to 8% of the height above the body's bottom.
    const QRectF trackRect(cx - track / 2, lid.bottom(), track, body.bottom() - lid.bottom() - h * 0.08);
    p.setPen(Qt::NoPen);
    p.setBrush(colors::zipper);
    p.drawRect(trackRect);
    // Teeth appear only at widths of 20 and more; every toolbar box here is at least 22 wide.
    if (w >= 20) {
        const qreal tooth = std::max<qreal>(1.0, h * 0.055);
        p.setBrush(colors::metal);
        bool left = true;
        // Teeth alternate between the track's left and right halves, one tooth tall and 1.5 tooth
        // heights apart. For h = 20 a tooth is 1.1 high and the next one starts 1.65 lower; a
        // tooth that would pass the track's end is left out.
        for (qreal y = trackRect.top() + tooth * 0.5; y + tooth <= trackRect.bottom(); y += tooth * 1.5) {
            const qreal x = left ? cx - track / 2 : cx;
            p.drawRect(QRectF(x, y, track / 2, tooth));
            left = !left;
        }
    }
    // The slider sits on the lid, and the pull hangs from just above the slider's bottom edge down
    // over the body.
    const QRectF slider(cx - w * 0.11, lid.top() + h * 0.07, w * 0.22, lid.height() * 0.78);
    p.setPen(QPen(colors::metalDark, std::max<qreal>(0.8, pen * 0.8)));
    p.setBrush(vertical(slider, colors::metalLight, colors::metal));
    p.drawRoundedRect(slider, w * 0.03, w * 0.03);
    const QRectF pull(cx - w * 0.05, slider.bottom() - h * 0.02, w * 0.10, h * 0.20);
    p.drawRoundedRect(pull, w * 0.04, w * 0.04);
}

// A round badge in the bottom-right corner with a white ring.
void drawBadge(QPainter& p, const QPointF& centre, qreal radius, const QColor& light, const QColor& dark) {
    p.setPen(QPen(Qt::white, radius * 0.22));
    // The gradient's focus sits up and to the left of the centre, which puts the highlight there;
    // a radius of 1.4 times the badge reaches past the far rim.
    QRadialGradient gradient(centre - QPointF(radius * 0.3, radius * 0.4), radius * 1.4);
    gradient.setColorAt(0, light.lighter(115));
    gradient.setColorAt(1, dark);
    p.setBrush(gradient);
    p.drawEllipse(centre, radius, radius);
}

// Arms are measured from the centre to each end, so each stroke is twice arm long, and round caps
// add half the thickness at both ends.
void drawPlus(QPainter& p, const QPointF& c, qreal arm, qreal thickness) {
    p.setPen(QPen(Qt::white, thickness, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(c.x() - arm, c.y()), QPointF(c.x() + arm, c.y()));
    p.drawLine(QPointF(c.x(), c.y() - arm), QPointF(c.x(), c.y() + arm));
}

void drawCross(QPainter& p, const QPointF& c, qreal arm, qreal thickness, const QColor& color = Qt::white) {
    p.setPen(QPen(color, thickness, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(c + QPointF(-arm, -arm), c + QPointF(arm, arm));
    p.drawLine(c + QPointF(-arm, arm), c + QPointF(arm, -arm));
}

QPainterPath gearPath(const QPointF& c, qreal outer, qreal inner, qreal hole, int teeth) {
    QPainterPath path;
    // Teeth are spaced evenly: with 9 teeth the step is 40°, each tooth's base spans 24° and its
    // flat top 16°, leaving 16° of inner radius between teeth.
    const qreal step = 2 * std::numbers::pi / teeth;
    QPolygonF outline;
    for (int i = 0; i < teeth; ++i) {
        const qreal a = i * step;
        // Each tooth: a flat top a little narrower than its base.
        const qreal baseHalf = step * 0.30;
        const qreal topHalf = step * 0.20;
        const auto at = [&](qreal angle, qreal radius) {
            return QPointF(c.x() + radius * std::cos(angle), c.y() + radius * std::sin(angle));
        };
        // Four points per tooth, inner, outer, outer, inner, all in one outline; consecutive teeth
        // are joined by a straight edge along the inner radius.
        outline << at(a - baseHalf, inner) << at(a - topHalf, outer) << at(a + topHalf, outer)
                << at(a + baseHalf, inner);
    }
    path.addPolygon(outline);
    path.closeSubpath();
    QPainterPath holePath;
    holePath.addEllipse(c, hole, hole);
    // Subtracting the hole leaves a real gap, so whatever lies under the gear shows through it.
    return path.subtracted(holePath);
}

QPainterPath wrenchPath() {
    // Drawn pointing right along the x axis from the origin, then rotated by the caller.
    QPainterPath shaft;
    // The shaft runs from x 0 to 19 and the head is a circle of radius 6.2 centred at x 20. The
    // jaw is a rectangle from x 20 to 28 cut out of it; since the head ends at 26.2, the jaw opens
    // through its far side.
    shaft.addRoundedRect(QRectF(0, -2.3, 19, 4.6), 2.3, 2.3);
    QPainterPath head;
    head.addEllipse(QPointF(20, 0), 6.2, 6.2);
    QPainterPath jaw;
    jaw.addRect(QRectF(20, -2.6, 8, 5.2));
    return shaft.united(head).subtracted(jaw);
}

QPainterPath starPath(const QPointF& c, qreal outer, qreal inner, int points) {
    QPolygonF star;
    for (int i = 0; i < points * 2; ++i) {
        // Vertices alternate between outer and inner, π/points apart, starting at -π/2, which is
        // straight up because y points down. Five points give 10 vertices 36° apart, with the
        // first tip at the top.
        const qreal angle = -std::numbers::pi / 2 + i * std::numbers::pi / points;
        const qreal radius = i % 2 == 0 ? outer : inner;
        star << QPointF(c.x() + radius * std::cos(angle), c.y() + radius * std::sin(angle));
    }
    QPainterPath path;
    path.addPolygon(star);
    path.closeSubpath();
    return path;
}

void drawFolder(QPainter& p) {
    // Back with its tab.
    QPainterPath back;
    // Coordinates are in the 16x16 picture's units; half-unit positions put one-unit-wide lines on
    // pixel centres so they stay sharp.
    back.moveTo(1.5, 3.5);
    back.lineTo(6.0, 3.5);
    back.lineTo(7.5, 5.0);
    back.lineTo(14.5, 5.0);
    back.lineTo(14.5, 13.5);
    back.lineTo(1.5, 13.5);
    back.closeSubpath();
    p.setPen(QPen(colors::folderEdge, 1.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(colors::folderBack);
    p.drawPath(back);
    // A sheet of paper peeking out.
    p.setPen(Qt::NoPen);
    p.setBrush(colors::paper);
    // Drawn after the back and before the front flap, so only the part above y 7.5 remains
    // visible.
    p.drawRect(QRectF(3.0, 6.0, 10.0, 3.0));
    // Front flap.
    const QRectF front(1.5, 7.5, 13.0, 6.0);
    p.setPen(QPen(colors::folderEdge, 1.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(vertical(front, colors::folderTop, colors::folderBottom));
    p.drawRoundedRect(front, 0.8, 0.8);
}

// A flat drive body with a front panel: the shared shape of the drive pictures.
void drawDriveBody(QPainter& p, const QRectF& r) {
    p.setPen(QPen(colors::steelEdge, 1.0));
    p.setBrush(vertical(r, colors::metalLight, colors::metal));
    p.drawRoundedRect(r, 1.5, 1.5);
    // The panel fills the lower half, inset one unit at the sides and bottom, and is painted flat
    // over the body's gradient.
    const QRectF front(r.left() + 1.0, r.center().y(), r.width() - 2.0, r.height() / 2 - 1.0);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x8E, 0x98, 0xA6));
    p.drawRect(front);
}

void drawLed(QPainter& p, const QPointF& c, const QColor& color) {
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawEllipse(c, 1.1, 1.1);
}

// ---- Toolbar pictures (32x32) ---------------------------------------------------------------

void drawSetup(QPainter& p) {
    const QPointF c(16, 16);
    // Nine teeth between radii 11 and 14.5 around a hole of 4.6, centred in the 32x32 picture.
    const QPainterPath gear = gearPath(c, 14.5, 11.0, 4.6, 9);
    p.setPen(QPen(colors::steelEdge, 1.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    QLinearGradient fill(QPointF(4, 3), QPointF(26, 29));
    fill.setColorAt(0, colors::steelTop);
    fill.setColorAt(1, colors::steelBottom);
    p.setBrush(fill);
    p.drawPath(gear);
    // An inner ring gives the gear some depth.
    p.setPen(QPen(QColor(255, 255, 255, 90), 1.4));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(c, 7.6, 7.6);
}

void drawExtract(QPainter& p) {
    drawBox(p, QRectF(2, 11, 24, 20));
    // A blue arrow leaving the box upwards to the right.
    QPainterPath arrow;
    arrow.moveTo(18.5, 20);
    arrow.lineTo(18.5, 10);
    arrow.lineTo(14.5, 10);
    arrow.lineTo(23, 1);
    arrow.lineTo(31.5, 10);
    arrow.lineTo(27.5, 10);
    arrow.lineTo(27.5, 20);
    arrow.closeSubpath();
    // The same outline is stroked twice: first with a wider white pen as a halo that separates the
    // arrow from the box, then with a thin dark pen plus the fill, which covers the halo's inner
    // half.
    p.setPen(QPen(Qt::white, 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPath(arrow);
    p.setPen(QPen(colors::blueDark, 1.1, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    // The gradient's rect spans y 1 to 20, from the arrow's tip to its foot.
    p.setBrush(vertical(QRectF(0, 1, 1, 19), colors::blue.lighter(120), colors::blue));
    p.drawPath(arrow);
}

void drawSfx(QPainter& p) {
    // A program window behind the box: the box that unpacks itself.
    const QRectF window(9.5, 1.5, 21, 17);
    p.setPen(QPen(colors::blueDark, 1.0));
    p.setBrush(colors::paper);
    p.drawRoundedRect(window, 1.5, 1.5);
    p.setPen(Qt::NoPen);
    p.setBrush(vertical(window, colors::blue.lighter(115), colors::blue));
    // The title bar starts at the inner edge of the one-unit window outline, so it doesn't paint
    // over that outline.
    p.drawRect(QRectF(10, 2, 20, 4));
    p.setBrush(Qt::white);
    p.drawEllipse(QPointF(27.5, 4), 0.9, 0.9);
    // Drawn after the window, so the box covers the window's lower left part.
    drawBox(p, QRectF(1, 12, 22, 19));
    // The lightning bolt.
    QPainterPath bolt;
    bolt.addPolygon(polygon({{24.5, 9}, {18, 21}, {22.5, 21}, {19.5, 31}, {29.5, 17}, {24.5, 17}, {28, 9}}));
    bolt.closeSubpath();
    p.setPen(QPen(Qt::white, 2.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPath(bolt);
    p.setPen(QPen(colors::yellowDark, 1.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    // The rect spans y 9 to 31, the bolt's highest and lowest points.
    p.setBrush(vertical(QRectF(0, 9, 1, 22), colors::yellow.lighter(115), colors::yellow));
    p.drawPath(bolt);
}

void drawAdd(QPainter& p) {
    drawBox(p, QRectF(1, 3, 25, 22));
    // Radius 8 at (23, 23) reaches 31, and the white ring, 1.76 wide, is centred on that edge.
    drawBadge(p, QPointF(23, 23), 8, colors::green, colors::greenDark);
    drawPlus(p, QPointF(23, 23), 4.2, 2.6);
}

void drawAbort(QPainter& p) {
    const QPointF c(16, 16);
    QPolygonF octagon;
    for (int i = 0; i < 8; ++i) {
        // Starting at π/8 puts the vertices between the axes, so the octagon has flat edges at the
        // top, bottom and sides.
        const qreal angle = std::numbers::pi / 8 + i * std::numbers::pi / 4;
        octagon << QPointF(c.x() + 14.5 * std::cos(angle), c.y() + 14.5 * std::sin(angle));
    }
    p.setPen(QPen(colors::redDark, 1.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    QRadialGradient fill(QPointF(12, 10), 22);
    fill.setColorAt(0, colors::red.lighter(115));
    fill.setColorAt(1, colors::redDark);
    p.setBrush(fill);
    p.drawPolygon(octagon);
    QPolygonF ring;
    for (int i = 0; i < 8; ++i) {
        const qreal angle = std::numbers::pi / 8 + i * std::numbers::pi / 4;
        // The ring follows the same angles, 2.2 units inside the edge.
        ring << QPointF(c.x() + 12.3 * std::cos(angle), c.y() + 12.3 * std::sin(angle));
    }
    p.setPen(QPen(QColor(255, 255, 255, 200), 1.3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPolygon(ring);
    drawCross(p, c, 5.5, 3.6);
}

void drawDelete(QPainter& p) {
    drawBox(p, QRectF(1, 3, 25, 22));
    drawBadge(p, QPointF(23, 23), 8, colors::red, colors::redDark);
    drawCross(p, QPointF(23, 23), 3.4, 2.6);
}

void drawRepair(QPainter& p) {
    drawBox(p, QRectF(1, 5, 25, 22));
    p.save();
    // Moves the origin to the lower left and turns by -45°, so the wrench, drawn along +x, points
    // up and to the right. save and restore keep this transform from reaching anything drawn
    // later.
    p.translate(8.5, 29);
    p.rotate(-45);
    const QPainterPath wrench = wrenchPath();
    p.setPen(QPen(Qt::white, 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPath(wrench);
    p.setPen(QPen(colors::steelEdge, 1.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    QLinearGradient fill(QPointF(0, -6), QPointF(0, 6));
    fill.setColorAt(0, colors::metalLight);
    fill.setColorAt(0.5, colors::metal);
    fill.setColorAt(1, colors::metalDark);
    p.setBrush(fill);
    p.drawPath(wrench);
    p.restore();
}

void drawNew(QPainter& p) {
    drawBox(p, QRectF(1, 7, 25, 23));
    // With its centre at (24.5, 8.5) and outer radius 8, the star spans y 0.5 to 16.5, which the
    // gradient's 0 to 17 covers.
    const QPainterPath star = starPath(QPointF(24.5, 8.5), 8.0, 3.6, 5);
    p.setPen(QPen(Qt::white, 2.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPath(star);
    p.setPen(QPen(colors::yellowDark, 1.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(vertical(QRectF(0, 0, 1, 17), colors::yellow.lighter(120), colors::yellow));
    p.drawPath(star);
}

// ---- List pictures (16x16) ------------------------------------------------------------------

void drawFile(QPainter& p) {
    QPainterPath page;
    page.moveTo(3.5, 1.5);
    page.lineTo(9.5, 1.5);
    page.lineTo(12.5, 4.5);
    page.lineTo(12.5, 14.5);
    page.lineTo(3.5, 14.5);
    page.closeSubpath();
    p.setPen(QPen(colors::paperEdge, 1.0, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
    p.setBrush(vertical(QRectF(0, 1, 1, 14), colors::paper, colors::paperShade));
    p.drawPath(page);
    // The fold is an open path; the brush fills it as if it closed back to (9.5, 1.5), giving the
    // shaded triangle of the turned corner.
    QPainterPath fold;
    fold.moveTo(9.5, 1.5);
    fold.lineTo(9.5, 4.5);
    fold.lineTo(12.5, 4.5);
    p.setBrush(colors::paperShade);
    p.drawPath(fold);
    p.setPen(QPen(colors::ink, 1.0));
    for (const qreal y : {7.5, 9.5, 11.5})
        p.drawLine(QPointF(5.5, y), QPointF(10.5, y));
}

void drawHiddenFolder(QPainter& p) {
    // Painter opacity applies to each shape on its own, so where the folder's shapes overlap, the
    // ones underneath show faintly through.
    p.setOpacity(0.45);
    drawFolder(p);
}

void drawNetworkDrive(QPainter& p) {
    drawDriveBody(p, QRectF(1.5, 1.5, 13, 7));
    drawLed(p, QPointF(12.2, 6.5), colors::led);
    // The cable to the network.
    p.setPen(QPen(colors::steelEdge, 1.0));
    // A drop from the drive's bottom at x 8 to a horizontal line at y 12.5; the blue plug drawn
    // next covers the joint.
    p.drawLine(QPointF(8, 9), QPointF(8, 12.5));
    p.drawLine(QPointF(2, 12.5), QPointF(14, 12.5));
    p.setPen(QPen(colors::blueDark, 0.8));
    p.setBrush(colors::blue);
    p.drawRect(QRectF(5.5, 11, 5, 3.5));
}

void drawHardDisk(QPainter& p) {
    drawDriveBody(p, QRectF(1.5, 4.5, 13, 8));
    drawLed(p, QPointF(12.0, 10.5), colors::led);
    p.setPen(QPen(QColor(0x5F, 0x6A, 0x7A), 1.0));
    p.drawLine(QPointF(3.5, 10.5), QPointF(8.5, 10.5));
}

void drawCdDrive(QPainter& p) {
    drawDriveBody(p, QRectF(1.5, 9.5, 13, 5));
    drawLed(p, QPointF(12.2, 12.6), colors::led);
    // The disc above the tray.
    const QPointF c(8, 6);
    // The 45° start angle sets where the gradient begins around the centre; the stops end with the
    // colour they start with, so no seam shows where the circle closes.
    QConicalGradient shine(c, 45);
    shine.setColorAt(0.0, QColor(0xE8, 0xF4, 0xFF));
    shine.setColorAt(0.2, QColor(0xC7, 0xB8, 0xF0));
    shine.setColorAt(0.4, QColor(0xF6, 0xF8, 0xFA));
    shine.setColorAt(0.6, QColor(0xBF, 0xE6, 0xD8));
    shine.setColorAt(0.8, QColor(0xFF, 0xF1, 0xC7));
    shine.setColorAt(1.0, QColor(0xE8, 0xF4, 0xFF));
    p.setPen(QPen(colors::paperEdge, 1.0));
    p.setBrush(shine);
    // The disc overlaps the drive body's top from y 9.5 to 11.5 and is drawn after it.
    p.drawEllipse(c, 5.5, 5.5);
    p.setBrush(Qt::white);
    p.drawEllipse(c, 1.6, 1.6);
}

// SVG has no conical gradient: the disc's shine is laid down as pie slices, each in the
// gradient's colour at its middle. The first slice is the whole disc; each later one reaches a
// slice further than its own and is painted over its predecessor, so that the antialiased edges
// of slices thinner than a pixel leave no see-through seams. The later slices stop short of the
// rim, where their stacked antialiasing would thicken the disc's edge; the outline covers them.
void fillConical(QPainter& p, const QConicalGradient& gradient, qreal radius, qreal innerRadius, int slices) {
    const QGradientStops stops = gradient.stops();
    const auto colorAt = [&stops](qreal t) {
        // Interpolates each channel linearly between the two stops around t, and returns the last
        // stop's colour for t beyond every stop; t = 0.1 lies halfway between the stops at 0.0 and
        // 0.2.
        for (qsizetype i = 1; i < stops.size(); ++i) {
            if (t <= stops[i].first) {
                const qreal f = (t - stops[i - 1].first) / (stops[i].first - stops[i - 1].first);
                const QColor a = stops[i - 1].second;
                const QColor b = stops[i].second;
                return QColor::fromRgbF(static_cast<float>(a.redF() + (b.redF() - a.redF()) * f),
                                        static_cast<float>(a.greenF() + (b.greenF() - a.greenF()) * f),
                                        static_cast<float>(a.blueF() + (b.blueF() - a.blueF()) * f));
            }
        }
        return stops.last().second;
    };
    const QPointF c = gradient.center();
    const qreal step = 360.0 / slices;
    p.setPen(Qt::NoPen);
    for (int k = 0; k < slices; ++k) {
        const qreal r = k == 0 ? radius : innerRadius;
        // Example with 72 slices: the step is 5° and slice 0 is the whole disc. Slice k starts at
        // the gradient angle plus 5k and spans 10°, except the last, which spans only 5° because
        // slices - k is 1.
        const int span = k == 0 ? slices : std::min(2, slices - k);
        QPainterPath slice;
        slice.moveTo(c);
        slice.arcTo(QRectF(c.x() - r, c.y() - r, 2 * r, 2 * r), gradient.angle() + k * step, span * step);
        slice.closeSubpath();
        // Each slice takes the colour at its own middle, (k + 0.5) / slices, even where it reaches
        // into the next slice's range, which the next slice then paints over.
        p.setBrush(colorAt((k + 0.5) / slices).toRgb());
        p.drawPath(slice);
    }
}

void drawCdDriveForSvg(QPainter& p) {
    drawDriveBody(p, QRectF(1.5, 9.5, 13, 5));
    drawLed(p, QPointF(12.2, 12.6), colors::led);
    const QPointF c(8, 6);
    QConicalGradient shine(c, 45);
    shine.setColorAt(0.0, QColor(0xE8, 0xF4, 0xFF));
    shine.setColorAt(0.2, QColor(0xC7, 0xB8, 0xF0));
    shine.setColorAt(0.4, QColor(0xF6, 0xF8, 0xFA));
    shine.setColorAt(0.6, QColor(0xBF, 0xE6, 0xD8));
    shine.setColorAt(0.8, QColor(0xFF, 0xF1, 0xC7));
    shine.setColorAt(1.0, QColor(0xE8, 0xF4, 0xFF));
    // The later slices stop at radius 5.25, and the one-unit outline at radius 5.5 covers 5.0 to
    // 6.0, so their edges lie under it.
    fillConical(p, shine, 5.5, 5.25, 72);
    p.setPen(QPen(colors::paperEdge, 1.0));
    p.setBrush(Qt::NoBrush);
    // The outline is drawn after the slices and with no brush, so the shine stays visible inside
    // it.
    p.drawEllipse(c, 5.5, 5.5);
    p.setBrush(Qt::white);
    p.drawEllipse(c, 1.6, 1.6);
}

void drawFloppy(QPainter& p) {
    QPainterPath body;
    body.moveTo(1.5, 1.5);
    body.lineTo(12.5, 1.5);
    body.lineTo(14.5, 3.5);
    body.lineTo(14.5, 14.5);
    body.lineTo(1.5, 14.5);
    body.closeSubpath();
    p.setPen(QPen(QColor(0x1E, 0x3A, 0x8A), 1.0, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
    p.setBrush(vertical(QRectF(0, 1, 1, 14), QColor(0x4A, 0x7B, 0xE0), QColor(0x2D, 0x55, 0xB8)));
    p.drawPath(body);
    p.setPen(Qt::NoPen);
    p.setBrush(colors::metal);
    // The metal shutter across the top, with a dark slot laid into it by the next rect.
    p.drawRect(QRectF(4.5, 1.5, 7, 4.5));
    p.setBrush(QColor(0x2D, 0x55, 0xB8));
    p.drawRect(QRectF(9, 2.3, 1.6, 3));
    p.setBrush(colors::paper);
    p.drawRoundedRect(QRectF(3.5, 8.5, 9, 6), 0.8, 0.8);
    p.setPen(QPen(colors::ink, 1.0));
    p.drawLine(QPointF(5, 10.5), QPointF(11, 10.5));
    p.drawLine(QPointF(5, 12.5), QPointF(11, 12.5));
}

void drawProgram(QPainter& p) {
    const QRectF frame(1.5, 2.5, 13, 11);
    p.setPen(QPen(colors::blueDark, 1.0));
    p.setBrush(colors::paper);
    p.drawRoundedRect(frame, 1.2, 1.2);
    p.setPen(Qt::NoPen);
    p.setBrush(vertical(frame, colors::blue.lighter(115), colors::blue));
    p.drawRect(QRectF(2, 3, 12, 3));
    p.setBrush(Qt::white);
    p.drawRect(QRectF(11.3, 4, 1.5, 1.2));
    p.setBrush(colors::paperShade);
    p.drawRect(QRectF(3, 7, 3, 5.5));
}

void drawWebPage(QPainter& p) {
    const QPointF c(8, 8);
    QRadialGradient sea(QPointF(6, 5.5), 9);
    sea.setColorAt(0, colors::blue.lighter(135));
    sea.setColorAt(1, colors::blueDark);
    p.setPen(QPen(colors::blueDark, 1.0));
    p.setBrush(sea);
    p.drawEllipse(c, 6.5, 6.5);
    // Meridians and parallels.
    p.setPen(QPen(QColor(255, 255, 255, 170), 0.8));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(c, 2.8, 6.3);
    p.drawLine(QPointF(8, 1.7), QPointF(8, 14.3));
    p.drawLine(QPointF(1.7, 8), QPointF(14.3, 8));
    p.drawLine(QPointF(2.6, 5), QPointF(13.4, 5));
    p.drawLine(QPointF(2.6, 11), QPointF(13.4, 11));
}

void drawApplication(QPainter& p, int size) {
    // The box is laid out in 32-unit coordinates; scaling by size / 32 fits it to any size, and at
    // 32 it stays as drawn.
    p.scale(size / 32.0, size / 32.0);
    drawBox(p, QRectF(1, 2.5, 30, 27.5));
}

} // namespace

const std::vector<Picture>& pictures() {
    // Built once on the first call and shared by later calls. Only the cd-drive entry carries a
    // second function, the one that replaces the conical gradient with slices.
    static const std::vector<Picture> all = {
        {"toolbar-setup", 32, drawSetup},
        {"toolbar-extract", 32, drawExtract},
        {"toolbar-sfx", 32, drawSfx},
        {"toolbar-add", 32, drawAdd},
        {"toolbar-abort", 32, drawAbort},
        {"toolbar-delete", 32, drawDelete},
        {"toolbar-repair", 32, drawRepair},
        {"toolbar-new", 32, drawNew},
        {"list-file", 16, drawFile},
        {"list-hidden-folder", 16, drawHiddenFolder},
        {"list-folder", 16, drawFolder},
        {"list-network-drive", 16, drawNetworkDrive},
        {"list-hard-disk", 16, drawHardDisk},
        {"list-cd-drive", 16, drawCdDrive, drawCdDriveForSvg},
        {"list-floppy-drive", 16, drawFloppy},
        {"list-program", 16, drawProgram},
        {"list-web-page", 16, drawWebPage},
        {"quillbark", 32, [](QPainter& p) { drawApplication(p, 32); }},
    };
    return all;
}
