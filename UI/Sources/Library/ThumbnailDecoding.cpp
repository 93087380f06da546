#include "ThumbnailDecoding.h"

#include "RasterImage.h"

namespace corvia {

std::optional<QImage> thumbnail(const QByteArray& data, int maximumPixelSize)
{
    if (maximumPixelSize <= 0)
        return std::nullopt;
    try {
        QImage image = RasterImage::decode(data, maximumPixelSize);
        if (image.isNull())
            return std::nullopt;
        return image;
    } catch (...) {
        // Any failure to decode means there is nothing to show; the caller shows a warning.
        return std::nullopt;
    }
}

} // namespace corvia
