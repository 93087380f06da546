/*
 * Draws editor symbols by name. Two composite symbols are built here from the shared "photo"
 * symbol; any other name goes first to ToolSymbols and then to SystemSymbol. paint fits each
 * symbol into the centred square of the box and brackets the drawing with save and restore, so the
 * pen, brush and hints it sets do not leak to the caller. icon renders paint into pixmaps for the
 * normal and disabled icon modes.
 */
#include "EditorSymbols.h"

#include "SystemSymbol.h"
#include "ToolSymbols.h"

#include <QPainter>
#include <QPixmap>

#include <algorithm>

namespace corvia {

using InterfaceComponents::SystemSymbol;

namespace {

QRectF centredSquare(const QRectF& box)
{
    // A 40 by 24 box gives a 24 by 24 square centred in it. A box with a zero side gives an empty
    // square, which paint skips.
    const qreal side = std::min(box.width(), box.height());
    return QRectF(box.center() - QPointF(side / 2, side / 2), QSizeF(side, side));
}

void paintPhotoBadgePlus(QPainter& painter, const QRectF& square, const QColor& color, const QColor& backdrop)
{
    const qreal side = square.width();
    SystemSymbol::paint(
        painter, QRectF(square.topLeft(), QSizeF(side * 0.86, side * 0.86)), QStringLiteral("photo"), color);
    const qreal badge = side * 0.52;
    const QRectF badgeBox(square.right() - badge, square.bottom() - badge, badge, badge);
    const qreal ring = side * 0.05;
    painter.setPen(Qt::NoPen);
    painter.setBrush(backdrop);
    // The backdrop disc is one ring wider than the badge and erases the photo around it, so the
    // two stay apart. On a 20 pixel square the photo is 17.2 wide, the badge 10.4 and the ring 1.
    painter.drawEllipse(badgeBox.adjusted(-ring, -ring, ring, ring));
    SystemSymbol::paint(painter, badgeBox, QStringLiteral("plus.circle.fill"), color);
}

void paintPhotoOnRectangle(QPainter& painter, const QRectF& square, const QColor& color, const QColor& backdrop)
{
    const qreal side = square.width();
    // The frame behind, up and to the right; the photo in front hides its lower left part.
    QPen pen(color, side * 0.075);
    pen.setJoinStyle(Qt::RoundJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(QRectF(square.left() + side * 0.24, square.top() + side * 0.14, side * 0.70, side * 0.52),
        side * 0.07, side * 0.07);
    const QRectF front(square.left() + side * 0.02, square.top() + side * 0.26, side * 0.76, side * 0.76);
    painter.setPen(Qt::NoPen);
    // This band is painted in the backdrop colour before the photo, so it blanks the frame's
    // stroke where the front photo covers it.
    painter.setBrush(backdrop);
    painter.drawRoundedRect(
        QRectF(front.left(), front.top() + front.height() * 0.12, front.width(), front.height() * 0.72), side * 0.07,
        side * 0.07);
    SystemSymbol::paint(painter, front, QStringLiteral("photo"), color);
}

} // namespace

void EditorSymbols::paint(
    QPainter& painter, const QRectF& box, const QString& name, const QColor& color, const QColor& backdrop)
{
    const QRectF square = centredSquare(box);
    if (square.isEmpty())
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    if (name == QStringLiteral("photo.badge.plus"))
        paintPhotoBadgePlus(painter, square, color, backdrop);
    else if (name == QStringLiteral("photo.on.rectangle"))
        paintPhotoOnRectangle(painter, square, color, backdrop);
    else if (!ToolSymbols::paint(painter, square, name, color, backdrop))
        SystemSymbol::paint(painter, square, name, color);
    painter.restore();
}

QIcon EditorSymbols::icon(const QString& name, const QPalette& palette, int side)
{
    constexpr qreal ratio = 2;
    QIcon icon;
    for (const QIcon::Mode mode : { QIcon::Normal, QIcon::Disabled }) {
        const QPalette::ColorGroup group = mode == QIcon::Disabled ? QPalette::Disabled : QPalette::Active;
        // The pixmap is drawn at twice the resolution and tagged with that ratio, so painting
        // still uses side logical units: a side of 16 gives a 32 by 32 pixel image.
        QPixmap pixmap(QSize(side, side) * ratio);
        pixmap.setDevicePixelRatio(ratio);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        paint(painter, QRectF(0, 0, side, side), name, palette.color(group, QPalette::ButtonText),
            palette.color(group, QPalette::Button));
        // The painter must be finished before the pixmap is handed to the icon.
        painter.end();
        icon.addPixmap(pixmap, mode);
    }
    return icon;
}

} // namespace corvia
