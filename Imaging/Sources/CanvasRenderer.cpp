#include "CanvasRenderer.h"

#include "Cancellation.h"
#include "CanvasGeometry.h"
#include "CanvasPainting.h"
#include "ImageMatrix.h"
#include "PhotoError.h"
#include "RasterImage.h"
#include "SubjectAdjustments.h"
#include "SubjectCache.h"
#include "SubjectShadow.h"
#include "WorkingSize.h"

#include <QColorSpace>
#include <QPainter>

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace corvia {

namespace {

// A transparent sRGB bitmap in the module's layout. Its memory comes zeroed from calloc, and
// zero is transparent in premultiplied RGBA: a canvas-sized block comes fresh from the kernel,
// already zero, so no core clears it before drawing starts, and the pages nothing is drawn on
// (most of an overlay) are never written at all.
QImage transparentCanvas(PixelSize size)
{
    const qsizetype stride = qsizetype(std::max(size.width, 0)) * 4;
    void* pixels = stride > 0 && size.height > 0 ? std::calloc(std::size_t(size.height), std::size_t(stride)) : nullptr;
    if (!pixels)
        throw PhotoError::unreadableImage();
    QImage canvas(
        static_cast<uchar*>(pixels), size.width, size.height, stride, RasterImage::pixelFormat,
        [](void* memory) { std::free(memory); }, pixels);
    if (canvas.isNull()) {
        std::free(pixels);
        throw PhotoError::unreadableImage();
    }
    canvas.setColorSpace(QColorSpace::SRgb);
    return canvas;
}

// `source` scaled to `size`. Shrinking by two or more first averages whole blocks of n × n
// pixels (OpenCV's fast path for whole factors), which removes the detail that would alias,
// and then interpolates the remaining factor, which is between 1/2 and 1; a block-averaging
// resize to an arbitrary size costs about ten times as much for no visible gain. The at most
// n − 1 pixels left over at the right and bottom edges are dropped, less than one pixel of
// the result.
void resampled(const cv::Mat& source, cv::Mat& result, const cv::Size& size)
{
    const int blocks = std::min(source.cols / size.width, source.rows / size.height);
    if (blocks < 2) {
        cv::resize(source, result, size, 0, 0, cv::INTER_LINEAR);
        return;
    }
    const cv::Size reducedSize(source.cols / blocks, source.rows / blocks);
    cv::Mat reduced;
    cv::resize(source(cv::Rect(0, 0, reducedSize.width * blocks, reducedSize.height * blocks)), reduced, reducedSize, 0,
        0, cv::INTER_AREA);
    if (reduced.size() == size)
        result = reduced;
    else
        cv::resize(reduced, result, size, 0, 0, cv::INTER_LINEAR);
}

// Copies the part of `subject` that lands on the canvas into `layer`, scaled to `placed`, and
// returns the canvas rectangle it now covers. Only that part is resampled, so a subject
// enlarged far past the canvas costs no more than one that fits. Positions are rounded to
// whole pixels.
cv::Rect placeSubject(const cv::Mat& subject, const QRectF& placed, cv::Mat& layer)
{
    const double factor = placed.width() / subject.cols;
    const int left = std::clamp(int(std::floor(-placed.x() / factor)), 0, subject.cols);
    const int top = std::clamp(int(std::floor(-placed.y() / factor)), 0, subject.rows);
    const int right = std::clamp(int(std::ceil((layer.cols - placed.x()) / factor)), 0, subject.cols);
    const int bottom = std::clamp(int(std::ceil((layer.rows - placed.y()) / factor)), 0, subject.rows);
    if (right <= left || bottom <= top)
        return {};

    const int x0 = int(std::lround(placed.x() + left * factor));
    const int y0 = int(std::lround(placed.y() + top * factor));
    const int x1 = int(std::lround(placed.x() + right * factor));
    const int y1 = int(std::lround(placed.y() + bottom * factor));
    const cv::Rect target(x0, y0, std::max(1, x1 - x0), std::max(1, y1 - y0));
    const cv::Rect visible = target & cv::Rect(0, 0, layer.cols, layer.rows);
    if (visible.empty())
        return {};

    cv::Mat scaled;
    resampled(subject(cv::Rect(left, top, right - left, bottom - top)), scaled, target.size());
    scaled(visible - target.tl()).copyTo(layer(visible));
    return visible;
}

// The limit to decode a background picture at: the longer side of the rectangle it fills, so
// that a preview does not decode thousands of pixels only to shrink them away. The working size
// when the header does not tell the picture's size.
int fillDecodeLimit(const CanvasGeometry& geometry, const QByteArray& picture)
{
    const std::optional<QSize> size = RasterImage::uprightSize(picture);
    if (!size)
        return maximumWorkingDimension;
    const QRectF filled = geometry.fillRect(QSizeF(*size));
    return std::clamp(int(std::ceil(std::max(filled.width(), filled.height()))), 1, maximumWorkingDimension);
}

} // namespace

CanvasRenderer::CanvasRenderer(SubjectCache& subjects)
    : m_subjects(subjects)
{
}

EditRecipe CanvasRenderer::admitted(const EditRecipe& recipe, const std::stop_token& stop)
{
    Platform::checkCancellation(stop);
    return recipe.validated();
}

QImage CanvasRenderer::preparedSubject(
    const QByteArray& subject, const EditRecipe& recipe, std::optional<int> maximumDimension)
{
    if (maximumDimension && *maximumDimension < 1)
        throw PhotoError::invalidDimensions();
    const SubjectFraming framing
        = recipe.background == PhotoBackground::original ? SubjectFraming::whole : SubjectFraming::cropped;
    return m_subjects.prepared(subject, framing, maximumDimension);
}

QByteArray CanvasRenderer::render(const QByteArray& subject, const std::optional<QByteArray>& background,
    const std::optional<QByteArray>& logo, const EditRecipe& recipe, PhotoExportFormat format,
    std::optional<int> maximumDimension, const std::stop_token& stop)
{
    const EditRecipe checked = admitted(recipe, stop);
    if (!checked.caption.isEmpty())
        CanvasPainting::prepareCaptionFontAside();
    const PixelSize size = CanvasGeometry::canvasSize(checked, maximumDimension);
    // A stop is looked at between the stages, and inside encoding at every band.
    const QImage prepared = preparedSubject(subject, checked, maximumDimension);
    Platform::checkCancellation(stop);
    const QImage layer = subjectLayer(prepared, checked, size, stop);
    Platform::checkCancellation(stop);

    QImage canvas = transparentCanvas(size);
    const CanvasGeometry geometry(size);
    if (format == PhotoExportFormat::jpeg)
        canvas.fill(Qt::white);
    if (checked.background == PhotoBackground::image) {
        if (!background)
            throw PhotoError::missingAsset();
        const QImage picture = RasterImage::decode(*background, fillDecodeLimit(geometry, *background));
        Platform::checkCancellation(stop);
        CanvasPainting::drawFill(canvas, picture, geometry.fillRect(picture.size()));
    }
    QPainter painter(&canvas);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform | QPainter::TextAntialiasing);
    if (const auto fill = CanvasPainting::fillColor(checked.background))
        painter.fillRect(QRectF(QPointF(), geometry.size()), *fill);
    painter.drawImage(QPointF(), layer);
    CanvasPainting::drawCaption(painter, geometry, checked);
    if (logo && checked.logoAsset)
        CanvasPainting::drawLogo(painter, geometry, *logo, checked);
    painter.end();
    Platform::checkCancellation(stop);
    return RasterImage::encode(canvas, format, stop);
}

QImage CanvasRenderer::renderLayer(PreviewLayer layer, const QByteArray& subject, const std::optional<QByteArray>& logo,
    const EditRecipe& recipe, int maximumDimension, const std::stop_token& stop)
{
    const EditRecipe checked = admitted(recipe, stop);
    if (maximumDimension < 1)
        throw PhotoError::invalidDimensions();
    const PixelSize size = CanvasGeometry::canvasSize(checked, maximumDimension);
    switch (layer) {
    case PreviewLayer::subject: {
        // The overlay with the caption is usually asked for next.
        if (!checked.caption.isEmpty())
            CanvasPainting::prepareCaptionFontAside();
        const QImage prepared = preparedSubject(subject, checked, maximumDimension);
        Platform::checkCancellation(stop);
        return subjectLayer(prepared, checked, size, stop);
    }
    case PreviewLayer::overlay:
        return overlayLayer(logo, checked, size);
    }
    Q_UNREACHABLE();
}

QImage CanvasRenderer::subjectLayer(
    const QImage& subject, const EditRecipe& recipe, PixelSize canvas, const std::stop_token& stop)
{
    QImage layer = transparentCanvas(canvas);
    if (subject.isNull() || subject.width() < 1 || subject.height() < 1)
        return layer;
    const QImage source
        = subject.format() == RasterImage::pixelFormat ? subject : subject.convertToFormat(RasterImage::pixelFormat);
    const QRectF placed = CanvasGeometry(canvas).subjectRect(source.size(), recipe.scale, recipe.position);
    cv::Mat pixels = matrixOf(layer);
    const cv::Rect visible = placeSubject(matrixOf(source), placed, pixels);
    if (visible.empty())
        return layer;

    Platform::checkCancellation(stop);
    cv::Mat region = pixels(visible);
    SubjectAdjustments::of(recipe).apply(region);
    Platform::checkCancellation(stop);
    if (recipe.background != PhotoBackground::original)
        SubjectShadow { recipe.shadow }.castUnder(pixels, visible, placed);
    return layer;
}

QImage CanvasRenderer::overlayLayer(const std::optional<QByteArray>& logo, const EditRecipe& recipe, PixelSize canvas)
{
    QImage overlay = transparentCanvas(canvas);
    const CanvasGeometry geometry(canvas);
    QPainter painter(&overlay);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform | QPainter::TextAntialiasing);
    CanvasPainting::drawCaption(painter, geometry, recipe);
    if (logo && recipe.logoAsset)
        CanvasPainting::drawLogo(painter, geometry, *logo, recipe);
    painter.end();
    return overlay;
}

} // namespace corvia
