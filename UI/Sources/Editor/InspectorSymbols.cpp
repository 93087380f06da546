/*
 * Draws a fixed set of inspector symbols as vector paths on a 16 by 16 unit grid and hands every
 * other name to EditorSymbols. paint looks the name up in a static table of drawing functions and
 * builds the grid over the centred square of the box. It derives the stroke width from the grid
 * unit and the weight, and brackets the drawing with save and restore. Each drawing function sets
 * its own pen and brush, through outline or directly.
 */
#include "InspectorSymbols.h"

#include "EditorSymbols.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace corvia {

namespace {

// The symbols are drawn on a grid of 16 by 16 units over the square.
struct Grid {
    QPointF origin;
    qreal unit;
    // Maps grid units to device coordinates: with a side of 32 the unit is 2, so at(8, 8) is the
    // origin plus (16, 16), the square's centre.
    QPointF at(qreal x, qreal y) const { return origin + QPointF(x * unit, y * unit); }
    QRectF box(qreal x, qreal y, qreal width, qreal height) const
    {
        return QRectF(at(x, y), QSizeF(width * unit, height * unit));
    }
};

void outline(QPainter& painter, const QColor& color, qreal width)
{
    QPen pen(color, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
}

// Fills the part of `shape` left of x = 8.
void fillLeftHalf(QPainter& painter, const Grid& grid, const QPainterPath& shape, const QColor& color)
{
    QPainterPath half;
    half.addRect(grid.box(0, 0, 8, 16));
    painter.fillPath(shape.intersected(half), color);
}

void plusMinusCircle(QPainter& painter, const Grid& grid, const QColor& color, qreal stroke)
{
    outline(painter, color, stroke);
    painter.drawEllipse(grid.box(1, 1, 14, 14));
    painter.drawLine(grid.at(5.4, 6.2), grid.at(10.6, 6.2));
    painter.drawLine(grid.at(8, 3.6), grid.at(8, 8.8));
    painter.drawLine(grid.at(5.4, 11.2), grid.at(10.6, 11.2));
}

void dropHalfFull(QPainter& painter, const Grid& grid, const QColor& color, qreal stroke)
{
    QPainterPath drop;
    drop.moveTo(grid.at(8, 1.2));
    drop.cubicTo(grid.at(10, 4.5), grid.at(13, 7.2), grid.at(13, 10));
    drop.cubicTo(grid.at(13, 13), grid.at(10.8, 15), grid.at(8, 15));
    drop.cubicTo(grid.at(5.2, 15), grid.at(3, 13), grid.at(3, 10));
    drop.cubicTo(grid.at(3, 7.2), grid.at(6, 4.5), grid.at(8, 1.2));
    drop.closeSubpath();
    // The half fill is drawn before the outline, so the stroke covers the fill's edge.
    fillLeftHalf(painter, grid, drop, color);
    outline(painter, color, stroke);
    painter.drawPath(drop);
}

void thermometerMedium(QPainter& painter, const Grid& grid, const QColor& color, qreal stroke)
{
    QPainterPath tube;
    tube.addRoundedRect(grid.box(6.2, 1, 3.6, 11), 1.8 * grid.unit, 1.8 * grid.unit);
    QPainterPath bulb;
    bulb.addEllipse(grid.at(8, 12.4), 3 * grid.unit, 3 * grid.unit);
    // Tube and bulb are united into one path, so the outline runs round the joined shape with no
    // seam where they meet.
    const QPainterPath body = tube.united(bulb);
    outline(painter, color, stroke);
    painter.drawPath(body);
    // The mercury: a full bulb and the tube filled half way.
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    // The mercury bulb has a radius of 1.7 units inside the 3-unit outline bulb, and the bar from
    // y 6.5 to 11.5 reaches down into it.
    painter.drawEllipse(grid.at(8, 12.4), 1.7 * grid.unit, 1.7 * grid.unit);
    painter.drawRoundedRect(grid.box(7.3, 6.5, 1.4, 5), 0.7 * grid.unit, 0.7 * grid.unit);
}

void triangleLeftHalfFilled(QPainter& painter, const Grid& grid, const QColor& color, qreal stroke)
{
    QPainterPath triangle;
    triangle.moveTo(grid.at(8, 2));
    triangle.lineTo(grid.at(14.8, 14));
    triangle.lineTo(grid.at(1.2, 14));
    triangle.closeSubpath();
    fillLeftHalf(painter, grid, triangle, color);
    outline(painter, color, stroke);
    painter.drawPath(triangle);
}

void circleDotted(QPainter& painter, const Grid& grid, const QColor& color, qreal stroke)
{
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    constexpr int dots = 12;
    for (int index = 0; index < dots; ++index) {
        // Twelve dots sit 30 degrees apart on a circle of radius 6.4 units around the centre. Each
        // dot's radius follows the stroke, so the semibold weight gives bigger dots.
        const qreal angle = 2 * std::numbers::pi * index / dots;
        const QPointF centre = grid.at(8 + 6.4 * std::cos(angle), 8 + 6.4 * std::sin(angle));
        painter.drawEllipse(centre, stroke * 0.62, stroke * 0.62);
    }
}

void arrowCounterclockwise(QPainter& painter, const Grid& grid, const QColor& color, qreal stroke)
{
    // An open circle drawn clockwise from the top left round to the top, with the arrow head at
    // its start pointing the other way round.
    const QPointF centre = grid.at(8, 8.6);
    const qreal radius = 6 * grid.unit;
    constexpr qreal startDegrees = 125;
    QPainterPath arc;
    const QRectF circle(centre - QPointF(radius, radius), QSizeF(2 * radius, 2 * radius));
    arc.arcMoveTo(circle, startDegrees);
    // Qt measures arc angles counterclockwise from three o'clock. A sweep of -290 therefore runs
    // clockwise from 125 degrees and stops at -165 degrees, leaving a 70 degree gap on the upper
    // left.
    arc.arcTo(circle, startDegrees, -290);
    outline(painter, color, stroke);
    painter.drawPath(arc);

    const qreal start = startDegrees * std::numbers::pi / 180;
    // Screen y grows downward, so the sine term is subtracted to put the tip on the arc's start at
    // 125 degrees.
    const QPointF tip(centre.x() + radius * std::cos(start), centre.y() - radius * std::sin(start));
    // The direction of growing angles, on screen.
    const QPointF along(-std::sin(start), -std::cos(start));
    // across is along turned a quarter turn, so it lies along the radius at the tip.
    const QPointF across(along.y(), -along.x());
    const qreal head = 3.4 * grid.unit;
    QPainterPath arrow;
    // The head is 3.4 units. Its point lies 0.9 head lengths into the gap, along growing angles,
    // and its base spans 1.5 head lengths across the arc's end.
    arrow.moveTo(tip + along * head * 0.9);
    arrow.lineTo(tip - across * head * 0.75);
    arrow.lineTo(tip + across * head * 0.75);
    arrow.closeSubpath();
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawPath(arrow);
}

void plus(QPainter& painter, const Grid& grid, const QColor& color, qreal stroke)
{
    outline(painter, color, stroke);
    painter.drawLine(grid.at(2.5, 8), grid.at(13.5, 8));
    painter.drawLine(grid.at(8, 2.5), grid.at(8, 13.5));
}

void trash(QPainter& painter, const Grid& grid, const QColor& color, qreal stroke)
{
    outline(painter, color, stroke);
    painter.drawLine(grid.at(2, 4), grid.at(14, 4));
    painter.drawPolyline(QPolygonF { grid.at(6, 4), grid.at(6.4, 1.8), grid.at(9.6, 1.8), grid.at(10, 4) });
    QPainterPath can;
    can.moveTo(grid.at(3.6, 4));
    can.lineTo(grid.at(4.6, 14.4));
    can.lineTo(grid.at(11.4, 14.4));
    can.lineTo(grid.at(12.4, 4));
    painter.drawPath(can);
    painter.drawLine(grid.at(6.6, 6.6), grid.at(6.8, 12));
    painter.drawLine(grid.at(9.4, 6.6), grid.at(9.2, 12));
}

using Drawing = void (*)(QPainter&, const Grid&, const QColor&, qreal);

Drawing drawingFor(const QString& name)
{
    static const struct {
        const char* name;
        Drawing draw;
    } drawings[] = {
        { "plusminus.circle", &plusMinusCircle },
        { "drop.halffull", &dropHalfFull },
        { "thermometer.medium", &thermometerMedium },
        { "triangle.lefthalf.filled", &triangleLeftHalfFilled },
        { "circle.dotted", &circleDotted },
        { "arrow.counterclockwise", &arrowCounterclockwise },
        { "plus", &plus },
        { "trash", &trash },
    };
    // A linear scan over the eight entries. An unknown name yields null, which paint takes as the
    // cue to defer to EditorSymbols.
    for (const auto& drawing : drawings) {
        if (name == QLatin1String(drawing.name))
            return drawing.draw;
    }
    return nullptr;
}

} // namespace

void InspectorSymbols::paint(QPainter& painter, const QRectF& box, const QString& name, const QColor& color,
    const QColor& backdrop, Weight weight)
{
    const Drawing draw = drawingFor(name);
    if (!draw) {
        // Names are deferred before the size check, so EditorSymbols deals with empty boxes
        // itself.
        EditorSymbols::paint(painter, box, name, color, backdrop);
        return;
    }
    const qreal side = std::min(box.width(), box.height());
    if (side <= 0)
        return;
    const Grid grid { box.center() - QPointF(side / 2, side / 2), side / 16 };
    // The stroke scales with the unit: on a 16 pixel square it is 1.5 pixels, or 1.9 for semibold.
    const qreal stroke = grid.unit * (weight == Weight::semibold ? 1.9 : 1.5);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    draw(painter, grid, color, stroke);
    painter.restore();
}

} // namespace corvia
