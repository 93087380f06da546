/*
 * Converts any QImage into the module's one layout (premultiplied RGBA8888 in sRGB, rows packed at
 * 4 × width bytes) and answers questions about its pixels. Construction goes through converted().
 * The scans read each pixel as one 32-bit word through words() and alphaOf(). contentBounds and
 * hasAlphaBelow split the rows into bands with forEachRowBand, where each band writes only its own
 * rows' entries, then combine those entries serially.
 */
#include "RasterImage.h"

#include "PhotoError.h"
#include "PixelLoops.h"

#include <QColorSpace>

#include <algorithm>
#include <climits>
#include <cstring>
#include <utility>
#include <vector>

namespace corvia {

namespace {

// The alpha of a pixel read as one 32-bit word: the bytes are R, G, B, A in memory, so on
// this little-endian machine alpha is the top byte. Reading whole words lets the compiler
// vectorise the alpha scans.
static_assert(Q_BYTE_ORDER == Q_LITTLE_ENDIAN, "alpha scans read pixels as little-endian words");

inline std::uint32_t alphaOf(std::uint32_t pixel)
{
    return pixel >> 24;
}

const std::uint32_t* words(std::span<const std::uint8_t> pixels)
{
    return reinterpret_cast<const std::uint32_t*>(pixels.data());
}

} // namespace

RasterImage::RasterImage(const QImage& image)
    : m_image(converted(image))
{
}

QImage RasterImage::converted(QImage image)
{
    if (image.isNull())
        throw PhotoError::unreadableImage();

    const QColorSpace colorSpace = image.colorSpace();
    // An image without a valid colour space skips conversion and is only tagged sRGB below; any
    // other non-sRGB image is first brought to a straight-alpha working format.
    if (colorSpace.isValid() && colorSpace != QColorSpace(QColorSpace::SRgb)) {
        // Colour conversion works on straight (not premultiplied) RGB; deep images keep their
        // precision until the conversion is done.
        const bool deep = image.depth() > 32;
        const QImage::Format working
            = deep ? QImage::Format_RGBA64 : (image.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32);
        image.convertTo(working);
        image.convertToColorSpace(QColorSpace::SRgb);
    }
    image.convertTo(pixelFormat);
    // A null result means conversion failed; padded rows are refused because the word scans and
    // the index y × width + x assume rows of exactly 4 × width bytes.
    if (image.isNull() || image.bytesPerLine() != qsizetype(image.width()) * 4)
        throw PhotoError::unreadableImage();
    image.setColorSpace(QColorSpace::SRgb);
    return image;
}

std::span<const std::uint8_t> RasterImage::pixels() const
{
    return { m_image.constBits(), std::size_t(m_image.sizeInBytes()) };
}

std::span<std::uint8_t> RasterImage::pixels()
{
    // A null pointer becomes unreadableImage instead of an empty span that callers would index
    // into.
    std::uint8_t* bits = m_image.bits();
    if (!bits)
        throw PhotoError::unreadableImage();
    return { bits, std::size_t(m_image.sizeInBytes()) };
}

QImage RasterImage::image() const
{
    QImage copy = m_image.copy();
    if (copy.isNull())
        throw PhotoError::unreadableImage();
    return copy;
}

QRect RasterImage::contentBounds() const
{
    const int w = width();
    const int h = height();
    const std::uint32_t* pixel = words(pixels());

    // Each row's leftmost and rightmost visible column, found in parallel and combined after.
    std::vector<std::pair<int, int>> rowSpans(std::size_t(h), { INT_MAX, -1 });
    forEachRowBand(h, std::size_t(w) * 4, [&](int begin, int end) {
        for (int y = begin; y < end; ++y) {
            const std::uint32_t* row = pixel + qsizetype(y) * w;
            int left = 0;
            while (left < w && alphaOf(row[left]) <= 8)
                ++left;
            if (left == w)
                continue;
            int right = w - 1;
            // No bound check is needed: the left scan stopped at a pixel with alpha above 8, so
            // this scan stops there at the latest. For a row with alphas 0, 0, 200, 5, left and
            // right are both 2.
            while (alphaOf(row[right]) <= 8)
                --right;
            rowSpans[std::size_t(y)] = { left, right };
        }
    });

    int minX = INT_MAX, maxX = -1, minY = -1, maxY = -1;
    for (int y = 0; y < h; ++y) {
        const auto [left, right] = rowSpans[std::size_t(y)];
        // Rows with no visible pixel keep their initial right of -1.
        if (right < 0)
            continue;
        if (minY < 0)
            minY = y;
        maxY = y;
        minX = std::min(minX, left);
        maxX = std::max(maxX, right);
    }
    // Every pixel has alpha 8 or less, so the whole image is returned.
    if (maxX < 0)
        return { 0, 0, w, h };
    // For example, if rows 3 to 5 are visible with columns 2 to 7, the result is x 2, y 3, width
    // 6, height 3.
    return { minX, minY, maxX - minX + 1, maxY - minY + 1 };
}

bool RasterImage::hasAlphaBelow(std::uint8_t threshold) const
{
    const int w = width();
    const std::uint32_t* pixel = words(pixels());
    std::vector<std::uint8_t> rowHasLow(std::size_t(height()), 0);
    forEachRowBand(height(), std::size_t(w) * 4, [&](int begin, int end) {
        for (int y = begin; y < end; ++y) {
            const std::uint32_t* row = pixel + qsizetype(y) * w;
            std::uint32_t minimum = 255;
            for (int x = 0; x < w; ++x)
                minimum = std::min(minimum, alphaOf(row[x]));
            // With threshold 250, a row whose lowest alpha is 249 counts; with threshold 0, no row
            // can.
            rowHasLow[std::size_t(y)] = minimum < threshold;
        }
    });
    return std::any_of(rowHasLow.begin(), rowHasLow.end(), [](std::uint8_t low) { return low != 0; });
}

bool RasterImage::operator==(const RasterImage& other) const
{
    if (width() != other.width() || height() != other.height())
        return false;
    const auto mine = pixels();
    const auto theirs = other.pixels();
    // Equal dimensions imply equal byte counts because both bitmaps use the packed layout, so one
    // memcmp over the whole buffer decides.
    return std::memcmp(mine.data(), theirs.data(), mine.size()) == 0;
}

} // namespace corvia
