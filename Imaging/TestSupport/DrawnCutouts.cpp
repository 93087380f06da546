/*
 * Draws the bottle cut-out at a chosen scale: two overlapping rounded rectangles share one
 * horizontal glass gradient, then a cream label band with red stripes is painted over them.
 */
#include "DrawnCutouts.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace corvia::synthetic {

QImage bottleCutout(int scale)
{
    QImage image(300 * scale, 400 * scale, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(scale, scale);
    QPainterPath bottle;
    bottle.addRoundedRect(QRectF(60, 140, 180, 220), 30, 30);
    bottle.addRoundedRect(QRectF(120, 40, 60, 120), 12, 12);
    // Winding fill keeps the overlap of neck and body filled instead of leaving a hole where the
    // two rectangles cross.
    bottle.setFillRule(Qt::WindingFill);
    QLinearGradient glass(60, 0, 240, 0);
    glass.setColorAt(0, QColor(30, 110, 70));
    glass.setColorAt(0.35, QColor(120, 200, 150));
    glass.setColorAt(1, QColor(20, 70, 45));
    painter.fillPath(bottle, glass);
    painter.fillRect(QRectF(60, 220, 180, 70), QColor(240, 230, 200));
    for (int x = 70; x < 230; x += 12)
        painter.fillRect(QRectF(x, 235, 5, 40), QColor(180, 60, 40));
    return image;
}

} // namespace corvia::synthetic
