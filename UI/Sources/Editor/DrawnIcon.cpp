/*
 * Draws a symbol once per icon mode into transparent pixmaps at double resolution and collects
 * them in one QIcon: the normal mode uses one ink and the disabled mode the other.
 */
#include "DrawnIcon.h"

#include <QPainter>
#include <QPixmap>

namespace corvia {

QIcon drawnIcon(int glyphSize, const QColor& ink, const QColor& disabledInk,
    const std::function<void(QPainter& painter, const QColor& ink, qreal unit)>& draw)
{
    QIcon icon;
    for (const QIcon::Mode mode : { QIcon::Normal, QIcon::Disabled }) {
        const qreal ratio = 2;
        QPixmap pixmap(QSize(glyphSize, glyphSize) * ratio);
        pixmap.setDevicePixelRatio(ratio);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        // The unit is a sixteenth of the glyph, so a 24-point glyph gives 1.5.
        draw(painter, mode == QIcon::Disabled ? disabledInk : ink, glyphSize / 16.0);
        painter.end();
        icon.addPixmap(pixmap, mode);
    }
    return icon;
}

} // namespace corvia
