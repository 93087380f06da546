#include "PngEncoder.h"

#include "PhotoError.h"
#include "RasterImage.h"

#include <opencv2/core/utility.hpp>

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <span>
#include <vector>

namespace corvia {

namespace {

// zlib level 6 takes two to three times as long as level 3 for files some 15% smaller.
constexpr int compressionLevel = 3;

void appendBigEndian32(QByteArray& out, std::uint32_t value)
{
    const char bytes[4] = { char(value >> 24), char(value >> 16), char(value >> 8), char(value) };
    out.append(bytes, 4);
}

// Appends one chunk of `type` with `data`; the checksum covers the type and the data.
void appendChunk(QByteArray& out, const char* type, const QByteArray& data)
{
    appendBigEndian32(out, std::uint32_t(data.size()));
    out.append(type, 4);
    out.append(data);
    uLong crc = crc32(0, reinterpret_cast<const Bytef*>(type), 4);
    crc = crc32(crc, reinterpret_cast<const Bytef*>(data.constData()), uInt(data.size()));
    appendBigEndian32(out, std::uint32_t(crc));
}

// One row of straight-alpha pixels (RGBA, or RGB without alpha) from premultiplied RGBA.
void unpremultiplyRow(const std::uint8_t* in, std::uint8_t* out, int width, bool withAlpha)
{
    const int channels = withAlpha ? 4 : 3;
    for (int x = 0; x < width; ++x) {
        const int alpha = in[4 * x + 3];
        std::uint8_t* target = out + x * channels;
        if (alpha == 255) {
            target[0] = in[4 * x];
            target[1] = in[4 * x + 1];
            target[2] = in[4 * x + 2];
        } else if (alpha == 0) {
            target[0] = target[1] = target[2] = 0;
        } else {
            for (int c = 0; c < 3; ++c)
                target[c] = std::uint8_t(std::min(255, (in[4 * x + c] * 255 + alpha / 2) / alpha));
        }
        if (withAlpha)
            target[3] = std::uint8_t(alpha);
    }
}

// Filters one row with each of the five PNG filters and keeps the one whose output, read as
// signed bytes, has the smallest sum of magnitudes (the usual heuristic for photographs).
// A band's first row only chooses between the filters that do not look at the row above
// (none and sub), so that a reader can restore every band on its own. `out` receives the
// filter type byte followed by the filtered row.
void filterRow(const std::uint8_t* row, const std::uint8_t* previous, bool firstOfBand, std::size_t length, int bpp,
    std::vector<std::uint8_t>& scratch, std::uint8_t* out)
{
    scratch.resize(length * 5);
    std::uint8_t* candidates[5];
    for (int f = 0; f < 5; ++f)
        candidates[f] = scratch.data() + length * std::size_t(f);
    for (std::size_t i = 0; i < length; ++i) {
        const int left = i >= std::size_t(bpp) ? row[i - bpp] : 0;
        const int up = previous ? previous[i] : 0;
        const int upLeft = previous && i >= std::size_t(bpp) ? previous[i - bpp] : 0;
        const int value = row[i];
        candidates[0][i] = std::uint8_t(value);
        candidates[1][i] = std::uint8_t(value - left);
        candidates[2][i] = std::uint8_t(value - up);
        candidates[3][i] = std::uint8_t(value - ((left + up) >> 1));
        candidates[4][i] = std::uint8_t(value - PngEncoder::paeth(left, up, upLeft));
    }
    int best = 0;
    std::uint64_t bestCost = UINT64_MAX;
    for (int f = 0; f < (firstOfBand ? 2 : 5); ++f) {
        std::uint64_t cost = 0;
        for (std::size_t i = 0; i < length; ++i)
            cost += std::uint64_t(std::abs(int(std::int8_t(candidates[f][i]))));
        if (cost < bestCost) {
            bestCost = cost;
            best = f;
        }
    }
    out[0] = std::uint8_t(best);
    std::copy_n(candidates[best], length, out + 1);
}

struct Band {
    QByteArray compressed;
    uLong adler = 1;
    uLong rawSize = 0;
    bool failed = false;
};

void compressBand(std::span<const std::uint8_t> pixels, int width, int height, bool withAlpha, int firstRow, int endRow,
    bool last, Band& band)
{
    const int bpp = withAlpha ? 4 : 3;
    const std::size_t length = std::size_t(width) * std::size_t(bpp);
    std::vector<std::uint8_t> current(length), previous(length), scratch;
    std::vector<std::uint8_t> filtered(std::size_t(endRow - firstRow) * (length + 1));
    const std::size_t stride = std::size_t(width) * 4;
    // Filters look one row up, also across the band's upper edge.
    if (firstRow > 0)
        unpremultiplyRow(pixels.data() + std::size_t(firstRow - 1) * stride, previous.data(), width, withAlpha);
    for (int y = firstRow; y < endRow; ++y) {
        unpremultiplyRow(pixels.data() + std::size_t(y) * stride, current.data(), width, withAlpha);
        filterRow(current.data(), y > 0 ? previous.data() : nullptr, y == firstRow, length, bpp, scratch,
            filtered.data() + std::size_t(y - firstRow) * (length + 1));
        current.swap(previous);
    }
    band.rawSize = uLong(filtered.size());
    band.adler = adler32(1, filtered.data(), uInt(filtered.size()));

    z_stream stream {};
    if (deflateInit2(&stream, compressionLevel, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
        band.failed = true;
        return;
    }
    band.compressed.resize(qsizetype(deflateBound(&stream, uLong(filtered.size())) + 16));
    stream.next_in = filtered.data();
    stream.avail_in = uInt(filtered.size());
    stream.next_out = reinterpret_cast<Bytef*>(band.compressed.data());
    stream.avail_out = uInt(band.compressed.size());
    const int result = deflate(&stream, last ? Z_FINISH : Z_SYNC_FLUSH);
    band.failed = last ? result != Z_STREAM_END : (result != Z_OK || stream.avail_in != 0);
    band.compressed.resize(qsizetype(stream.total_out));
    deflateEnd(&stream);
}

} // namespace

QByteArray PngEncoder::encode(const RasterImage& image)
{
    const std::span<const std::uint8_t> pixels = image.pixels();
    const int width = image.width();
    const int height = image.height();
    const bool withAlpha = image.hasAlphaBelow(255);

    constexpr int rowsPerBand = PngEncoder::rowsPerBand;
    const int bandCount = (height + rowsPerBand - 1) / rowsPerBand;
    std::vector<Band> bands(static_cast<std::size_t>(bandCount));
    cv::parallel_for_(cv::Range(0, bandCount), [&](const cv::Range& range) {
        for (int b = range.start; b < range.end; ++b) {
            const int first = b * rowsPerBand;
            compressBand(pixels, width, height, withAlpha, first, std::min(height, first + rowsPerBand),
                b == bandCount - 1, bands[std::size_t(b)]);
        }
    });

    QByteArray header;
    appendBigEndian32(header, std::uint32_t(width));
    appendBigEndian32(header, std::uint32_t(height));
    const char format[5] = { 8, char(withAlpha ? 6 : 2), 0, 0, 0 }; // depth, colour type, methods
    header.append(format, 5);

    QByteArray file("\x89PNG\r\n\x1a\n", 8);
    appendChunk(file, "IHDR", header);
    uLong adler = 1;
    for (std::size_t b = 0; b < bands.size(); ++b) {
        const Band& band = bands[b];
        if (band.failed)
            throw PhotoError::unreadableImage();
        adler = adler32_combine(adler, band.adler, z_off_t(band.rawSize));
        QByteArray data;
        if (b == 0)
            data.append("\x78\x5E", 2); // zlib header: deflate, 32 KiB window
        data.append(band.compressed);
        if (b + 1 == bands.size())
            appendBigEndian32(data, std::uint32_t(adler));
        appendChunk(file, "IDAT", data);
    }
    appendChunk(file, "IEND", {});
    return file;
}

} // namespace corvia
