/*
 * Draws a small set of line symbols with QPainter and turns them into icons and a symbol widget.
 * drawings() maps each symbol name to a lambda that draws in a unit square. paint() looks the name
 * up and falls back to EditorSymbols for names not in the table; otherwise it scales the painter
 * so the unit square fills the box's shorter side. The icon helpers render paint() into
 * double-resolution pixmaps for the normal and disabled modes. TemplateSymbolView calls paint()
 * from its paintEvent, in the accent colour unless it was given one.
 */
#include "TemplateSymbols.h"

#include "ButtonStyles.h"
#include "EditorSymbols.h"
#include "TextStyle.h"

#include <QAbstractButton>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <algorithm>
#include <functional>

namespace corvia {

namespace {

// Every drawn symbol works in a unit square; the stroke is the weight of a regular glyph.
constexpr qreal stroke = 0.075;
// A disabled button's label is drawn at this share of its colour (as ButtonStyles does).
constexpr qreal disabledOpacity = 0.4;

using Drawing = std::function<void(QPainter&, const QColor&, const QColor&)>;

// Round caps and joins soften line ends and corners at small sizes; the width is in unit-square
// terms, so 0.075 on a 16-pixel side becomes a 1.2-pixel line.
QPen unitPen(const QColor& color, qreal width = stroke)
{
    QPen pen(color, width);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    return pen;
}

// Shared by the outline and filled tray symbols; `filled` fills the tray outline, including the
// notch curve in its top edge, in the symbol colour.
void drawTray(QPainter& painter, const QColor& color, const QColor& backdrop, bool filled)
{
    QPainterPath tray;
    tray.moveTo(0.08, 0.58);
    tray.lineTo(0.08, 0.86);
    tray.lineTo(0.92, 0.86);
    tray.lineTo(0.92, 0.58);
    tray.lineTo(0.68, 0.58);
    tray.quadTo(0.64, 0.72, 0.5, 0.72);
    tray.quadTo(0.36, 0.72, 0.32, 0.58);
    tray.closeSubpath();
    painter.setPen(unitPen(color));
    painter.setBrush(filled ? QBrush(color) : Qt::NoBrush);
    painter.drawPath(tray);
    // The arrow comes down into the tray, cut clear of a filled tray by the backdrop.
    const QColor arrow = color;
    if (filled) {
        // A backdrop-coloured band 2.6 times the stroke is laid down first and the shaft drawn
        // over it, so the arrow keeps a margin of backdrop colour on each side.
        painter.setPen(unitPen(backdrop, stroke * 2.6));
        painter.drawLine(QPointF(0.5, 0.1), QPointF(0.5, 0.5));
    }
    painter.setPen(unitPen(arrow));
    painter.drawLine(QPointF(0.5, 0.08), QPointF(0.5, 0.52));
    // The arrowhead's point sits at 0.53, just past the shaft's end at 0.52, so the round caps
    // overlap and leave no gap at the tip.
    painter.drawPolyline(QPolygonF({ QPointF(0.34, 0.37), QPointF(0.5, 0.53), QPointF(0.66, 0.37) }));
}

const QHash<QString, Drawing>& drawings()
{
    // Built once on first use as a function-local static and shared by every call; each value
    // draws in the unit square with the symbol colour and the backdrop colour.
    static const QHash<QString, Drawing> table {
        { QStringLiteral("circle.dashed"),
            [](QPainter& painter, const QColor& color, const QColor&) {
                QPen pen = unitPen(color);
                // Flat caps keep each dash its exact length; dash lengths are multiples of the pen
                // width, so 2.2 and 1.6 give dashes of 0.165 and gaps of 0.12 in the unit square.
                pen.setCapStyle(Qt::FlatCap);
                pen.setDashPattern({ 2.2, 1.6 });
                painter.setPen(pen);
                painter.drawEllipse(QRectF(0.1, 0.1, 0.8, 0.8));
            } },
        { QStringLiteral("internaldrive"),
            [](QPainter& painter, const QColor& color, const QColor&) {
                painter.setPen(unitPen(color));
                painter.drawRoundedRect(QRectF(0.06, 0.28, 0.88, 0.44), 0.1, 0.1);
                painter.drawLine(QPointF(0.06, 0.52), QPointF(0.94, 0.52));
                // The pen is dropped before the dot, so it is a solid disc of radius 0.04, not
                // enlarged by the stroke.
                painter.setPen(Qt::NoPen);
                painter.setBrush(color);
                painter.drawEllipse(QPointF(0.8, 0.62), 0.04, 0.04);
            } },
        { QStringLiteral("icloud"),
            [](QPainter& painter, const QColor& color, const QColor&) {
                QPainterPath cloud;
                cloud.moveTo(0.26, 0.76);
                cloud.cubicTo(0.04, 0.76, 0.02, 0.48, 0.24, 0.46);
                cloud.cubicTo(0.26, 0.22, 0.56, 0.16, 0.66, 0.36);
                cloud.cubicTo(0.9, 0.32, 1.02, 0.64, 0.8, 0.76);
                // Closing the subpath draws the cloud's flat base, a straight line from (0.8,
                // 0.76) back to (0.26, 0.76).
                cloud.closeSubpath();
                painter.setPen(unitPen(color));
                painter.drawPath(cloud);
            } },
        { QStringLiteral("shippingbox"),
            [](QPainter& painter, const QColor& color, const QColor&) {
                painter.setPen(unitPen(color));
                painter.drawPolygon(QPolygonF({ QPointF(0.5, 0.08), QPointF(0.9, 0.28), QPointF(0.9, 0.72),
                    QPointF(0.5, 0.92), QPointF(0.1, 0.72), QPointF(0.1, 0.28) }));
                painter.drawPolyline(QPolygonF({ QPointF(0.1, 0.28), QPointF(0.5, 0.48), QPointF(0.9, 0.28) }));
                painter.drawLine(QPointF(0.5, 0.48), QPointF(0.5, 0.92));
                painter.drawLine(QPointF(0.3, 0.18), QPointF(0.7, 0.38));
            } },
        { QStringLiteral("tray.and.arrow.down"),
            [](QPainter& painter, const QColor& color, const QColor& backdrop) {
                drawTray(painter, color, backdrop, false);
            } },
        { QStringLiteral("tray.and.arrow.down.fill"),
            [](QPainter& painter, const QColor& color, const QColor& backdrop) {
                drawTray(painter, color, backdrop, true);
            } },
        { QStringLiteral("ellipsis"),
            [](QPainter& painter, const QColor& color, const QColor&) {
                painter.setPen(Qt::NoPen);
                painter.setBrush(color);
                for (const qreal x : { 0.2, 0.5, 0.8 })
                    painter.drawEllipse(QPointF(x, 0.5), 0.075, 0.075);
            } },
        { QStringLiteral("square.on.square"),
            [](QPainter& painter, const QColor& color, const QColor& backdrop) {
                painter.setPen(unitPen(color));
                painter.setBrush(Qt::NoBrush);
                painter.drawRoundedRect(QRectF(0.3, 0.1, 0.6, 0.6), 0.1, 0.1);
                // The front square is filled with the backdrop, so it hides the part of the back
                // square it overlaps and only the back square's uncovered corner shows.
                painter.setBrush(backdrop);
                painter.drawRoundedRect(QRectF(0.1, 0.3, 0.6, 0.6), 0.1, 0.1);
            } },
        { QStringLiteral("wand.and.stars"),
            [](QPainter& painter, const QColor& color, const QColor&) {
                painter.setPen(unitPen(color, stroke * 1.2));
                painter.drawLine(QPointF(0.12, 0.88), QPointF(0.6, 0.4));
                painter.setPen(unitPen(color, stroke * 0.8));
                for (const QPointF& star : { QPointF(0.76, 0.22), QPointF(0.36, 0.2), QPointF(0.8, 0.62) }) {
                    // The star at (0.76, 0.22) gets arms of 0.12 and the other two get 0.07; the
                    // comparison matches because the point is the same literal as in the list.
                    const qreal arm = star == QPointF(0.76, 0.22) ? 0.12 : 0.07;
                    painter.drawLine(star - QPointF(arm, 0), star + QPointF(arm, 0));
                    painter.drawLine(star - QPointF(0, arm), star + QPointF(0, arm));
                }
            } },
        { QStringLiteral("pencil"),
            [](QPainter& painter, const QColor& color, const QColor&) {
                painter.setPen(unitPen(color));
                painter.drawPolygon(QPolygonF({ QPointF(0.14, 0.86), QPointF(0.2, 0.64), QPointF(0.68, 0.16),
                    QPointF(0.84, 0.32), QPointF(0.36, 0.8) }));
                painter.drawLine(QPointF(0.58, 0.26), QPointF(0.74, 0.42));
            } },
        { QStringLiteral("trash"),
            [](QPainter& painter, const QColor& color, const QColor&) {
                painter.setPen(unitPen(color));
                painter.drawLine(QPointF(0.12, 0.24), QPointF(0.88, 0.24));
                painter.drawPolyline(
                    QPolygonF({ QPointF(0.38, 0.24), QPointF(0.4, 0.1), QPointF(0.6, 0.1), QPointF(0.62, 0.24) }));
                painter.drawPolygon(
                    QPolygonF({ QPointF(0.22, 0.24), QPointF(0.28, 0.9), QPointF(0.72, 0.9), QPointF(0.78, 0.24) }));
                painter.drawLine(QPointF(0.42, 0.4), QPointF(0.43, 0.74));
                painter.drawLine(QPointF(0.58, 0.4), QPointF(0.57, 0.74));
            } },
    };
    return table;
}

} // namespace

void TemplateSymbols::paint(
    QPainter& painter, const QRectF& box, const QString& name, const QColor& color, const QColor& backdrop)
{
    // Names outside the table go to the editor's symbols unchanged, before the size check, so that
    // drawer gets the box exactly as given.
    const auto drawing = drawings().constFind(name);
    if (drawing == drawings().constEnd()) {
        EditorSymbols::paint(painter, box, name, color, backdrop);
        return;
    }
    // The symbol fills the shorter side and is centred on the other: a 20×14 box at the origin
    // gives side 14, an origin of (3, 0) and a scale of 14; an empty box draws nothing.
    const qreal side = std::min(box.width(), box.height());
    if (side <= 0)
        return;
    // save/restore keep the caller's transform, hints, pen and brush; the brush is reset so
    // outline-only drawings pick up no fill from the caller.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(box.center() - QPointF(side / 2, side / 2));
    painter.scale(side, side);
    painter.setBrush(Qt::NoBrush);
    (*drawing)(painter, color, backdrop);
    painter.restore();
}

QIcon TemplateSymbols::icon(const QString& name, const QPalette& palette, int side)
{
    // Normal mode uses the active button text colour, disabled mode the palette's disabled button
    // text colour, and the button colour serves as backdrop.
    return icon(name, palette.color(QPalette::Active, QPalette::ButtonText),
        palette.color(QPalette::Disabled, QPalette::ButtonText), palette.color(QPalette::Button), side);
}

void TemplateSymbols::setButtonSymbol(QAbstractButton& button, const QString& name, int side)
{
    // Whatever alpha the label colour carries is discarded for the normal icon; the disabled icon
    // is the same colour at disabledOpacity.
    QColor ink = InterfaceComponents::labelColor(&button);
    ink.setAlphaF(1);
    QColor disabled = ink;
    disabled.setAlphaF(disabledOpacity);
    button.setIcon(icon(name, ink, disabled, button.palette().color(QPalette::Button), side));
    // The icon size matches the side the pixmaps were drawn for, so the button does not rescale
    // them.
    button.setIconSize(QSize(side, side));
}

QIcon TemplateSymbols::icon(
    const QString& name, const QColor& ink, const QColor& disabledInk, const QColor& backdrop, int side)
{
    // Pixmaps are drawn at twice the requested side with device pixel ratio 2: side 16 gives a
    // 32×32 pixmap that lays out as 16×16 logical pixels.
    constexpr qreal ratio = 2;
    QIcon icon;
    // Only the Normal and Disabled modes get a pixmap of their own.
    for (const auto& [mode, color] : { std::pair { QIcon::Normal, ink }, std::pair { QIcon::Disabled, disabledInk } }) {
        QPixmap pixmap(QSize(side, side) * ratio);
        pixmap.setDevicePixelRatio(ratio);
        // Transparent fill so only the drawn parts show; parts drawn in the backdrop colour still
        // paint it.
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        paint(painter, QRectF(0, 0, side, side), name, color, backdrop);
        // The painter is ended before the pixmap goes into the icon, so the drawing is complete in
        // it.
        painter.end();
        icon.addPixmap(pixmap, mode);
    }
    return icon;
}

TemplateSymbolView::TemplateSymbolView(const QString& name, int glyphSize, std::optional<QColor> color, QWidget* parent)
    : QWidget(parent)
    , m_name(name)
    , m_glyphSize(glyphSize)
    , m_color(std::move(color))
{
    setFocusPolicy(Qt::NoFocus);
    // A fixed size policy holds the view at its sizeHint, a square of glyphSize, inside layouts.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void TemplateSymbolView::setName(const QString& name)
{
    // An unchanged name skips the repaint.
    if (name == m_name)
        return;
    m_name = name;
    update();
}

void TemplateSymbolView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QColor color = m_color.value_or(InterfaceComponents::tintColor(palette()));
    // The glyph is no larger than glyphSize or the widget's shorter side, and is centred:
    // glyphSize 13 in a 20×16 widget gives a 13-pixel box at (3.5, 1.5).
    const qreal side = std::min<qreal>(m_glyphSize, std::min(width(), height()));
    const QRectF box(QPointF(width() - side, height() - side) / 2, QSizeF(side, side));
    // The backdrop is the widget's background-role colour, the colour cut-out parts are painted
    // in.
    TemplateSymbols::paint(painter, box, m_name, color, palette().color(backgroundRole()));
}

} // namespace corvia
