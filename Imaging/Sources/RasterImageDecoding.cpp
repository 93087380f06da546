#include "RasterImage.h"

#include "HeifDecoder.h"
#include "PhotoError.h"

#include <QBuffer>
#include <QImageReader>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <utility>

namespace corvia {

namespace {

// The formats read through Qt's image plugins. Other plugins (SVG, icons, TGA, ...) are not
// photo formats and are refused rather than accepted by accident.
bool isAcceptedFormat(const QByteArray& format)
{
    static const QByteArray accepted[] = { "png", "jpeg", "jpg", "webp", "tiff", "tif", "gif" };
    return std::find(std::begin(accepted), std::end(accepted), format) != std::end(accepted);
}

// Qt refuses to allocate decoded images above a limit in megabytes, by default well below a
// large camera photo. Raise it to what the pixel limit allows at 4 bytes per pixel, so every
// picture that passes the header check can be decoded, and nothing larger.
void raiseAllocationLimit()
{
    static std::once_flag once;
    std::call_once(once, [] {
        const qint64 megabytes = RasterImage::maximumDecodedPixels * 4 / (1024 * 1024);
        QImageReader::setAllocationLimit(int(megabytes));
    });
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

// The size at most `maximumDimension` on its longer side with the picture's aspect ratio;
// pictures already within it keep their size.
QSize boundedSize(QSize size, int maximumDimension)
{
    const int longer = std::max(size.width(), size.height());
    if (longer <= maximumDimension)
        return size;
    const double scale = double(maximumDimension) / longer;
    const auto scaled = [&](int side) {
        return side == longer ? maximumDimension : std::max(1, int(std::lround(side * scale)));
    };
    return { scaled(size.width()), scaled(size.height()) };
}

QImage decodeWithQt(const QByteArray& data, int maximumDimension)
{
    raiseAllocationLimit();
    QBuffer buffer;
    buffer.setData(data);
    if (!buffer.open(QIODevice::ReadOnly))
        throw PhotoError::unreadableImage();

    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    const QByteArray format = reader.format();
    if (!isAcceptedFormat(format))
        throw PhotoError::unreadableImage();
    if ((format == "jpeg" || format == "jpg") && !isCompleteJpeg(data))
        throw PhotoError::unreadableImage();

    // The size in the header, before any orientation is applied; the longer side is the same
    // either way, so the bound holds for the upright result too.
    const QSize size = reader.size();
    if (!size.isValid() || size.isEmpty()
        || qint64(size.width()) * size.height() > RasterImage::maximumDecodedPixels)
        throw PhotoError::unreadableImage();
    // The JPEG library can decode at a half, a quarter or an eighth of the size, which saves
    // time and memory once the picture is at least twice too large; for smaller reductions
    // Qt's scaled JPEG path is slower than a full decode followed by a smooth scale.
    const bool isJpeg = format == "jpeg" || format == "jpg";
    if (isJpeg && std::max(size.width(), size.height()) >= 2 * qint64(maximumDimension))
        reader.setScaledSize(boundedSize(size, maximumDimension));

    QImage image = reader.read();
    if (image.isNull())
        throw PhotoError::unreadableImage();
    return image;
}

// `image` scaled down smoothly so its longer side is at most `maximumDimension`.
QImage bounded(QImage image, int maximumDimension)
{
    const QSize target = boundedSize(image.size(), maximumDimension);
    if (target == image.size())
        return image;
    QImage scaled = image.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    if (scaled.isNull())
        throw PhotoError::unreadableImage();
    return scaled;
}

} // namespace

QImage RasterImage::decode(const QByteArray& data, int maximumDimension)
{
    if (data.size() > maximumDataSize)
        throw PhotoError::unreadableImage();
    if (data.isEmpty() || maximumDimension < 1)
        throw PhotoError::unreadableImage();

    QImage image = HeifDecoder::recognizes(data) ? HeifDecoder::decode(data, maximumDecodedPixels)
                                                 : decodeWithQt(data, maximumDimension);
    return converted(bounded(std::move(image), maximumDimension));
}

} // namespace corvia
