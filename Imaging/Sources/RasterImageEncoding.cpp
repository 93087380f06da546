#include "RasterImage.h"

#include "Cancellation.h"
#include "PhotoError.h"
#include "PixelLoops.h"
#include "PngEncoder.h"

#include <turbojpeg.h>

#include <algorithm>
#include <cstring>
#include <memory>

namespace corvia {

namespace {

constexpr int jpegQuality = 94;

// JPEG has no alpha: each pixel is composited over white. With premultiplied colour that is
// colour + (255 − alpha) per channel; the clamp only matters for pixels that break the
// premultiplied rule (colour above alpha).
QImage overWhite(const RasterImage& raster)
{
    const int width = raster.width();
    const int height = raster.height();
    QImage flat(width, height, QImage::Format_RGB888);
    if (flat.isNull())
        throw PhotoError::unreadableImage();
    const std::uint8_t* source = raster.pixels().data();
    std::uint8_t* target = flat.bits();
    const qsizetype targetStride = flat.bytesPerLine();
    forEachRowBand(height, std::size_t(width) * 4, [&](int begin, int end) {
        for (int y = begin; y < end; ++y) {
            const std::uint8_t* in = source + qsizetype(y) * width * 4;
            std::uint8_t* out = target + qsizetype(y) * targetStride;
            for (int x = 0; x < width; ++x) {
                const int cover = 255 - in[4 * x + 3];
                out[3 * x + 0] = std::uint8_t(std::min(255, in[4 * x + 0] + cover));
                out[3 * x + 1] = std::uint8_t(std::min(255, in[4 * x + 1] + cover));
                out[3 * x + 2] = std::uint8_t(std::min(255, in[4 * x + 2] + cover));
            }
        }
    });
    return flat;
}

// Drops every application segment (JFIF, EXIF, ICC, XMP, ...) and comment of a JPEG, keeping
// the tables, the frame header and the scan data untouched. The result is a copy of its own.
QByteArray pixelSegmentsOfJpeg(const QByteArray& jpeg)
{
    const auto* bytes = reinterpret_cast<const unsigned char*>(jpeg.constData());
    const qsizetype size = jpeg.size();
    if (size < 4 || bytes[0] != 0xFF || bytes[1] != 0xD8)
        throw PhotoError::unreadableImage();
    QByteArray kept(jpeg.constData(), 2);
    kept.reserve(size);
    qsizetype position = 2;
    while (position + 4 <= size && bytes[position] == 0xFF) {
        const unsigned char marker = bytes[position + 1];
        if (marker == 0xDA) {
            kept.append(jpeg.constData() + position, size - position);
            return kept;
        }
        const qsizetype length = (qsizetype(bytes[position + 2]) << 8) | bytes[position + 3];
        if (length < 2 || position + 2 + length > size)
            break;
        const bool metadata = (marker >= 0xE0 && marker <= 0xEF) || marker == 0xFE;
        if (!metadata)
            kept.append(jpeg.constData() + position, 2 + length);
        position += 2 + length;
    }
    throw PhotoError::unreadableImage();
}

} // namespace

QByteArray RasterImage::encode(const QImage& image, PhotoExportFormat format, const std::stop_token& stop)
{
    const RasterImage raster(image);
    Platform::checkCancellation(stop);
    if (format == PhotoExportFormat::png)
        return PngEncoder::encode(raster, stop);

    // Full-resolution colour (4:4:4): halving it, as most writers do by default, smears the
    // colour of product edges and caption text. The encoder runs in one call, so a stop is
    // looked at on either side of it.
    const QImage flat = overWhite(raster);
    Platform::checkCancellation(stop);
    const std::unique_ptr<void, decltype(&tjDestroy)> compressor(tjInitCompress(), &tjDestroy);
    if (!compressor)
        throw PhotoError::unreadableImage();
    unsigned char* compressed = nullptr;
    unsigned long compressedSize = 0;
    const int failed = tjCompress2(compressor.get(), flat.constBits(), flat.width(), int(flat.bytesPerLine()),
        flat.height(), TJPF_RGB, &compressed, &compressedSize, TJSAMP_444, jpegQuality, TJFLAG_ACCURATEDCT);
    const std::unique_ptr<unsigned char, decltype(&tjFree)> owned(compressed, &tjFree);
    Platform::checkCancellation(stop);
    if (failed != 0 || !compressed)
        throw PhotoError::unreadableImage();
    // The encoder's own JFIF segment is dropped with the rest: the file carries only pixels.
    return pixelSegmentsOfJpeg(
        QByteArray::fromRawData(reinterpret_cast<const char*>(compressed), qsizetype(compressedSize)));
}

} // namespace corvia
