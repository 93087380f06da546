#include "RasterImage.h"

#include "PhotoError.h"
#include "PixelLoops.h"

#include <QBuffer>
#include <QImageWriter>

#include <algorithm>
#include <cstring>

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

std::uint32_t bigEndian32(const char* bytes)
{
    const auto* b = reinterpret_cast<const unsigned char*>(bytes);
    return (std::uint32_t(b[0]) << 24) | (std::uint32_t(b[1]) << 16) | (std::uint32_t(b[2]) << 8) | b[3];
}

// Keeps only the chunks that describe the pixels of an 8-bit RGBA PNG: the header, the image
// data and the end. Qt's writer adds a resolution chunk and, given the chance, colour and text
// chunks; none of those may leave the module.
QByteArray pixelChunksOfPng(const QByteArray& png)
{
    static const char signature[] = "\x89PNG\r\n\x1a\n";
    if (png.size() < 8 || std::memcmp(png.constData(), signature, 8) != 0)
        throw PhotoError::unreadableImage();
    QByteArray kept = png.left(8);
    kept.reserve(png.size());
    qsizetype position = 8;
    while (position + 12 <= png.size()) {
        const qsizetype length = bigEndian32(png.constData() + position);
        const qsizetype chunkSize = 12 + length;
        if (length < 0 || position + chunkSize > png.size())
            throw PhotoError::unreadableImage();
        const QByteArray type = png.mid(position + 4, 4);
        if (type == "IHDR" || type == "IDAT" || type == "IEND")
            kept.append(png.constData() + position, chunkSize);
        position += chunkSize;
        if (type == "IEND")
            return kept;
    }
    throw PhotoError::unreadableImage();
}

// Drops every application segment (JFIF, EXIF, ICC, XMP, ...) and comment of a JPEG, keeping
// the tables, the frame header and the scan data untouched.
QByteArray pixelSegmentsOfJpeg(const QByteArray& jpeg)
{
    const auto* bytes = reinterpret_cast<const unsigned char*>(jpeg.constData());
    const qsizetype size = jpeg.size();
    if (size < 4 || bytes[0] != 0xFF || bytes[1] != 0xD8)
        throw PhotoError::unreadableImage();
    QByteArray kept = jpeg.left(2);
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

QByteArray RasterImage::encode(const QImage& image, PhotoExportFormat format)
{
    const RasterImage raster(image);
    QImage pixelsOnly;
    if (format == PhotoExportFormat::jpeg) {
        pixelsOnly = overWhite(raster);
    } else {
        // A fresh header over the same pixels: no text, resolution or colour space travels
        // with it into the writer.
        pixelsOnly = QImage(raster.m_image.constBits(), raster.width(), raster.height(),
                            raster.m_image.bytesPerLine(), pixelFormat);
    }

    QByteArray encoded;
    QBuffer buffer(&encoded);
    if (!buffer.open(QIODevice::WriteOnly))
        throw PhotoError::unreadableImage();
    QImageWriter writer(&buffer, format == PhotoExportFormat::jpeg ? "jpeg" : "png");
    if (format == PhotoExportFormat::jpeg)
        writer.setQuality(jpegQuality);
    if (!writer.write(pixelsOnly))
        throw PhotoError::unreadableImage();
    buffer.close();
    return format == PhotoExportFormat::jpeg ? pixelSegmentsOfJpeg(encoded) : pixelChunksOfPng(encoded);
}

} // namespace corvia
