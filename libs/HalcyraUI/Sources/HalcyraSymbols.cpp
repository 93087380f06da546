/*
 * Draws three symbols in code and passes every other name to the shared symbol set. paint()
 * chooses a drawing function by name, then centres the 20-unit design square in the box and scales
 * it to the box's shorter side. icon() renders that into a pixmap at double resolution, and
 * HalcyraSymbolView paints it across its whole fixed square.
 */
#include "HalcyraSymbols.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace HalcyraUI {

namespace {

// The symbols are drawn on a 20 x 20 design square, scaled into the box.
constexpr double design = 20;

void globe(QPainter& painter)
{
    // A circle of radius 8 fills the square but for a 2-unit margin; the narrow 3.6 by 8 ellipse
    // inside it stands for a meridian.
    painter.drawEllipse(QPointF(10, 10), 8, 8);
    painter.drawEllipse(QPointF(10, 10), 3.6, 8);
    painter.drawLine(QPointF(2, 10), QPointF(18, 10));
    // At y = 6 and y = 14 the circle's half-width is sqrt(64 - 16), about 6.93, so lines from 3.2
    // to 16.8 end just inside the circle.
    painter.drawLine(QPointF(3.2, 6), QPointF(16.8, 6));
    painter.drawLine(QPointF(3.2, 14), QPointF(16.8, 14));
}

void arrowOutOfApp(QPainter& painter)
{
    // A rounded app square open at its top right, with an arrow leaving through the gap.
    QPainterPath frame;
    // The path starts at (9, 3) and stops at (17, 11), so the stretch of frame between those two
    // points is never drawn.
    frame.moveTo(9, 3);
    frame.lineTo(6, 3);
    frame.quadTo(3, 3, 3, 6);
    frame.lineTo(3, 14);
    frame.quadTo(3, 17, 6, 17);
    frame.lineTo(14, 17);
    frame.quadTo(17, 17, 17, 14);
    frame.lineTo(17, 11);
    painter.drawPath(frame);
    // The shaft runs diagonally up to the corner (17, 3); the next two lines form the arrowhead
    // along the top and right edges.
    painter.drawLine(QPointF(9, 11), QPointF(17, 3));
    painter.drawLine(QPointF(11.5, 3), QPointF(17, 3));
    painter.drawLine(QPointF(17, 3), QPointF(17, 8.5));
}

void grid(QPainter& painter)
{
    // Four tiles of 6.5 units at offsets 2.5 and 11 leave a 2-unit gap between them: 2.5 + 6.5 =
    // 9, and 11 - 9 = 2.
    for (const double x : { 2.5, 11.0 })
        for (const double y : { 2.5, 11.0 })
            painter.drawRoundedRect(QRectF(x, y, 6.5, 6.5), 1.6, 1.6);
}

} // namespace

namespace HalcyraSymbols {

void paint(QPainter& painter, const QRectF& box, const QString& name, const QColor& color)
{
    void (*draw)(QPainter&) = nullptr;
    if (name == QLatin1String("globe"))
        draw = globe;
    else if (name == QLatin1String("arrow.up.forward.app"))
        draw = arrowOutOfApp;
    else if (name == QLatin1String("square.grid.2x2"))
        draw = grid;
    // Names not drawn here go to the shared symbol set as they are.
    if (!draw) {
        InterfaceComponents::SystemSymbol::paint(painter, box, name, color);
        return;
    }
    // Example: a 40 by 30 box gives a side of 30 and a scale of 1.5, and the 30 by 30 square is
    // shifted so its centre meets the box's centre.
    const double side = std::min(box.width(), box.height());
    // save() and restore() keep the transform, pen and brush set here from reaching the caller's
    // painter.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(box.center() - QPointF(side / 2, side / 2));
    painter.scale(side / design, side / design);
    // The pen width is in design units, so it grows with the scale: 1.5 units become 2.25 pixels
    // at a side of 30.
    painter.setPen(QPen(color, 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    draw(painter);
    painter.restore();
}

QIcon icon(const QString& name, int size, const QColor& color)
{
    // Twice the pixels with a device pixel ratio of 2 keep the icon at `size` logical pixels while
    // it stays sharp on high-density screens.
    QPixmap pixmap(size * 2, size * 2);
    pixmap.fill(Qt::transparent);
    pixmap.setDevicePixelRatio(2);
    QPainter painter(&pixmap);
    paint(painter, QRectF(0, 0, size, size), name, color);
    painter.end();
    return QIcon(pixmap);
}

} // namespace HalcyraSymbols

HalcyraSymbolView::HalcyraSymbolView(const QString& name, int side, const QColor& color, QWidget* parent)
    : QWidget(parent)
    , m_name(name)
    , m_color(color)
{
    setFixedSize(side, side);
    setFocusPolicy(Qt::NoFocus);
    // Clicks pass through to the widget beneath.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void HalcyraSymbolView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    HalcyraSymbols::paint(painter, QRectF(rect()), m_name, m_color);
}

} // namespace HalcyraUI
