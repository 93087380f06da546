#include "PhotoProcessor.h"

#include "BrushStroke.h"
#include "Cancellation.h"
#include "CanvasRenderer.h"
#include "HeifDecoder.h"
#include "PhotoError.h"
#include "RasterImage.h"
#include "RowDownscaler.h"
#include "SubjectMaskDetector.h"
#include "WorkingSize.h"

#include <QColorSpace>

#include <opencv2/core.hpp>

#include <algorithm>
#include <exception>
#include <vector>

namespace corvia {

namespace {

// Photos whose alpha drops below this somewhere have been cut out already.
constexpr std::uint8_t cutOutAlpha = 250;

// The bitmap's pixels seen as an OpenCV matrix, without a copy.
cv::Mat matrixOf(const RasterImage& image)
{
    const auto pixels = image.pixels();
    return cv::Mat(image.height(), image.width(), CV_8UC4, const_cast<std::uint8_t*>(pixels.data()));
}

// The bytes of a bitmap of `size` in the module's 4-byte layout.
qint64 bitmapBytes(QSize size)
{
    return qint64(size.width()) * size.height() * 4;
}

// The size the codec decodes a picture of `size` at, on the way to the working size. The JPEG
// library decodes at a half or less once the picture is at least twice the working size, and
// a half is the most it takes; every other codec decodes the whole picture.
QSize decodedSize(const QByteArray& data, QSize size)
{
    const bool isJpeg = data.startsWith("\xFF\xD8");
    if (isJpeg && std::max(size.width(), size.height()) >= 2 * maximumWorkingDimension)
        return { (size.width() + 1) / 2, (size.height() + 1) / 2 };
    return size;
}

} // namespace

PhotoProcessor::PhotoProcessor(std::shared_ptr<const SubjectMaskDetecting> detector)
    : m_detector(detector ? std::move(detector) : std::make_shared<SubjectMaskDetector>())
    , m_normalizing(QStringLiteral("com.vexlo.corvia.processor.normalize"), normalizingWidth)
    , m_queue(QStringLiteral("com.vexlo.corvia.processor"))
{
}

PhotoProcessor::~PhotoProcessor() = default;

QFuture<QByteArray> PhotoProcessor::normalize(const QByteArray& data, std::stop_token stop)
{
    return m_normalizing.run([data, stop] {
        Platform::checkCancellation(stop);
        return RasterImage::encode(RasterImage::decode(data, maximumWorkingDimension), PhotoExportFormat::png);
    });
}

qint64 PhotoProcessor::normalizingBytes(const QByteArray& data) const
{
    QSize size;
    qint64 decoding = 0;
    if (HeifDecoder::recognizes(data)) {
        try {
            const HeifDecoder heif(data);
            if (!heif.fitsBitmapBudget())
                return 0;
            size = heif.size();
            decoding = heif.decodingBytes();
        } catch (...) {
            return 0;
        }
    } else if (const std::optional<QSize> upright = RasterImage::uprightSize(data)) {
        size = *upright;
        decoding = bitmapBytes(decodedSize(data, size));
    } else {
        return data.startsWith("GIF8") && data.size() <= RasterImage::maximumDataSize
            ? RasterImage::maximumDecodingBytes
            : 0;
    }
    const qint64 working = bitmapBytes(boundedSize(size, maximumWorkingDimension));
    return std::max(decoding + working, 2 * working);
}

QFuture<QByteArray> PhotoProcessor::removeBackground(const QByteArray& photo, std::stop_token stop)
{
    return m_queue.run([this, photo, stop] {
        Platform::checkCancellation(stop);
        const QImage decoded = RasterImage::decode(photo, maximumWorkingDimension);
        RasterImage bitmap(decoded);
        if (bitmap.pixelCount() > 0 && bitmap.hasAlphaBelow(cutOutAlpha))
            return RasterImage::encode(decoded, PhotoExportFormat::png);

        std::exception_ptr cutoutError;
        try {
            return foregroundCutout(bitmap, stop);
        } catch (const Platform::CancellationError&) {
            throw;
        } catch (...) {
            cutoutError = std::current_exception();
        }

        // The fallback suits photos on a plain sweep, which the detector may judge to hold no
        // clear subject. Its own complaint (several background colours, say) would only
        // confuse, so when it fails too the user hears the detector's reason. Nor does it get
        // to try where the border is no plain backdrop: on grass or foliage whose colours stay
        // near the corners' it would carve an arbitrary "subject" out of a scene that has none.
        Platform::checkCancellation(stop);
        if (!bitmap.hasPlainBorder())
            std::rethrow_exception(cutoutError);
        try {
            bitmap.removePlainBackground(stop);
        } catch (const Platform::CancellationError&) {
            throw;
        } catch (...) {
            std::rethrow_exception(cutoutError);
        }
        return RasterImage::encode(bitmap.image(), PhotoExportFormat::png);
    });
}

QByteArray PhotoProcessor::foregroundCutout(const RasterImage& photo, const std::stop_token& stop) const
{
    const cv::Mat pixels = matrixOf(photo);
    const cv::Mat mask = m_detector->detect(pixels, stop);
    Platform::checkCancellation(stop);
    // A detector that answers with something other than a mask of the photo cannot be used.
    if (mask.size() != pixels.size() || mask.type() != CV_8U)
        throw SubjectMaskDetecting::unavailable();

    // Premultiplied colour scales with coverage exactly as alpha does, so every channel is
    // multiplied by the mask.
    QImage cutout(photo.width(), photo.height(), RasterImage::pixelFormat);
    if (cutout.isNull())
        throw PhotoError::noSubject();
    cutout.setColorSpace(QColorSpace(QColorSpace::SRgb));
    try {
        cv::Mat result(cutout.height(), cutout.width(), CV_8UC4, cutout.bits(), std::size_t(cutout.bytesPerLine()));
        cv::Mat coverage;
        cv::merge(std::vector<cv::Mat> { mask, mask, mask, mask }, coverage);
        cv::multiply(pixels, coverage, result, 1.0 / 255.0);
    } catch (const cv::Exception&) {
        throw PhotoError::noSubject();
    }
    return RasterImage::encode(cutout, PhotoExportFormat::png);
}

QFuture<QByteArray> PhotoProcessor::removePlainBackground(const QByteArray& photo, std::stop_token stop)
{
    return m_queue.run([photo, stop] {
        RasterImage bitmap(RasterImage::decode(photo, maximumWorkingDimension));
        bitmap.removePlainBackground(stop);
        return RasterImage::encode(bitmap.image(), PhotoExportFormat::png);
    });
}

QFuture<QByteArray> PhotoProcessor::brush(
    const QByteArray& image, const QByteArray& original, const BrushStroke& stroke, std::stop_token stop)
{
    return m_queue.run([image, original, stroke, stop] {
        Platform::checkCancellation(stop);
        RasterImage edited(RasterImage::decode(image, maximumWorkingDimension));
        const RasterImage photo(RasterImage::decode(original, maximumWorkingDimension));
        edited.apply(stroke, photo, stop);
        return RasterImage::encode(edited.image(), PhotoExportFormat::png);
    });
}

QFuture<QByteArray> PhotoProcessor::render(const QByteArray& subject, const std::optional<QByteArray>& background,
    const std::optional<QByteArray>& logo, const EditRecipe& recipe, PhotoExportFormat format,
    std::optional<int> maximumDimension, std::stop_token stop)
{
    return m_queue.run([this, subject, background, logo, recipe, format, maximumDimension, stop] {
        return CanvasRenderer(m_subjects).render(subject, background, logo, recipe, format, maximumDimension, stop);
    });
}

QFuture<QImage> PhotoProcessor::renderLayer(PreviewLayer layer, const QByteArray& subject,
    const std::optional<QByteArray>& logo, const EditRecipe& recipe, int maximumDimension, std::stop_token stop)
{
    return m_queue.run([this, layer, subject, logo, recipe, maximumDimension, stop] {
        return CanvasRenderer(m_subjects).renderLayer(layer, subject, logo, recipe, maximumDimension, stop);
    });
}

} // namespace corvia
