/*
 * Draws named symbols from a table of vector drawings laid out in a unit square, and falls back to
 * the icon theme for names outside the table. Each table entry builds a Drawing when called: an
 * outline stroked with a round pen whose width depends on the weight, and a fill painted with the
 * colour as brush. paint() fits the largest centred square into the box, scales the painter to it,
 * mirrors flagged drawings in right-to-left and draws outline before fill; pixmap() runs paint()
 * over a transparent pixmap.
 */
#include "SystemSymbol.h"

#include <QIcon>
#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <functional>
#include <map>

namespace InterfaceComponents {

namespace {

// Each drawing works in a unit square (0..1 on both axes, y down). `stroke` is the line
// width in those units for the requested weight.
struct Drawing {
    // Stroked with the pen set up in paint(); left empty when the symbol has only a fill.
    QPainterPath outline; // stroked
    QPainterPath fill; // filled
    bool mirrorsInRightToLeft = false;
};

// Joins the points in order into one open subpath; an empty list gives an empty path.
QPainterPath polyline(std::initializer_list<QPointF> points)
{
    QPainterPath path;
    bool first = true;
    for (const QPointF& point : points) {
        if (first)
            path.moveTo(point);
        else
            path.lineTo(point);
        first = false;
    }
    return path;
}

QPainterPath sparkle(QPointF centre, qreal radius)
{
    // A four-pointed star with concave sides.
    QPainterPath path;
    // Control points sit this far from the centre on each diagonal, pulling the sides in: radius
    // 0.36 gives 0.0648.
    const qreal waist = radius * 0.18;
    path.moveTo(centre.x(), centre.y() - radius);
    path.quadTo(centre.x() + waist, centre.y() - waist, centre.x() + radius, centre.y());
    path.quadTo(centre.x() + waist, centre.y() + waist, centre.x(), centre.y() + radius);
    path.quadTo(centre.x() - waist, centre.y() + waist, centre.x() - radius, centre.y());
    path.quadTo(centre.x() - waist, centre.y() - waist, centre.x(), centre.y() - radius);
    path.closeSubpath();
    return path;
}

QPainterPath folderShape()
{
    QPainterPath path;
    path.moveTo(0.08, 0.28);
    path.lineTo(0.08, 0.82);
    path.lineTo(0.92, 0.82);
    path.lineTo(0.92, 0.34);
    path.lineTo(0.48, 0.34);
    // The tab: from the body's top at x 0.48 the edge slopes up to y 0.22 and runs left to x 0.12.
    path.lineTo(0.40, 0.22);
    path.lineTo(0.12, 0.22);
    path.closeSubpath();
    return path;
}

QPainterPath triangleShape()
{
    QPainterPath path;
    path.moveTo(0.5, 0.1);
    path.lineTo(0.94, 0.88);
    path.lineTo(0.06, 0.88);
    path.closeSubpath();
    return path;
}

QPainterPath lockBody()
{
    QPainterPath path;
    path.addRoundedRect(QRectF(0.18, 0.44, 0.64, 0.48), 0.08, 0.08);
    return path;
}

QPainterPath lockShackle()
{
    QPainterPath path;
    path.moveTo(0.32, 0.44);
    path.lineTo(0.32, 0.30);
    // Starting at 180 degrees and sweeping -180 goes over the top from (0.32, 0.28) to (0.68,
    // 0.28), peaking at y 0.10; arcTo first draws a line from the current point to the arc's
    // start.
    path.arcTo(QRectF(0.32, 0.10, 0.36, 0.36), 180, -180);
    path.lineTo(0.68, 0.44);
    return path;
}

// A circle's outline without the part that `front` covers (widened by `gap`), so a shape drawn
// in front of it reads as lying on top rather than crossed by the line.
QPainterPath circleBehind(QPointF centre, qreal radius, const QRectF& front, qreal gap)
{
    const QRectF hidden = front.adjusted(-gap, -gap, gap, gap);
    constexpr int steps = 120;
    QPainterPath path;
    bool drawing = false;
    // Running to step == steps repeats the first point, so a circle with nothing covered closes.
    for (int step = 0; step <= steps; ++step) {
        const qreal angle = 2 * M_PI * step / steps;
        const QPointF point(centre.x() + radius * std::cos(angle), centre.y() + radius * std::sin(angle));
        // A covered point ends the current run; the next uncovered point starts a new subpath.
        if (hidden.contains(point)) {
            drawing = false;
        } else if (drawing) {
            path.lineTo(point);
        } else {
            path.moveTo(point);
            drawing = true;
        }
    }
    return path;
}

// Built once, on the first call; each value builds a fresh Drawing whenever paint() calls it.
const std::map<QString, std::function<Drawing()>>& drawings()
{
    static const std::map<QString, std::function<Drawing()>> table {
        { "chevron.left",
            [] {
                // Third member true: the chevron is mirrored in right-to-left text.
                return Drawing { polyline({ { 0.64, 0.14 }, { 0.30, 0.5 }, { 0.64, 0.86 } }), {}, true };
            } },
        { "chevron.right",
            [] {
                return Drawing { polyline({ { 0.36, 0.14 }, { 0.70, 0.5 }, { 0.36, 0.86 } }), {}, true };
            } },
        { "checkmark",
            [] {
                // Without a third member mirrorsInRightToLeft stays false, so the checkmark keeps
                // its direction.
                return Drawing { polyline({ { 0.14, 0.54 }, { 0.40, 0.80 }, { 0.88, 0.22 } }), {} };
            } },
        { "xmark",
            [] {
                QPainterPath path = polyline({ { 0.2, 0.2 }, { 0.8, 0.8 } });
                path.addPath(polyline({ { 0.8, 0.2 }, { 0.2, 0.8 } }));
                return Drawing { path, {} };
            } },
        { "exclamationmark.triangle",
            [] {
                QPainterPath marks = polyline({ { 0.5, 0.38 }, { 0.5, 0.62 } });
                QPainterPath dot;
                dot.addEllipse(QPointF(0.5, 0.76), 0.045, 0.045);
                QPainterPath outline = triangleShape();
                outline.addPath(marks);
                // Triangle and bar are stroked; the dot is filled, so it keeps its size at either
                // weight.
                return Drawing { outline, dot };
            } },
        { "exclamationmark.triangle.fill",
            [] {
                // The mark is cut out of the filled triangle.
                QPainterPath mark;
                mark.addRoundedRect(QRectF(0.455, 0.36, 0.09, 0.28), 0.04, 0.04);
                mark.addEllipse(QPointF(0.5, 0.76), 0.055, 0.055);
                QPainterPath fill = triangleShape();
                fill.addPath(mark);
                // With OddEvenFill the area covered by both triangle and mark is left clear,
                // leaving a hole.
                fill.setFillRule(Qt::OddEvenFill);
                return Drawing { {}, fill };
            } },
        { "folder",
            [] {
                return Drawing { folderShape(), {} };
            } },
        { "folder.fill",
            [] {
                return Drawing { {}, folderShape() };
            } },
        { "lock",
            [] {
                QPainterPath p = lockBody();
                p.addPath(lockShackle());
                return Drawing { p, {} };
            } },
        { "lock.fill",
            [] {
                return Drawing { lockShackle(), lockBody() };
            } },
        { "person.crop.circle",
            [] {
                QPainterPath path;
                path.addEllipse(QRectF(0.06, 0.06, 0.88, 0.88));
                path.addEllipse(QRectF(0.36, 0.24, 0.28, 0.28));
                path.moveTo(0.22, 0.80);
                path.cubicTo(0.30, 0.58, 0.70, 0.58, 0.78, 0.80);
                return Drawing { path, {} };
            } },
        { "photo",
            [] {
                QPainterPath frame;
                frame.addRoundedRect(QRectF(0.06, 0.16, 0.88, 0.68), 0.08, 0.08);
                frame.addPath(
                    polyline({ { 0.10, 0.76 }, { 0.38, 0.46 }, { 0.58, 0.66 }, { 0.70, 0.54 }, { 0.90, 0.74 } }));
                QPainterPath sun;
                sun.addEllipse(QPointF(0.70, 0.34), 0.07, 0.07);
                return Drawing { frame, sun };
            } },
        { "plus.circle.fill",
            [] {
                // The plus is cut out of the filled disc.
                QPainterPath fill;
                fill.addEllipse(QRectF(0.06, 0.06, 0.88, 0.88));
                fill.addRoundedRect(QRectF(0.455, 0.26, 0.09, 0.48), 0.04, 0.04);
                fill.addRoundedRect(QRectF(0.26, 0.455, 0.21, 0.09), 0.04, 0.04);
                fill.addRoundedRect(QRectF(0.53, 0.455, 0.21, 0.09), 0.04, 0.04);
                // OddEvenFill leaves clear any area covered an even number of times by the disc
                // and bars.
                fill.setFillRule(Qt::OddEvenFill);
                return Drawing { {}, fill };
            } },
        { "sparkles",
            [] {
                QPainterPath stars = sparkle({ 0.42, 0.56 }, 0.36);
                stars.addPath(sparkle({ 0.80, 0.20 }, 0.16));
                stars.addPath(sparkle({ 0.82, 0.78 }, 0.11));
                return Drawing { {}, stars };
            } },
        { "square.and.arrow.up",
            [] {
                // The box is open at the top between x 0.34 and 0.66 so the shaft passes through.
                QPainterPath path = polyline(
                    { { 0.34, 0.40 }, { 0.16, 0.40 }, { 0.16, 0.92 }, { 0.84, 0.92 }, { 0.84, 0.40 }, { 0.66, 0.40 } });
                path.addPath(polyline({ { 0.5, 0.62 }, { 0.5, 0.06 } }));
                path.addPath(polyline({ { 0.32, 0.24 }, { 0.5, 0.06 }, { 0.68, 0.24 } }));
                return Drawing { path, {} };
            } },
        { "square.grid.2x2",
            [] {
                QPainterPath path;
                // Side 0.36 at 0.08 and 0.56 leaves 0.12 between squares and 0.08 at each edge.
                for (const qreal x : { 0.08, 0.56 })
                    for (const qreal y : { 0.08, 0.56 })
                        path.addRoundedRect(QRectF(x, y, 0.36, 0.36), 0.08, 0.08);
                return Drawing { path, {} };
            } },
        { "square.on.circle",
            [] {
                // The square stands in front, bottom left; the circle shows around it.
                const QRectF square(0.08, 0.42, 0.48, 0.48);
                // The square widened by 0.08 spans x 0 to 0.64 and y 0.34 to 0.98; circle points
                // in that region, its lower left part, are left out.
                QPainterPath path = circleBehind({ 0.62, 0.38 }, 0.30, square, 0.08);
                path.addRoundedRect(square, 0.07, 0.07);
                return Drawing { path, {} };
            } },
    };
    return table;
}

QString themeName(const QString& name)
{
    QString result = name;
    // Copied first because replace() changes the string it is called on: "lock.fill" becomes
    // "lock-fill".
    return result.replace(QLatin1Char('.'), QLatin1Char('-'));
}

} // namespace

bool SystemSymbol::exists(const QString& name)
{
    return drawings().count(name) != 0 || QIcon::hasThemeIcon(themeName(name));
}

void SystemSymbol::paint(QPainter& painter, const QRectF& box, const QString& name, const QColor& color, Weight weight,
    Qt::LayoutDirection direction)
{
    const qreal side = qMin(box.width(), box.height());
    // An empty or inverted box draws nothing.
    if (side <= 0)
        return;
    // Largest square centred in the box: a 40 by 20 box at the origin gives side 20 and square
    // (10, 0, 20, 20).
    const QRectF square(box.center().x() - side / 2, box.center().y() - side / 2, side, side);

    const auto found = drawings().find(name);
    if (found == drawings().end()) {
        // Theme icons ignore colour, weight and direction; a null icon draws nothing.
        const QIcon icon = QIcon::fromTheme(themeName(name));
        if (!icon.isNull())
            icon.paint(&painter, square.toAlignedRect());
        return;
    }

    const Drawing drawing = found->second();
    // Saved so the transform, pen and brush changed below do not reach the caller's painter.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(square.topLeft());
    // After this, unit coordinates cover the square, and pen widths are in units too.
    painter.scale(side, side);
    if (drawing.mirrorsInRightToLeft && direction == Qt::RightToLeft) {
        // Translating then flipping maps x to 1 - x, mirroring within the square.
        painter.translate(1, 0);
        painter.scale(-1, 1);
    }
    if (!drawing.outline.isEmpty()) {
        // Stroke widths are fractions of the side: at side 20, 1.7 px regular and 2.4 px semibold.
        QPen pen(color, weight == Weight::semibold ? 0.12 : 0.085);
        pen.setCapStyle(Qt::RoundCap);
        pen.setJoinStyle(Qt::RoundJoin);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(drawing.outline);
    }
    if (!drawing.fill.isEmpty()) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        painter.drawPath(drawing.fill);
    }
    painter.restore();
}

QPixmap SystemSymbol::pixmap(const QString& name, int size, const QColor& color, Weight weight,
    Qt::LayoutDirection direction, qreal devicePixelRatio)
{
    // Allocated in device pixels: size 16 at ratio 2 gives 32 by 32, while the ratio keeps
    // painting in 16-unit coordinates.
    QPixmap result(QSize(size, size) * devicePixelRatio);
    result.setDevicePixelRatio(devicePixelRatio);
    result.fill(Qt::transparent);
    QPainter painter(&result);
    paint(painter, QRectF(0, 0, size, size), name, color, weight, direction);
    return result;
}

} // namespace InterfaceComponents
