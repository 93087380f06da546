#pragma once

#include "PhotoBackground.h"

#include <QColor>
#include <QImage>
#include <QPalette>
#include <QRectF>
#include <QSize>

class QPainter;

namespace corvia {

// The backdrop of the editor's canvas for one background kind: the recipe's colour, the
// transparency checkerboard, or the background picture filling the area (aspect kept, the excess
// left to the caller's clip); a picture background without a decoded picture shows the control
// background colour.
struct CanvasBackground {
    static void paint(QPainter& painter, const QRectF& area, PhotoBackground background, const QImage& image,
        const QPalette& palette);
};

// The centre lines shown while the product snaps to them: 1 point wide, across the whole canvas,
// in the accent colour.
struct AlignmentGuides {
    static void paint(QPainter& painter, const QRectF& area, bool vertical, bool horizontal, const QPalette& palette);
};

// The soft shadow under the canvas. Blurring is the costly part, so the blurred shape is made
// once per canvas size and display scale and drawn from the cache while only the contents change.
class CanvasShadow {
public:
    void paint(QPainter& painter, const QRectF& canvas, qreal devicePixelRatio);

private:
    QImage m_image;
    QSize m_size;
    qreal m_ratio = 0;
};

} // namespace corvia
