#pragma once

#include "EditRecipe.h"
#include "PixelSize.h"

#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include <optional>

namespace corvia {

// Where things go on a canvas of W × H pixels. Recipe points are unit coordinates with the
// origin at the top left and y growing downwards, and so is every rectangle here (the layout of
// the module's bitmaps and of QPainter): a recipe point (x, y) is the pixel position (x × W, y × H).
// Geometry stated from a bottom-left origin turns into this by y ↦ H − y.
class CanvasGeometry {
public:
    explicit CanvasGeometry(PixelSize canvas);

    // The size a render works at: the recipe's canvas, shrunk so that its longer side is at most
    // `maximumDimension` when one is given (previews), never enlarged.
    static PixelSize canvasSize(const EditRecipe& recipe, std::optional<int> maximumDimension);

    QSizeF size() const { return m_size; }
    // The pixel position of a recipe point.
    QPointF point(const PhotoPoint& unit) const;

    // The placed subject's extent: the picture scaled uniformly by `scale` × min(H ÷ h, W ÷ w), so
    // that at scale 1 it just fits the canvas, centred on `position`. It may reach past the canvas.
    QRectF subjectRect(QSizeF subject, double scale, const PhotoPoint& position) const;

    // A background picture scaled to fill the canvas, centred; what overflows is cut off.
    QRectF fillRect(QSizeF picture) const;

    // The logo `logoSize` × W wide, its height following the picture's aspect ratio, centred on
    // `position`.
    QRectF logoRect(QSizeF logo, double logoSize, const PhotoPoint& position) const;

    // The uniform factor that shrinks a caption line `lineWidth` pixels wide to 90% of the canvas
    // width when it is wider than that; 1 otherwise, and for lines under a pixel wide.
    double captionFit(double lineWidth) const;

    // Where the caption's line starts: its baseline at the caption point's height, and the line,
    // `lineWidth` wide before `fit` shrinks it, centred horizontally on the point.
    QPointF captionOrigin(double lineWidth, double fit, const PhotoPoint& position) const;

private:
    QSizeF m_size;
};

} // namespace corvia
