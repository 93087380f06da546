#include "RasterImage.h"

#include "GifStructure.h"
#include "HeifDecoder.h"
#include "PhotoError.h"
#include "PhotoFileTypes.h"
#include "PngDecoder.h"
#include "RowDownscaler.h"

#include <QBuffer>
#include <QImageReader>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <utility>

namespace corvia {

namespace {

// Qt refuses to allocate decoded images above a limit in megabytes. Set it to the decoding
// budget, behind the module's own estimate, for whatever a plugin allocates that the estimate
// did not foresee.
void limitAllocations()
{
    static std::once_flag once;
    std::call_once(
        once, [] { QImageReader::setAllocationLimit(int(RasterImage::maximumDecodingBytes / (1024 * 1024))); });
}

// A JPEG is complete when its segments and entropy-coded data run up to an end-of-image
// marker. The JPEG library only warns about a file that stops early and fills the rest with
// grey, so a truncated photo would otherwise import as a damaged picture.
bool isCompleteJpeg(const QByteArray& data)
{
    const auto* bytes = reinterpret_cast<const unsigned char*>(data.constData());
    const qsizetype size = data.size();
    if (size < 4 || bytes[0] != 0xFF || bytes[1] != 0xD8)
        return false;

    qsizetype position = 2;
    while (position < size) {
        if (bytes[position] != 0xFF)
            return false;
        while (position < size && bytes[position] == 0xFF)
            ++position; // fill bytes before a marker
        if (position >= size)
            return false;
        const unsigned char marker = bytes[position++];
        if (marker == 0xD9)
            return true;
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7))
            continue; // markers without a length
        if (position + 2 > size)
            return false;
        const qsizetype length = (qsizetype(bytes[position]) << 8) | bytes[position + 1];
        if (length < 2 || position + length > size)
            return false;
        position += length;
        if (marker != 0xDA)
            continue;
        // Entropy-coded data follows a start of scan. It ends at the first marker that is
        // neither a stuffed zero (FF 00) nor a restart marker (FF D0 to FF D7).
        for (;;) {
            const void* found = std::memchr(bytes + position, 0xFF, std::size_t(size - position));
            if (!found)
                return false;
            position = static_cast<const unsigned char*>(found) - bytes;
            qsizetype next = position + 1;
            while (next < size && bytes[next] == 0xFF)
                ++next;
            if (next >= size)
                return false;
            const unsigned char following = bytes[next];
            if (following == 0x00 || (following >= 0xD0 && following <= 0xD7)) {
                position = next + 1;
                continue;
            }
            position = next - 1;
            break;
        }
    }
    return false;
}

// Refuses a picture of `size` over the pixel limit, or whose decoding would hold more than
// the budget at once, before anything of it is allocated.
void requireDecodable(QSize size, qint64 workingBytes)
{
    if (!size.isValid() || size.isEmpty() || qint64(size.width()) * size.height() > RasterImage::maximumDecodedPixels
        || workingBytes > RasterImage::maximumDecodingBytes)
        throw PhotoError::unreadableImage();
}

// The bytes a Qt plugin's bitmap of `size` takes: at least 4 a pixel, more for deep formats.
qint64 qtBitmapBytes(QSize size, QImage::Format format)
{
    const qint64 bytesPerPixel = std::max<qint64>(4, QImage::toPixelFormat(format).bitsPerPixel() / 8);
    return qint64(size.width()) * size.height() * bytesPerPixel;
}

// The size the JPEG library decodes at when Qt asks it for `target`: the smallest of a half,
// a quarter and an eighth that still covers the target, the reduction Qt's reader picks.
QSize jpegDecodeSize(QSize size, QSize target)
{
    const int ratio = std::min(size.width() / target.width(), size.height() / target.height());
    const int denominator = ratio >= 8 ? 8 : ratio >= 4 ? 4 : ratio >= 2 ? 2 : 1;
    return { (size.width() + denominator - 1) / denominator, (size.height() + denominator - 1) / denominator };
}

QImage decodeHeif(const QByteArray& data, int maximumDimension)
{
    const HeifDecoder heif(data);
    const QSize size = heif.size();
    const QSize target = boundedSize(size, maximumDimension);
    if (heif.pixelCount() > RasterImage::maximumDecodedPixels || !heif.fitsBitmapBudget())
        throw PhotoError::unreadableImage();
    requireDecodable(size, heif.decodingBytes() + RowDownscaler::workingBytes(size, target, false));
    return heif.decode(maximumDimension);
}

// Our own PNGs read on all cores, holding the whole inflated picture and the result at once.
// They are recognised from their header, before Qt's reader is made: its first use in a
// process loads every image format plugin, a good part of the time to a first preview. None
// for any other data, for one too large for this way and for a damaged one, which the ordinary
// readers then read or refuse; our files carry no orientation, so the result is upright.
std::optional<QImage> decodeOwnPng(const QByteArray& data, int maximumDimension)
{
    const std::optional<QSize> size = PngDecoder::ownSize(data);
    if (!size)
        return std::nullopt;
    const QSize target = boundedSize(*size, maximumDimension);
    if (qint64(size->width()) * size->height() > RasterImage::maximumDecodedPixels
        || qtBitmapBytes(*size, QImage::Format_RGBA8888) + size->height()
                + qtBitmapBytes(target, QImage::Format_RGBA8888)
            > RasterImage::maximumDecodingBytes)
        return std::nullopt;
    return PngDecoder::decodeBands(data, target);
}

QImage decodeWithQt(const QByteArray& data, int maximumDimension)
{
    if (auto image = decodeOwnPng(data, maximumDimension))
        return *std::move(image);
    limitAllocations();
    QBuffer buffer;
    buffer.setData(data);
    if (!buffer.open(QIODevice::ReadOnly))
        throw PhotoError::unreadableImage();

    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    const QByteArray format = reader.format();
    if (!PhotoFileTypes::readsWithQt(format))
        throw PhotoError::unreadableImage();
    const bool isJpeg = format == "jpeg" || format == "jpg";
    if (isJpeg && !isCompleteJpeg(data))
        throw PhotoError::unreadableImage();

    // The size in the header, before any orientation is applied; the longer side is the same
    // either way, so the bound holds for the upright result too. Qt's GIF reader reports the
    // first frame's size but paints that frame on the whole canvas, filling in whatever an
    // empty or broken frame leaves out, so GIFs are measured, and checked, by their blocks.
    QSize size = reader.size();
    if (format == "gif")
        size = GifStructure::checked(data).canvas;
    if (!size.isValid() || size.isEmpty())
        throw PhotoError::unreadableImage();
    const QSize target = boundedSize(size, maximumDimension);
    const bool deep = QImage::toPixelFormat(reader.imageFormat()).bitsPerPixel() > 32;

    // Shrinking PNG rows as they are read needs them in order and upright.
    if (format == "png" && target != size && !PngDecoder::isInterlaced(data)
        && reader.transformation() == QImageIOHandler::TransformationNone) {
        requireDecodable(size, RowDownscaler::workingBytes(size, target, deep));
        return PngDecoder::decode(data, target);
    }

    // The JPEG library can decode at a half, a quarter or an eighth of the size, which saves
    // time and memory once the picture is at least twice too large; for smaller reductions
    // Qt's scaled JPEG path is slower than a full decode followed by a smooth scale.
    QSize decodeSize = size;
    if (isJpeg && std::max(size.width(), size.height()) >= 2 * qint64(maximumDimension)) {
        reader.setScaledSize(target);
        decodeSize = jpegDecodeSize(size, target);
    }
    const qint64 decoded = qtBitmapBytes(decodeSize, reader.imageFormat());
    requireDecodable(size, decoded + RowDownscaler::workingBytes(decodeSize, target, deep));

    const QImage image = reader.read();
    if (image.isNull())
        throw PhotoError::unreadableImage();
    return downscaled(image, boundedSize(image.size(), maximumDimension));
}

} // namespace

QImage RasterImage::decode(const QByteArray& data, int maximumDimension)
{
    if (data.size() > maximumDataSize)
        throw PhotoError::unreadableImage();
    if (data.isEmpty() || maximumDimension < 1)
        throw PhotoError::unreadableImage();

    QImage image
        = HeifDecoder::recognizes(data) ? decodeHeif(data, maximumDimension) : decodeWithQt(data, maximumDimension);
    return converted(std::move(image));
}

std::optional<QSize> RasterImage::uprightSize(const QByteArray& data)
{
    if (data.isEmpty() || data.size() > maximumDataSize || HeifDecoder::recognizes(data))
        return std::nullopt;
    if (const std::optional<QSize> own = PngDecoder::ownSize(data))
        return own;
    QBuffer buffer;
    buffer.setData(data);
    if (!buffer.open(QIODevice::ReadOnly))
        return std::nullopt;
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    const QByteArray format = reader.format();
    if (!PhotoFileTypes::readsWithQt(format))
        return std::nullopt;
    // Qt's GIF reader reports the first frame's size and paints it onto a canvas of its own
    // choosing: only decoding tells.
    if (format == "gif")
        return std::nullopt;
    const QSize size = reader.size();
    if (!size.isValid() || size.isEmpty())
        return std::nullopt;
    return reader.transformation().testFlag(QImageIOHandler::TransformationRotate90) ? size.transposed() : size;
}

} // namespace corvia
