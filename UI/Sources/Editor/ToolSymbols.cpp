/*
 * Draws the editor's own symbols with QPainter strokes. A table maps each symbol name to a drawing
 * function. paint looks the name up, moves the origin to the square's top left, sets a
 * round-capped pen scaled to the square and an empty brush, and calls the function. Each function
 * works in fractions of the side, so one drawing fits any size, and paint restores the painter
 * afterwards.
 */
#include "ToolSymbols.h"

#include <QFont>
#include <QHash>
#include <QPainter>
#include <QPainterPath>

#include <functional>

namespace corvia {

namespace {

// Each symbol draws in a square of side `s` whose top left is the origin; the painter's pen is
// the symbol's stroke and its brush empty.
struct Pen {
    QPainter& painter;
    // The side of the square in pixels; every coordinate below is a fraction of it.
    qreal s;
    QColor color;
    QColor backdrop;

    // With s = 17, at(0.5, 0.5) is (8.5, 8.5), the square's centre.
    QPointF at(qreal x, qreal y) const { return { x * s, y * s }; }
    QRectF box(qreal x, qreal y, qreal w, qreal h) const { return { x * s, y * s, w * s, h * s }; }
    void roundedBox(qreal x, qreal y, qreal w, qreal h, qreal radius, const QBrush& fill = Qt::NoBrush) const
    {
        painter.setBrush(fill);
        painter.drawRoundedRect(box(x, y, w, h), radius * s, radius * s);
        painter.setBrush(Qt::NoBrush);
    }
    void line(qreal x1, qreal y1, qreal x2, qreal y2) const { painter.drawLine(at(x1, y1), at(x2, y2)); }
};

// The circle is drawn first and the square over it, filled with the backdrop, so the square hides
// the circle's lower left.
void squareOnCircle(const Pen& p)
{
    p.painter.drawEllipse(p.at(0.62, 0.38), 0.30 * p.s, 0.30 * p.s);
    p.roundedBox(0.08, 0.42, 0.48, 0.48, 0.06, p.backdrop);
}

void crop(const Pen& p)
{
    QPainterPath path;
    path.moveTo(p.at(0.26, 0.04));
    path.lineTo(p.at(0.26, 0.74));
    path.lineTo(p.at(0.96, 0.74));
    path.moveTo(p.at(0.04, 0.26));
    path.lineTo(p.at(0.74, 0.26));
    path.lineTo(p.at(0.74, 0.96));
    p.painter.drawPath(path);
}

void sliders(const Pen& p)
{
    // Rows sit at y 0.2, 0.5 and 0.8, each knob at its own x; the knob's backdrop fill hides the
    // line under it.
    const qreal knobs[] = { 0.32, 0.66, 0.44 };
    for (int row = 0; row < 3; ++row) {
        const qreal y = 0.2 + row * 0.3;
        p.line(0.06, y, 0.94, y);
        p.painter.setBrush(p.backdrop);
        p.painter.drawEllipse(p.at(knobs[row], y), 0.1 * p.s, 0.1 * p.s);
        p.painter.setBrush(Qt::NoBrush);
    }
}

void textFormat(const Pen& p)
{
    QFont font;
    // The font size is 80% of the side and at least 1 px: a side of 17 gives 14 px.
    font.setPixelSize(qMax(1, qRound(0.8 * p.s)));
    font.setWeight(QFont::DemiBold);
    p.painter.setFont(font);
    p.painter.drawText(p.box(-0.1, 0, 1.2, 1), Qt::AlignCenter, QStringLiteral("Aa"));
}

void bandage(const Pen& p)
{
    // Saves the painter so the translation, rotation and the dots' pen and brush end with this
    // drawing. The strip is a pill s long and 0.38 s high, turned -45 degrees about the centre,
    // with a 0.3 s pad across its middle.
    p.painter.save();
    p.painter.translate(p.at(0.5, 0.5));
    p.painter.rotate(-45);
    const qreal s = p.s;
    p.painter.drawRoundedRect(QRectF(-0.5 * s, -0.19 * s, s, 0.38 * s), 0.19 * s, 0.19 * s);
    p.painter.drawRect(QRectF(-0.15 * s, -0.19 * s, 0.3 * s, 0.38 * s));
    p.painter.setBrush(p.color);
    p.painter.setPen(Qt::NoPen);
    for (const QPointF dot : { QPointF(-0.05, -0.06), QPointF(0.05, 0.06), QPointF(-0.05, 0.06), QPointF(0.05, -0.06) })
        p.painter.drawEllipse(dot * s, 0.025 * s, 0.025 * s);
    p.painter.restore();
}

void paintbrush(const Pen& p)
{
    // The handle uses a pen 1.6 times as wide, so 1.36 px at side 17 becomes about 2.18 px. save
    // and restore bring the symbol pen back for the tip.
    QPen thick = p.painter.pen();
    thick.setWidthF(thick.widthF() * 1.6);
    thick.setCapStyle(Qt::RoundCap);
    p.painter.save();
    p.painter.setPen(thick);
    p.line(0.92, 0.08, 0.56, 0.44);
    p.painter.restore();
    // Four cubic curves run from (0.5, 0.38) back to the same point, closing the bristle shape
    // that is then filled.
    QPainterPath tip;
    tip.moveTo(p.at(0.5, 0.38));
    tip.cubicTo(p.at(0.66, 0.52), p.at(0.62, 0.62), p.at(0.52, 0.7));
    tip.cubicTo(p.at(0.38, 0.82), p.at(0.2, 0.86), p.at(0.06, 0.94));
    tip.cubicTo(p.at(0.14, 0.8), p.at(0.18, 0.62), p.at(0.3, 0.48));
    tip.cubicTo(p.at(0.38, 0.4), p.at(0.44, 0.36), p.at(0.5, 0.38));
    p.painter.setBrush(p.color);
    p.painter.drawPath(tip);
    p.painter.setBrush(Qt::NoBrush);
}

void grid(const Pen& p)
{
    for (const qreal x : { 0.06, 0.56 })
        for (const qreal y : { 0.06, 0.56 })
            p.roundedBox(x, y, 0.38, 0.38, 0.08);
}

void personOnDottedBackground(const Pen& p)
{
    QPen dotted = p.painter.pen();
    dotted.setStyle(Qt::DotLine);
    p.painter.save();
    p.painter.setPen(dotted);
    p.roundedBox(0.04, 0.04, 0.92, 0.92, 0.16);
    p.painter.restore();
    p.painter.drawEllipse(p.at(0.5, 0.4), 0.14 * p.s, 0.14 * p.s);
    QPainterPath shoulders;
    shoulders.moveTo(p.at(0.24, 0.8));
    shoulders.cubicTo(p.at(0.28, 0.6), p.at(0.72, 0.6), p.at(0.76, 0.8));
    p.painter.drawPath(shoulders);
}

void splitSquare(const Pen& p)
{
    p.roundedBox(0.04, 0.14, 0.92, 0.72, 0.12);
    p.line(0.5, 0.14, 0.5, 0.86);
    // Fills the left half by intersecting the rounded outline with a half-width rectangle, so the
    // fill keeps the outline's left corners and stops at the divider at x 0.5.
    p.painter.setBrush(p.color);
    p.painter.setPen(Qt::NoPen);
    QPainterPath left;
    left.addRoundedRect(p.box(0.04, 0.14, 0.92, 0.72), 0.12 * p.s, 0.12 * p.s);
    QPainterPath half;
    half.addRect(p.box(0.04, 0.14, 0.46, 0.72));
    p.painter.drawPath(left.intersected(half));
}

void trailingSidebar(const Pen& p)
{
    p.roundedBox(0.04, 0.14, 0.92, 0.72, 0.12);
    p.line(0.64, 0.14, 0.64, 0.86);
    for (const qreal y : { 0.32, 0.46 })
        p.line(0.74, y, 0.86, y);
}

void pencil(const Pen& p)
{
    // The body is drawn upright around the centre and then turned 45 degrees; the band line at
    // -0.3 s marks the end opposite the point at 0.48 s.
    p.painter.save();
    p.painter.translate(p.at(0.5, 0.5));
    p.painter.rotate(45);
    const qreal s = p.s;
    QPainterPath body;
    body.moveTo(-0.13 * s, -0.46 * s);
    body.lineTo(0.13 * s, -0.46 * s);
    body.lineTo(0.13 * s, 0.24 * s);
    body.lineTo(0, 0.48 * s);
    body.lineTo(-0.13 * s, 0.24 * s);
    body.closeSubpath();
    p.painter.drawPath(body);
    p.painter.drawLine(QPointF(-0.13 * s, -0.3 * s), QPointF(0.13 * s, -0.3 * s));
    p.painter.restore();
}

void squareOnSquare(const Pen& p)
{
    p.roundedBox(0.3, 0.06, 0.64, 0.64, 0.1);
    p.roundedBox(0.06, 0.3, 0.64, 0.64, 0.1, p.backdrop);
}

void windowBadgePlus(const Pen& p)
{
    p.roundedBox(0.04, 0.1, 0.84, 0.7, 0.1);
    p.line(0.04, 0.28, 0.88, 0.28);
    p.painter.setBrush(p.backdrop);
    p.painter.drawEllipse(p.at(0.76, 0.74), 0.22 * p.s, 0.22 * p.s);
    p.painter.setBrush(Qt::NoBrush);
    p.line(0.76, 0.64, 0.76, 0.84);
    p.line(0.66, 0.74, 0.86, 0.74);
}

using Drawing = void (*)(const Pen&);

const QHash<QString, Drawing>& drawings()
{
    // Built once, on first call; the seven tool names match the strings ToolPalette::symbol
    // returns.
    static const QHash<QString, Drawing> table {
        { QStringLiteral("square.on.circle"), squareOnCircle },
        { QStringLiteral("crop"), crop },
        { QStringLiteral("slider.horizontal.3"), sliders },
        { QStringLiteral("textformat"), textFormat },
        { QStringLiteral("bandage"), bandage },
        { QStringLiteral("paintbrush.pointed"), paintbrush },
        { QStringLiteral("square.grid.2x2"), grid },
        { QStringLiteral("person.and.background.dotted"), personOnDottedBackground },
        { QStringLiteral("square.split.2x1"), splitSquare },
        { QStringLiteral("sidebar.trailing"), trailingSidebar },
        { QStringLiteral("pencil"), pencil },
        { QStringLiteral("square.on.square"), squareOnSquare },
        { QStringLiteral("macwindow.badge.plus"), windowBadgePlus },
    };
    return table;
}

} // namespace

bool ToolSymbols::paint(
    QPainter& painter, const QRectF& square, const QString& name, const QColor& color, const QColor& backdrop)
{
    const Drawing draw = drawings().value(name);
    // An unknown name returns false; a known name with an empty square returns true without
    // drawing.
    if (!draw || square.isEmpty())
        return draw != nullptr;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(square.topLeft());
    // The stroke is 8% of the side and never under 1 px: side 17 gives 1.36, side 10 gives 1.
    QPen pen(color, std::max<qreal>(1.0, square.width() * 0.08));
    pen.setJoinStyle(Qt::RoundJoin);
    pen.setCapStyle(Qt::RoundCap);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    // Only the width is passed as the side; the square's height does not scale the drawing.
    draw(Pen { painter, square.width(), color, backdrop });
    painter.restore();
    return true;
}

} // namespace corvia
