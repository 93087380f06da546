/*
 * Paint helpers for the canvas. FittedPicture keeps a picture scaled to device pixels.
 * CanvasBackground fills an area with a solid colour, a checkerboard, the Base colour or a picture
 * scaled to cover it. AlignmentGuides draws centre lines, and CanvasShadow draws a blurred rounded
 * rectangle. The shadow is built at reduced resolution and kept until its size or ratio changes.
 * It is drawn offset downward and clipped where the canvas hides it.
 */
#include "CanvasLayers.h"

#include "CanvasPainting.h"
#include "CanvasPlacement.h"
#include "Checkerboard.h"
#include "TextStyle.h"

#include <QPaintDevice>
#include <QPainter>
#include <QPainterPath>
#include <QRegion>

#include <algorithm>
#include <vector>

namespace corvia {

namespace {

// The shadow is blurred at a quarter of the device resolution: the result is soft anyway, and
// this keeps the blur cheap for a canvas as large as the screen.
constexpr qreal shadowResolution = 0.25;
// Three box passes of this radius approach a Gaussian of the shadow's spread at that resolution.
constexpr int boxRadius = 2;
// Each pass blurs horizontally and then vertically.
constexpr int boxPasses = 3;

// One horizontal or vertical box-blur pass over an 8-bit alpha image.
void boxBlur(QImage& image, bool horizontal)
{
    const int width = image.width();
    const int height = image.height();
    // A horizontal pass walks rows and a vertical pass walks columns; at() maps a position along
    // the line to its pixel.
    const int lines = horizontal ? height : width;
    const int length = horizontal ? width : height;
    // The line is copied so the window sum reads the unblurred values while the pass writes the
    // image in place.
    std::vector<int> line(std::size_t(length), 0);
    for (int l = 0; l < lines; ++l) {
        const auto at = [&](int i) -> uchar& { return horizontal ? image.scanLine(l)[i] : image.scanLine(i)[l]; };
        for (int i = 0; i < length; ++i)
            line[std::size_t(i)] = at(i);
        // The first window spans -2 to 2 with indices clamped, so the edge pixel counts three
        // times: for a line starting 10, 0, 0 the sum is 30 and the first output 30 / 5 = 6.
        int sum = 0;
        for (int i = -boxRadius; i <= boxRadius; ++i)
            sum += line[std::size_t(std::clamp(i, 0, length - 1))];
        for (int i = 0; i < length; ++i) {
            at(i) = uchar(sum / (2 * boxRadius + 1));
            // The window slides one step: the value at i+3 enters and the one at i-2 leaves, both
            // clamped, so values past the ends repeat the edge pixel; the integer division rounds
            // down.
            sum += line[std::size_t(std::min(i + boxRadius + 1, length - 1))];
            sum -= line[std::size_t(std::max(i - boxRadius, 0))];
        }
    }
}

} // namespace

const QImage& FittedPicture::at(const QImage& image, QSizeF size, qreal ratio)
{
    // Device pixels are the logical size times the ratio, for example 300×200 at ratio 2 gives
    // 600×400.
    const QSize pixels = (size * ratio).toSize();
    // The picture is rescaled only when the source image or the target pixel size changes.
    if (image.cacheKey() != m_key || pixels != m_pixels) {
        m_key = image.cacheKey();
        m_pixels = pixels;
        m_scaled = image.isNull() || pixels.isEmpty()
            ? QImage()
            // In the raster engine's own format, so drawing it is a plain blend with no conversion.
            : image.scaled(pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                  .convertToFormat(QImage::Format_ARGB32_Premultiplied);
        // With the ratio set, the image draws at its logical size.
        m_scaled.setDevicePixelRatio(ratio);
    }
    return m_scaled;
}

void CanvasBackground::paint(QPainter& painter, const QRectF& area, PhotoBackground background, const QImage& image,
    const QPalette& palette, FittedPicture& fitted)
{
    // A solid background needs no picture; a transparent one shows the checkerboard; a picture
    // that is not loaded shows the Base colour.
    if (const std::optional<QColor> colour = CanvasPainting::fillColor(background)) {
        painter.fillRect(area, *colour);
        return;
    }
    if (background == PhotoBackground::transparent) {
        Checkerboard::paint(painter, area, CanvasMetrics::checkerSquare, palette);
        return;
    }
    if (image.isNull()) {
        painter.fillRect(area, palette.color(QPalette::Base));
        return;
    }
    // Scaled to cover the area: a 400×300 picture in a 200×200 area becomes about 266.7×200,
    // centred, so it reaches past the area on its wider side.
    const QSizeF filled = QSizeF(image.size()).scaled(area.size(), Qt::KeepAspectRatioByExpanding);
    QRectF target(QPointF(), filled);
    target.moveCenter(area.center());
    painter.drawImage(target.topLeft(), fitted.at(image, filled, painter.device()->devicePixelRatioF()));
}

void AlignmentGuides::paint(
    QPainter& painter, const QRectF& area, bool vertical, bool horizontal, const QPalette& palette)
{
    const QColor tint = InterfaceComponents::tintColor(palette);
    // Each guide is centred on the area's centre line, half its width to either side.
    const qreal half = CanvasMetrics::guideWidth / 2;
    if (vertical)
        painter.fillRect(QRectF(area.center().x() - half, area.top(), CanvasMetrics::guideWidth, area.height()), tint);
    if (horizontal)
        painter.fillRect(QRectF(area.left(), area.center().y() - half, area.width(), CanvasMetrics::guideWidth), tint);
}

void CanvasShadow::paint(QPainter& painter, const QRectF& canvas, qreal devicePixelRatio)
{
    const qreal spread = CanvasMetrics::shadowRadius;
    // The blur needs room, so the mask is the canvas grown by the spread on every side.
    const QRectF reach = canvas.adjusted(-spread, -spread, spread, spread);
    const qreal scale = devicePixelRatio * shadowResolution;
    // The mask has a quarter of the device resolution and at least 1×1 pixels: a 500-unit-wide
    // reach at ratio 2 gives 250 pixels.
    const QSize size(qMax(1, qCeil(reach.width() * scale)), qMax(1, qCeil(reach.height() * scale)));
    // Only the canvas size and the ratio shape the mask, so moving the canvas reuses it.
    if (size != m_size || devicePixelRatio != m_ratio) {
        QImage mask(size, QImage::Format_Alpha8);
        mask.fill(0);
        {
            QPainter shape(&mask);
            shape.setRenderHint(QPainter::Antialiasing);
            // Scaling lets the rectangle be drawn in logical units; it sits at (spread, spread),
            // where the canvas lies within the reach.
            shape.scale(scale, scale);
            const qreal radius = CanvasMetrics::cornerRadius;
            shape.setPen(Qt::NoPen);
            shape.setBrush(QColor(0, 0, 0, qRound(255 * CanvasMetrics::shadowOpacity)));
            shape.drawRoundedRect(QRectF(QPointF(spread, spread), canvas.size()), radius, radius);
        }
        for (int pass = 0; pass < boxPasses; ++pass) {
            boxBlur(mask, true);
            boxBlur(mask, false);
        }
        // An alpha-only image draws as black of that alpha.
        m_image
            = mask.scaled((reach.size() * devicePixelRatio).toSize(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                  .convertToFormat(QImage::Format_ARGB32_Premultiplied);
        m_image.setDevicePixelRatio(devicePixelRatio);
        m_size = size;
        m_ratio = devicePixelRatio;
    }
    // The canvas covers the shadow but for its corners; a cross through it is left out.
    const qreal radius = CanvasMetrics::cornerRadius;
    // The visible region is the shifted reach minus two bands across the canvas, leaving its
    // rounded corners and everything outside.
    QRegion visible(reach.translated(0, CanvasMetrics::shadowOffsetY).toAlignedRect());
    visible -= QRegion(canvas.adjusted(radius, 0, -radius, 0).toRect());
    visible -= QRegion(canvas.adjusted(0, radius, 0, -radius).toRect());
    // Saving and restoring keeps the shadow's clip from reaching later drawing.
    painter.save();
    painter.setClipRegion(visible, Qt::IntersectClip);
    painter.drawImage(reach.topLeft() + QPointF(0, CanvasMetrics::shadowOffsetY), m_image);
    painter.restore();
}

} // namespace corvia
