#pragma once

#include <QByteArray>
#include <QImage>

#include <optional>

namespace corvia {

// The thumbnail of encoded image data: its first image, upright, decoded from the full image
// (never from a preview embedded in the file, which may be stale or of another crop) with its
// longer side at most `maximumPixelSize`. None when the data yields no image or the size is
// not positive. Decodes on the calling thread; the safeguards against oversized and hostile
// files are those of the raster image decoder.
std::optional<QImage> thumbnail(const QByteArray& data, int maximumPixelSize);

} // namespace corvia
