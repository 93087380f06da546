#include "PngEncoder.h"

#include "Cancellation.h"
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

// Filtered photographs hold few repeated strings but many runs of one byte (flat light,
// transparent surrounds). Looking only for runs (zlib's run-length strategy) makes photos some
// 12% smaller than level 3's string matching in about 60% of the time; drawn pictures such as
// screenshots come out a few percent larger. (Level 6 with string matching is 10% smaller still
// and takes five times as long.)
constexpr int compressionLevel = 3;
constexpr int compressionStrategy = Z_RLE;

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

// A filtered byte's weight in the choice of filter: its magnitude read as a signed byte.
// min(r, -r) in unsigned bytes is that magnitude, and keeps the loops below free of branches.
inline unsigned magnitude(std::uint8_t residual)
{
    return std::min<std::uint8_t>(residual, std::uint8_t(-residual));
}

inline std::uint8_t paethPrediction(std::uint8_t left, std::uint8_t up, std::uint8_t upLeft)
{
    // PngEncoder::paeth without branches: the distances of the estimate left + up - upLeft
    // to each neighbour, chosen by selects the vectoriser can turn into masks.
    const int toLeft = std::abs(int(up) - int(upLeft));
    const int toUp = std::abs(int(left) - int(upLeft));
    const int toUpLeft = std::abs(int(left) + int(up) - 2 * int(upLeft));
    const std::uint8_t upOrUpLeft = toUp <= toUpLeft ? up : upLeft;
    return toLeft <= toUp && toLeft <= toUpLeft ? left : upOrUpLeft;
}

// Writes the row filtered with `filter` to `out`. `previous` may be null only for none and sub.
void applyFilter(
    int filter, const std::uint8_t* row, const std::uint8_t* previous, std::size_t length, int bpp, std::uint8_t* out)
{
    const std::size_t step = std::size_t(bpp);
    const std::size_t head = std::min(step, length);
    switch (filter) {
    case 0:
        std::copy_n(row, length, out);
        break;
    case 1:
        std::copy_n(row, head, out);
        for (std::size_t i = step; i < length; ++i)
            out[i] = std::uint8_t(row[i] - row[i - step]);
        break;
    case 2:
        for (std::size_t i = 0; i < length; ++i)
            out[i] = std::uint8_t(row[i] - previous[i]);
        break;
    case 3:
        for (std::size_t i = 0; i < head; ++i)
            out[i] = std::uint8_t(row[i] - (previous[i] >> 1));
        for (std::size_t i = step; i < length; ++i)
            out[i] = std::uint8_t(row[i] - ((row[i - step] + previous[i]) >> 1));
        break;
    default:
        // With no left neighbours the Paeth prediction is the byte above.
        for (std::size_t i = 0; i < head; ++i)
            out[i] = std::uint8_t(row[i] - previous[i]);
        for (std::size_t i = step; i < length; ++i)
            out[i] = std::uint8_t(row[i] - paethPrediction(row[i - step], previous[i], previous[i - step]));
        break;
    }
}

// Chooses the filter whose output, read as signed bytes, has the smallest sum of magnitudes
// (the usual heuristic for photographs), the first of equals winning, and writes the filter
// type byte followed by the filtered row to `out`. The five sums are taken in one pass over
// the row without keeping any filtered bytes, and only the winner is written out; this runs
// for every row of every imported photo.
//
// A band's first row only chooses between the filters that do not look at the row above
// (none and sub), so that a reader can restore every band on its own.
void filterRow(const std::uint8_t* row, const std::uint8_t* previous, bool firstOfBand, std::size_t length, int bpp,
    std::uint8_t* out)
{
    const std::size_t step = std::size_t(bpp);
    const std::size_t head = std::min(step, length);
    std::uint64_t costs[5] = {};
    // The first pixel has no left neighbour: sub keeps it, average halves the byte above and
    // Paeth predicts the byte above.
    for (std::size_t i = 0; i < head; ++i) {
        costs[0] += magnitude(row[i]);
        costs[1] += magnitude(row[i]);
        if (!firstOfBand) {
            costs[2] += magnitude(std::uint8_t(row[i] - previous[i]));
            costs[3] += magnitude(std::uint8_t(row[i] - (previous[i] >> 1)));
            costs[4] += magnitude(std::uint8_t(row[i] - previous[i]));
        }
    }
    // 32-bit sums of at most 128 a byte hold 2^25 bytes; longer rows are summed in pieces.
    constexpr std::size_t piece = std::size_t(1) << 24;
    for (std::size_t begin = step; begin < length; begin += piece) {
        const std::size_t end = std::min(length, begin + piece);
        std::uint32_t none = 0, sub = 0, up = 0, average = 0, paeth = 0;
        if (firstOfBand) {
            for (std::size_t i = begin; i < end; ++i) {
                none += magnitude(row[i]);
                sub += magnitude(std::uint8_t(row[i] - row[i - step]));
            }
        } else {
            for (std::size_t i = begin; i < end; ++i) {
                const std::uint8_t value = row[i];
                const std::uint8_t left = row[i - step];
                const std::uint8_t above = previous[i];
                const std::uint8_t aboveLeft = previous[i - step];
                none += magnitude(value);
                sub += magnitude(std::uint8_t(value - left));
                up += magnitude(std::uint8_t(value - above));
                average += magnitude(std::uint8_t(value - std::uint8_t((unsigned(left) + unsigned(above)) >> 1)));
                paeth += magnitude(std::uint8_t(value - paethPrediction(left, above, aboveLeft)));
            }
        }
        costs[0] += none;
        costs[1] += sub;
        costs[2] += up;
        costs[3] += average;
        costs[4] += paeth;
    }
    int best = 0;
    for (int f = 1; f < (firstOfBand ? 2 : 5); ++f)
        if (costs[f] < costs[best])
            best = f;
    out[0] = std::uint8_t(best);
    applyFilter(best, row, previous, length, bpp, out + 1);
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
    std::vector<std::uint8_t> current(length), previous(length);
    std::vector<std::uint8_t> filtered(std::size_t(endRow - firstRow) * (length + 1));
    const std::size_t stride = std::size_t(width) * 4;
    // Filters look one row up, also across the band's upper edge.
    if (firstRow > 0)
        unpremultiplyRow(pixels.data() + std::size_t(firstRow - 1) * stride, previous.data(), width, withAlpha);
    for (int y = firstRow; y < endRow; ++y) {
        unpremultiplyRow(pixels.data() + std::size_t(y) * stride, current.data(), width, withAlpha);
        filterRow(current.data(), y > 0 ? previous.data() : nullptr, y == firstRow, length, bpp,
            filtered.data() + std::size_t(y - firstRow) * (length + 1));
        current.swap(previous);
    }
    band.rawSize = uLong(filtered.size());
    band.adler = adler32(1, filtered.data(), uInt(filtered.size()));

    z_stream stream {};
    if (deflateInit2(&stream, compressionLevel, Z_DEFLATED, -15, 8, compressionStrategy) != Z_OK) {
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

QByteArray PngEncoder::encode(const RasterImage& image, const std::stop_token& stop)
{
    const std::span<const std::uint8_t> pixels = image.pixels();
    const int width = image.width();
    const int height = image.height();
    const bool withAlpha = image.hasAlphaBelow(255);

    constexpr int rowsPerBand = PngEncoder::rowsPerBand;
    const int bandCount = (height + rowsPerBand - 1) / rowsPerBand;
    std::vector<Band> bands(static_cast<std::size_t>(bandCount));
    cv::parallel_for_(cv::Range(0, bandCount), [&](const cv::Range& range) {
        for (int b = range.start; b < range.end && !stop.stop_requested(); ++b) {
            const int first = b * rowsPerBand;
            compressBand(pixels, width, height, withAlpha, first, std::min(height, first + rowsPerBand),
                b == bandCount - 1, bands[std::size_t(b)]);
        }
    });
    Platform::checkCancellation(stop);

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
