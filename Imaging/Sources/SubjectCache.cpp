#include "SubjectCache.h"

#include "PixelLoops.h"
#include "RasterImage.h"
#include "WorkingSize.h"

#include <QColorSpace>

#include <algorithm>
#include <cstring>

namespace corvia {

namespace {

// `image` cut to `bounds`, the same image QImage::copy gives, with the rows of a 32-bit image
// copied on all cores: a cut-out fresh from decoding is large, and copying it on one core was a
// serial pass of page faults and copying on the way to every first preview.
QImage croppedTo(const QImage& image, const QRect& bounds)
{
    if (bounds.isEmpty() || !image.rect().contains(bounds) || image.depth() != 32)
        return image.copy(bounds);
    QImage cropped(bounds.size(), image.format());
    if (cropped.isNull())
        return cropped;
    const std::size_t rowBytes = std::size_t(bounds.width()) * 4;
    const qsizetype fromStride = image.bytesPerLine();
    const qsizetype toStride = cropped.bytesPerLine();
    const uchar* from = image.constBits() + bounds.y() * fromStride + bounds.x() * 4;
    uchar* to = cropped.bits();
    forEachRowBand(bounds.height(), rowBytes, [&](int begin, int end) {
        for (int y = begin; y < end; ++y)
            std::memcpy(to + y * toStride, from + y * fromStride, rowBytes);
    });
    cropped.setColorSpace(image.colorSpace());
    cropped.setDotsPerMeterX(image.dotsPerMeterX());
    cropped.setDotsPerMeterY(image.dotsPerMeterY());
    cropped.setOffset(image.offset());
    for (const QString& key : image.textKeys())
        cropped.setText(key, image.text(key));
    return cropped;
}

} // namespace

int SubjectCache::decodeLimit(int maximumDimension)
{
    // Twice the preview size while that stays below the working size, written so that it cannot
    // overflow.
    return maximumDimension < maximumWorkingDimension / 2 ? 2 * maximumDimension : maximumWorkingDimension;
}

QImage SubjectCache::decoded(const QByteArray& data, SubjectFraming framing, int limit)
{
    QImage image = RasterImage::decode(data, limit);
    if (framing == SubjectFraming::cropped) {
        const QImage cropped = croppedTo(image, RasterImage(image).contentBounds());
        if (!cropped.isNull())
            image = cropped;
    }
    return image;
}

QImage SubjectCache::prepared(const QByteArray& data, SubjectFraming framing, std::optional<int> maximumDimension)
{
    if (!maximumDimension)
        return decoded(data, framing, maximumWorkingDimension);

    Key key { framing, decodeLimit(*maximumDimension), data };
    const auto hit
        = std::find_if(m_entries.begin(), m_entries.end(), [&](const auto& entry) { return entry.first == key; });
    if (hit != m_entries.end()) {
        std::rotate(hit, hit + 1, m_entries.end());
        return m_entries.back().second;
    }

    QImage image = decoded(data, framing, key.limit);
    m_entries.emplace_back(std::move(key), image);
    if (int(m_entries.size()) > capacity)
        m_entries.erase(m_entries.begin());
    return image;
}

} // namespace corvia
