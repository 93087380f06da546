/*
 * Maps unit recipe coordinates onto a canvas of fixed pixel size and derives the rectangles and
 * line origins that the painters draw into. Every placement goes through point, so all of them
 * share the top-left origin and the stored size.
 */
#include "CanvasGeometry.h"

#include <algorithm>

namespace corvia {

CanvasGeometry::CanvasGeometry(PixelSize canvas)
    : m_size(canvas.width, canvas.height)
{
}

PixelSize CanvasGeometry::canvasSize(const EditRecipe& recipe, std::optional<int> maximumDimension)
{
    return maximumDimension ? recipe.canvas.limited(*maximumDimension) : recipe.canvas;
}

QPointF CanvasGeometry::point(const PhotoPoint& unit) const
{
    return { unit.x * m_size.width(), unit.y * m_size.height() };
}

QRectF CanvasGeometry::subjectRect(QSizeF subject, double scale, const PhotoPoint& position) const
{
    // The smaller ratio fits the tighter axis. For example, a 1000×500 canvas and a 200×200
    // subject give min(2.5, 5) = 2.5, so the subject is 500×500 at scale 1.
    const double factor = scale * std::min(m_size.height() / subject.height(), m_size.width() / subject.width());
    const QSizeF placed = subject * factor;
    const QPointF centre = point(position);
    return { centre - QPointF(placed.width() / 2, placed.height() / 2), placed };
}

QRectF CanvasGeometry::fillRect(QSizeF picture) const
{
    // The larger ratio makes both sides cover. The same canvas and picture give factor 5: a
    // 1000×1000 picture placed at (0, −250).
    const double factor = std::max(m_size.width() / picture.width(), m_size.height() / picture.height());
    const QSizeF filled = picture * factor;
    return { QPointF((m_size.width() - filled.width()) / 2, (m_size.height() - filled.height()) / 2), filled };
}

QRectF CanvasGeometry::logoRect(QSizeF logo, double logoSize, const PhotoPoint& position) const
{
    const double width = m_size.width() * logoSize;
    const double height = width * (logo.height() / logo.width());
    const QPointF centre = point(position);
    return { centre.x() - width / 2, centre.y() - height / 2, width, height };
}

double CanvasGeometry::captionFit(double lineWidth) const
{
    // For example, W = 1000 and a 1200-pixel line give 900 / 1200 = 0.75.
    return lineWidth >= 1 ? std::min(0.9 * m_size.width() / lineWidth, 1.0) : 1.0;
}

QPointF CanvasGeometry::captionOrigin(double lineWidth, double fit, const PhotoPoint& position) const
{
    const QPointF anchor = point(position);
    // The offset uses the shrunk width, so the drawn line stays centred. y is unchanged, so the
    // baseline sits on the point.
    return { anchor.x() - lineWidth * fit / 2, anchor.y() };
}

} // namespace corvia
