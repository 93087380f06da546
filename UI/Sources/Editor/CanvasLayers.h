#pragma once

#include "PhotoBackground.h"

#include <QColor>
#include <QImage>
#include <QPalette>
#include <QRectF>
#include <QSize>

class QPainter;

namespace corvia {

// A picture kept scaled to the device pixels it is drawn at. Scaling a 2048-pixel layer on every
// frame of a drag costs more than the frame may take, so it is scaled once per picture and size
// and then only copied.
class FittedPicture {
public:
    // `image` smoothly scaled to `size` points at `ratio` device pixels a point (the result
    // carries that ratio); a null image, or a size under one pixel, gives a null image.
    const QImage& at(const QImage& image, QSizeF size, qreal ratio);

private:
    qint64 m_key = 0;
    QSize m_pixels;
    QImage m_scaled;
};

// The backdrop of the editor's canvas for one background kind: the recipe's colour, the
// transparency checkerboard, or the background picture filling the area (aspect kept, the excess
// left to the caller's clip); a picture background without a decoded picture shows the control
// background colour.
struct CanvasBackground {
    static void paint(QPainter& painter, const QRectF& area, PhotoBackground background, const QImage& image,
        const QPalette& palette, FittedPicture& fitted);
};

// The centre lines shown while the product snaps to them: 1 point wide, across the whole canvas,
// in the accent colour.
struct AlignmentGuides {
    static void paint(QPainter& painter, const QRectF& area, bool vertical, bool horizontal, const QPalette& palette);
};

// The soft shadow under the canvas. Blurring is the costly part, so the blurred shape is made
// once per canvas size and display scale, at device resolution, and copied from the cache. Only
// what the opaque canvas leaves visible is drawn: the outside and the four rounded corners.
class CanvasShadow {
public:
    void paint(QPainter& painter, const QRectF& canvas, qreal devicePixelRatio);

private:
    QImage m_image;
    QSize m_size;
    qreal m_ratio = 0;
};

} // namespace corvia
