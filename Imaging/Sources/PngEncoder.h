#pragma once

#include <QByteArray>

#include <cstdlib>
#include <stop_token>

namespace corvia {

class RasterImage;

// Writes PNG files of the module's bitmaps: 8 bits per channel, RGBA (or RGB when every pixel
// is opaque), with exactly the chunks IHDR, IDAT and IEND, so no metadata can leave with them.
//
// Row bands are filtered and compressed on all cores at once: each band is its own deflate
// block sequence ending on a byte boundary (a sync flush), the bands are joined into one zlib
// stream and their checksums combined, which is a valid single stream for any PNG reader. A
// normalised photo is stored as PNG on every import, so this is on the import's hot path.
//
// The layout lets our own files be read band by band on all cores too (PngDecoder::
// decodeBands): every band of `rowsPerBand` rows is one IDAT chunk whose deflate data refers to
// nothing before it, and its first row is filtered without looking at the row above.
class PngEncoder {
public:
    // Rows per band: large enough that restarting the compressor's history costs nothing
    // measurable, small enough to keep every core busy.
    static constexpr int rowsPerBand = 64;

    // The prediction of PNG's Paeth filter from the left, upper and upper-left neighbours,
    // which writing and reading must make alike.
    static int paeth(int left, int up, int upLeft)
    {
        const int estimate = left + up - upLeft;
        const int toLeft = std::abs(estimate - left);
        const int toUp = std::abs(estimate - up);
        const int toUpLeft = std::abs(estimate - upLeft);
        if (toLeft <= toUp && toLeft <= toUpLeft)
            return left;
        return toUp <= toUpLeft ? up : upLeft;
    }

    // The file holds the bitmap's pixels with straight alpha, as PNG requires. Throws
    // PhotoError::unreadableImage when compression fails, and Platform::CancellationError once
    // `stop` asks to: bands not yet begun are then skipped.
    static QByteArray encode(const RasterImage& image, const std::stop_token& stop = {});
};

} // namespace corvia
