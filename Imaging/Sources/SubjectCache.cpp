#include "SubjectCache.h"

#include "RasterImage.h"
#include "WorkingSize.h"

#include <algorithm>

namespace corvia {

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
        const QImage cropped = image.copy(RasterImage(image).contentBounds());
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
