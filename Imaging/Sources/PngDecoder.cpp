#include "PngDecoder.h"

#include "PhotoError.h"
#include "PngDecoderChecksum.h"
#include "PngEncoder.h"
#include "RowDownscaler.h"

#include <QColorSpace>
#include <QPointF>

#include <opencv2/core/utility.hpp>

#include <png.h>
#include <zlib.h>

#include <atomic>
#include <csetjmp>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <new>
#include <optional>
#include <span>
#include <vector>

namespace corvia {

namespace {

// libpng reports errors by jumping back to the last setjmp. The functions that call into it
// therefore hold no C++ objects with destructors and only report whether libpng failed;
// everything else happens around them.

struct Source {
    const char* bytes;
    std::size_t size;
    std::size_t position;
};

void readSource(png_structp png, png_bytep out, png_size_t length)
{
    auto* source = static_cast<Source*>(png_get_io_ptr(png));
    if (length > source->size - source->position)
        png_error(png, "truncated");
    std::memcpy(out, source->bytes + source->position, length);
    source->position += length;
}

[[noreturn]] void fail(png_structp png, png_const_charp)
{
    png_longjmp(png, 1);
}

void ignoreWarning(png_structp, png_const_charp)
{
}

// Reads the chunks up to the image data and asks libpng for rows of 8 or 16-bit RGBA with
// straight alpha, whatever the file stores: palettes and grey expanded, transparency made
// alpha, opaque files given full alpha. 16-bit samples come in this machine's byte order.
bool readHeader(png_structp png, png_infop info)
{
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_read_info(png, info);
    if (png_get_interlace_type(png, info) != PNG_INTERLACE_NONE)
        return false;
    png_set_expand(png);
    png_set_gray_to_rgb(png);
    png_set_add_alpha(png, 0xFFFF, PNG_FILLER_AFTER);
    if (png_get_bit_depth(png, info) == 16)
        png_set_swap(png);
    png_read_update_info(png, info);
    return true;
}

bool readRow(png_structp png, png_bytep row)
{
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_read_row(png, row, nullptr);
    return true;
}

// The chunks after the image data up to the end chunk, their checksums checked.
bool readEnd(png_structp png)
{
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_read_end(png, nullptr);
    return true;
}

struct Reading {
    png_structp png = nullptr;
    png_infop info = nullptr;

    Reading()
    {
        png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, fail, ignoreWarning);
        if (png)
            info = png_create_info_struct(png);
    }
    ~Reading() { png_destroy_read_struct(&png, &info, nullptr); }
    Reading(const Reading&) = delete;
    Reading& operator=(const Reading&) = delete;
};

// The colour space the file declares, read the way Qt's own PNG reader reads it so that both
// paths tag a file alike: an embedded ICC profile first, then the sRGB chunk, then a gamma
// with the primaries of a cHRM chunk (sRGB's when there is none). No declaration means sRGB.
QColorSpace colorSpaceOf(png_structp png, png_infop info)
{
    if (png_get_valid(png, info, PNG_INFO_iCCP)) {
        png_charp name = nullptr;
        int compression = 0;
        png_bytep profile = nullptr;
        png_uint_32 length = 0;
        if (png_get_iCCP(png, info, &name, &compression, &profile, &length) && profile && length > 0) {
            const QColorSpace space
                = QColorSpace::fromIccProfile(QByteArray(reinterpret_cast<const char*>(profile), qsizetype(length)));
            if (space.isValid())
                return space;
        }
    }
    if (png_get_valid(png, info, PNG_INFO_sRGB))
        return QColorSpace(QColorSpace::SRgb);
    double fileGamma = 0;
    if (png_get_valid(png, info, PNG_INFO_gAMA) && png_get_gAMA(png, info, &fileGamma) && fileGamma > 0) {
        const float gamma = float(1.0 / fileGamma);
        double wx, wy, rx, ry, gx, gy, bx, by;
        if (png_get_valid(png, info, PNG_INFO_cHRM)
            && png_get_cHRM(png, info, &wx, &wy, &rx, &ry, &gx, &gy, &bx, &by)) {
            const QColorSpace space(QPointF(wx, wy), QPointF(rx, ry), QPointF(gx, gy), QPointF(bx, by),
                QColorSpace::TransferFunction::Gamma, gamma);
            if (space.isValid())
                return space;
        }
        return QColorSpace(QColorSpace::Primaries::SRgb, gamma);
    }
    return {};
}

// Our own files (PngEncoder): the layout is checked, never assumed. Anything else, or anything
// that does not check out, is left to the ordinary readers, which also judge damage.
struct OwnLayout {
    int width = 0;
    int height = 0;
    // 4 for RGBA, 3 for RGB.
    int channels = 0;
    // Each band's deflate data: from its IDAT chunk, without the stream header before the first
    // and the checksum after the last.
    std::vector<std::span<const unsigned char>> bands;
    std::uint32_t adler = 0;

    std::size_t rowLength() const { return std::size_t(width) * std::size_t(channels) + 1; }
    int rowsOf(std::size_t band) const
    {
        return std::min(PngEncoder::rowsPerBand, height - int(band) * PngEncoder::rowsPerBand);
    }
};

std::uint32_t bigEndian32(const unsigned char* bytes)
{
    return std::uint32_t(bytes[0]) << 24 | std::uint32_t(bytes[1]) << 16 | std::uint32_t(bytes[2]) << 8 | bytes[3];
}

bool crcMatches(const unsigned char* typeAndData, std::uint32_t length)
{
    const uLong crc = crc32(0, typeAndData, uInt(length) + 4);
    return crc == bigEndian32(typeAndData + 4 + length);
}

// The header of `data` when it is a PNG of 8-bit RGBA or RGB pixels, not interlaced, whose
// first chunk is an intact IHDR: width, height and channels in a layout with no bands yet.
std::optional<OwnLayout> ownHeader(const QByteArray& data)
{
    const auto* bytes = reinterpret_cast<const unsigned char*>(data.constData());
    static const char signature[] = "\x89PNG\r\n\x1a\n";
    if (data.size() < 8 + 25 || std::memcmp(bytes, signature, 8) != 0)
        return std::nullopt;
    const unsigned char* type = bytes + 12;
    const unsigned char* body = type + 4;
    // Width, height, depth 8, colour type 6 (RGBA) or 2 (RGB), standard methods.
    if (bigEndian32(bytes + 8) != 13 || std::memcmp(type, "IHDR", 4) != 0 || !crcMatches(type, 13) || body[8] != 8
        || (body[9] != 6 && body[9] != 2) || body[10] != 0 || body[11] != 0 || body[12] != 0)
        return std::nullopt;
    const std::uint32_t width = bigEndian32(body);
    const std::uint32_t height = bigEndian32(body + 4);
    if (width == 0 || height == 0 || width > 0x7FFFFFFF / 8 || height > 0x7FFFFFFF)
        return std::nullopt;
    OwnLayout layout;
    layout.width = int(width);
    layout.height = int(height);
    layout.channels = body[9] == 6 ? 4 : 3;
    return layout;
}

// The layout of `data` when it is a PNG of 8-bit RGBA or RGB pixels, not interlaced, made of an
// IHDR chunk, one IDAT chunk per band of rows and IEND, with nothing else and nothing after.
// Only the header's checksum is checked; `idatChunks` gets each IDAT chunk's type field, where
// the part its checksum covers begins.
std::optional<OwnLayout> ownStructure(const QByteArray& data, std::vector<const unsigned char*>& idatChunks)
{
    std::optional<OwnLayout> header = ownHeader(data);
    if (!header)
        return std::nullopt;
    OwnLayout layout = *std::move(header);
    const auto* bytes = reinterpret_cast<const unsigned char*>(data.constData());
    const std::size_t size = std::size_t(data.size());
    std::size_t position = 8 + 25;
    std::vector<std::span<const unsigned char>> idats;
    bool ended = false;
    while (!ended) {
        if (size - position < 12)
            return std::nullopt;
        const std::uint32_t length = bigEndian32(bytes + position);
        if (length > size - position - 12)
            return std::nullopt;
        const unsigned char* type = bytes + position + 4;
        const unsigned char* body = type + 4;
        if (std::memcmp(type, "IDAT", 4) == 0) {
            idats.emplace_back(body, length);
            idatChunks.push_back(type);
        } else if (std::memcmp(type, "IEND", 4) == 0 && length == 0 && crcMatches(type, 0)) {
            ended = true;
        } else {
            return std::nullopt;
        }
        position += 12 + length;
    }
    const std::size_t bandCount
        = std::size_t((qint64(layout.height) + PngEncoder::rowsPerBand - 1) / PngEncoder::rowsPerBand);
    if (position != size || idats.size() != bandCount)
        return std::nullopt;
    // The stream header: deflate with a window of at most 32 KiB, no preset dictionary.
    const auto& first = idats.front();
    if (first.size() < 2 || (first[0] & 0x0F) != 8 || (first[0] >> 4) > 7 || (first[1] & 0x20) != 0
        || (first[0] * 256 + first[1]) % 31 != 0)
        return std::nullopt;
    idats.front() = first.subspan(2);
    auto& last = idats.back();
    if (last.size() < 4)
        return std::nullopt;
    layout.adler = bigEndian32(last.data() + last.size() - 4);
    last = last.subspan(0, last.size() - 4);
    layout.bands = std::move(idats);
    return layout;
}

// The layout as above with every chunk's checksum checked, the IDAT chunks' on all cores: they
// cover most of the file. The checksum of the inflated data is left for the band readers.
std::optional<OwnLayout> ownLayout(const QByteArray& data)
{
    std::vector<const unsigned char*> idatChunks;
    std::optional<OwnLayout> layout = ownStructure(data, idatChunks);
    if (!layout)
        return std::nullopt;
    std::atomic<bool> intact = true;
    cv::parallel_for_(cv::Range(0, int(idatChunks.size())), [&](const cv::Range& range) {
        for (int i = range.start; i < range.end; ++i)
            if (!crcMatches(idatChunks[std::size_t(i)], bigEndian32(idatChunks[std::size_t(i)] - 4)))
                intact = false;
    });
    if (!intact)
        return std::nullopt;
    return layout;
}

// Inflates one band's deflate data into exactly `out`. A band before the last must end where
// a sync flush leaves the stream, at a block boundary on a byte boundary, and the last must end
// the stream; a band that reached back into an earlier band fails here (a distance too far
// back), so a band that inflates on its own inflates to the same bytes as the whole stream.
bool inflateBand(std::span<const unsigned char> in, std::span<unsigned char> out, bool last)
{
    z_stream stream {};
    if (inflateInit2(&stream, -15) != Z_OK)
        return false;
    stream.next_in = const_cast<unsigned char*>(in.data());
    stream.avail_in = uInt(in.size());
    stream.next_out = out.data();
    stream.avail_out = uInt(out.size());
    int result = inflate(&stream, Z_NO_FLUSH);
    if (result == Z_OK && stream.avail_out == 0 && stream.avail_in != 0) {
        // Only the end of the band's last block may be left: it must add no byte.
        unsigned char extra = 0;
        stream.next_out = &extra;
        stream.avail_out = 1;
        result = inflate(&stream, Z_NO_FLUSH);
        if (stream.avail_out == 0)
            result = Z_DATA_ERROR;
    }
    const bool whole = stream.avail_in == 0 && stream.total_out == out.size();
    const bool ends
        = last ? result == Z_STREAM_END : (result == Z_OK || result == Z_BUF_ERROR) && stream.data_type == 128;
    inflateEnd(&stream);
    return whole && ends;
}

// Undoes the filter of one row in place; `previous` is the row above, already restored, or
// null for the first row of the picture.
bool unfilterRow(unsigned char* row, const unsigned char* previous, std::size_t length, int bpp, int filter)
{
    const std::size_t step = std::size_t(bpp);
    switch (filter) {
    case 0:
        return true;
    case 1:
        for (std::size_t i = step; i < length; ++i)
            row[i] = static_cast<unsigned char>(row[i] + row[i - step]);
        return true;
    case 2:
        if (previous)
            for (std::size_t i = 0; i < length; ++i)
                row[i] = static_cast<unsigned char>(row[i] + previous[i]);
        return true;
    case 3:
        for (std::size_t i = 0; i < length; ++i) {
            const int left = i >= step ? row[i - step] : 0;
            const int up = previous ? previous[i] : 0;
            row[i] = static_cast<unsigned char>(row[i] + ((left + up) >> 1));
        }
        return true;
    case 4:
        for (std::size_t i = 0; i < length; ++i) {
            const int left = i >= step ? row[i - step] : 0;
            const int up = previous ? previous[i] : 0;
            const int upLeft = previous && i >= step ? previous[i - step] : 0;
            row[i] = static_cast<unsigned char>(row[i] + PngEncoder::paeth(left, up, upLeft));
        }
        return true;
    default:
        return false;
    }
}

// Undoes the filters of the first `count` rows of band `band`, inflated at `rows`. False when
// one names no filter, or the band's first row looks at the row above (a file of an older
// layout): every band must restore on its own.
bool unfilteredBand(const OwnLayout& layout, std::size_t band, int count, unsigned char* rows)
{
    const std::size_t rowLength = layout.rowLength();
    if (band > 0 && rows[0] > 1)
        return false;
    for (int r = 0; r < count; ++r) {
        unsigned char* row = rows + std::size_t(r) * rowLength;
        const unsigned char* previous = r == 0 ? nullptr : row - rowLength + 1;
        if (!unfilterRow(row + 1, previous, rowLength - 1, layout.channels, row[0]))
            return false;
    }
    return true;
}

// Inflates band `band` of `layout` into `rows` (its rows, each after its filter byte), checks it
// and undoes its filters. Answers the Adler-32 of the inflated bytes, or none when the band does
// not check out.
std::optional<std::uint32_t> restoredBand(const OwnLayout& layout, std::size_t band, unsigned char* rows)
{
    const std::size_t length = layout.rowLength() * std::size_t(layout.rowsOf(band));
    if (!inflateBand(layout.bands[band], { rows, length }, band + 1 == layout.bands.size()))
        return std::nullopt;
    const std::uint32_t adler = adler32Continued(1, rows, length);
    if (!unfilteredBand(layout, band, layout.rowsOf(band), rows))
        return std::nullopt;
    return adler;
}

// Only the first `count` rows of band `band`, inflated and unfiltered into `rows`: inflating
// stops there. The band is checked where it is read whole.
bool restoredStart(const OwnLayout& layout, std::size_t band, int count, unsigned char* rows)
{
    z_stream stream {};
    if (inflateInit2(&stream, -15) != Z_OK)
        return false;
    const std::span<const unsigned char> in = layout.bands[band];
    stream.next_in = const_cast<unsigned char*>(in.data());
    stream.avail_in = uInt(in.size());
    stream.next_out = rows;
    stream.avail_out = uInt(layout.rowLength() * std::size_t(count));
    const int result = inflate(&stream, Z_NO_FLUSH);
    const bool filled = stream.avail_out == 0 && (result == Z_OK || result == Z_STREAM_END);
    inflateEnd(&stream);
    return filled && unfilteredBand(layout, band, count, rows);
}

// True when the bands' checksums, in order, make the checksum the stream ends with.
bool checksumMatches(const OwnLayout& layout, const std::vector<std::uint32_t>& adlers)
{
    uLong adler = 1;
    for (std::size_t band = 0; band < adlers.size(); ++band)
        adler = adler32_combine(adler, adlers[band], z_off_t(layout.rowLength() * std::size_t(layout.rowsOf(band))));
    return adler == layout.adler;
}

// The rows of our own PNG inflated and unfiltered band by band on all cores: each row its filter
// byte and then `width × channels` bytes of straight colour. Null when a band does not check
// out or the checksum of the whole stream does not match.
std::unique_ptr<unsigned char[]> unfilteredRows(const OwnLayout& layout)
{
    const std::size_t bandLength = layout.rowLength() * std::size_t(PngEncoder::rowsPerBand);
    // Left unset: the bands write every byte, and touching the fresh pages on the cores that
    // fill them, rather than clearing them all first on this one, saves a serial pass of page
    // faults over the whole picture.
    std::unique_ptr<unsigned char[]> rows;
    try {
        rows = std::make_unique_for_overwrite<unsigned char[]>(layout.rowLength() * std::size_t(layout.height));
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    std::vector<std::uint32_t> adlers(layout.bands.size());
    std::atomic<bool> intact = true;
    cv::parallel_for_(cv::Range(0, int(layout.bands.size())), [&](const cv::Range& range) {
        for (int b = range.start; b < range.end && intact; ++b) {
            const std::size_t band = std::size_t(b);
            const std::optional<std::uint32_t> adler = restoredBand(layout, band, rows.get() + band * bandLength);
            if (!adler)
                intact = false;
            else
                adlers[band] = *adler;
        }
    });
    if (!intact || !checksumMatches(layout, adlers))
        return nullptr;
    return rows;
}

// Our own PNG of `layout` shrunk to `target` (no larger than it, and not its size) with no
// full-size copy of its rows: each core's band of result rows inflates the PNG bands it reads
// one at a time into a buffer of its own, which stays in the core's cache, and shrinks their
// rows from there. The result bands begin where PNG bands begin, so a band inflates at most the
// first rows of the next PNG band again. Every PNG band is checked once, where it is read whole.
// The pixels are those of the full-size rows shrunk: the same rows, read in the same order.
std::optional<QImage> shrunkLayout(const OwnLayout& layout, QSize target)
{
    const std::size_t rowLength = layout.rowLength();
    const std::size_t bandCount = layout.bands.size();
    constexpr int bandRows = PngEncoder::rowsPerBand;
    std::vector<std::atomic<std::uint32_t>> adlers(bandCount);
    std::vector<std::atomic<bool>> restored(bandCount);
    std::atomic<bool> intact = true;
    // Handed out in place of the rows of a band that did not check out, so the shrink can run
    // to its end; its result is then thrown away.
    const std::vector<unsigned char> clearRow(rowLength);

    const auto reader = [&](int, int last) -> std::function<const uchar*(int)> {
        auto rows = std::shared_ptr<unsigned char[]>(new (std::nothrow) unsigned char[rowLength * bandRows]);
        if (!rows)
            intact = false;
        return [&, rows, last, held = bandCount](int y) mutable -> const uchar* {
            const std::size_t band = std::size_t(y / bandRows);
            if (band != held && intact) {
                held = band;
                const int needed = std::min(layout.rowsOf(band), last + 1 - int(band) * bandRows);
                if (needed < layout.rowsOf(band)) {
                    if (!restoredStart(layout, band, needed, rows.get()))
                        intact = false;
                } else if (const std::optional<std::uint32_t> adler = restoredBand(layout, band, rows.get())) {
                    adlers[band] = *adler;
                    restored[band] = true;
                } else {
                    intact = false;
                }
            }
            if (!intact)
                return clearRow.data() + 1;
            return rows.get() + std::size_t(y % bandRows) * rowLength + 1;
        };
    };
    QImage image;
    try {
        image = RowDownscaler::shrunk(QSize(layout.width, layout.height), target, layout.channels, bandRows, reader);
    } catch (const PhotoError&) {
        return std::nullopt;
    }
    if (!intact)
        return std::nullopt;
    // A band no result band read whole (the scaling allowed no border there) is checked here.
    std::vector<std::uint32_t> checksums(bandCount);
    std::unique_ptr<unsigned char[]> spare;
    for (std::size_t band = 0; band < bandCount; ++band) {
        if (!restored[band]) {
            if (!spare)
                spare.reset(new (std::nothrow) unsigned char[rowLength * bandRows]);
            const std::optional<std::uint32_t> adler = spare ? restoredBand(layout, band, spare.get()) : std::nullopt;
            if (!adler)
                return std::nullopt;
            adlers[band] = *adler;
        }
        checksums[band] = adlers[band];
    }
    if (!checksumMatches(layout, checksums))
        return std::nullopt;
    return image;
}

// Our own PNG of `layout` at `target`, no larger than the picture.
std::optional<QImage> decodeLayout(const OwnLayout& layout, QSize target)
{
    if (target.isEmpty() || target.width() > layout.width || target.height() > layout.height)
        return std::nullopt;
    if (target != QSize(layout.width, layout.height))
        return shrunkLayout(layout, target);
    const auto rows = unfilteredRows(layout);
    if (!rows)
        return std::nullopt;
    const std::size_t rowLength = layout.rowLength();
    const auto rowAt = [&](int y) { return rows.get() + std::size_t(y) * rowLength + 1; };
    QImage image(layout.width, layout.height, QImage::Format_RGBA8888_Premultiplied);
    if (image.isNull())
        return std::nullopt;
    const int width = layout.width;
    const bool withAlpha = layout.channels == 4;
    cv::parallel_for_(cv::Range(0, layout.height), [&](const cv::Range& range) {
        for (int y = range.start; y < range.end; ++y) {
            const unsigned char* in = rowAt(y);
            unsigned char* out = image.scanLine(y);
            if (!withAlpha) {
                for (int x = 0; x < width; ++x, in += 3, out += 4) {
                    std::memcpy(out, in, 3);
                    out[3] = 255;
                }
                continue;
            }
            for (int x = 0; x < width; ++x, in += 4, out += 4) {
                const unsigned alpha = in[3];
                // Colour times alpha over 255, rounded to nearest: the premultiplication Qt's
                // own conversion makes.
                for (int c = 0; c < 3; ++c) {
                    const unsigned product = in[c] * alpha;
                    out[c] = static_cast<unsigned char>((product + (product >> 8) + 0x80) >> 8);
                }
                out[3] = static_cast<unsigned char>(alpha);
            }
        }
    });
    return image;
}

} // namespace

std::optional<QSize> PngDecoder::ownSize(const QByteArray& data)
{
    std::vector<const unsigned char*> idatChunks;
    const auto layout = ownStructure(data, idatChunks);
    if (!layout)
        return std::nullopt;
    return QSize(layout->width, layout->height);
}

std::optional<QImage> PngDecoder::decodeBands(const QByteArray& data)
{
    const auto layout = ownLayout(data);
    if (!layout)
        return std::nullopt;
    return decodeLayout(*layout, QSize(layout->width, layout->height));
}

std::optional<QImage> PngDecoder::decodeBands(const QByteArray& data, QSize target)
{
    const auto layout = ownLayout(data);
    if (!layout)
        return std::nullopt;
    return decodeLayout(*layout, target);
}

bool PngDecoder::isInterlaced(const QByteArray& data)
{
    // The signature (8 bytes), then the header chunk: length, type, width, height, bit depth,
    // colour type, compression, filter and, at byte 28, the interlace method.
    static const char signature[] = "\x89PNG\r\n\x1a\n";
    return data.size() > 28 && data.startsWith(signature) && data.at(28) != 0;
}

QImage PngDecoder::decode(const QByteArray& data, QSize target)
{
    Reading reading;
    if (!reading.png || !reading.info)
        throw PhotoError::unreadableImage();
    Source source { data.constData(), std::size_t(data.size()), 0 };
    png_set_read_fn(reading.png, &source, readSource);
    if (!readHeader(reading.png, reading.info))
        throw PhotoError::unreadableImage();

    const QSize size(
        int(png_get_image_width(reading.png, reading.info)), int(png_get_image_height(reading.png, reading.info)));
    const bool deep = png_get_bit_depth(reading.png, reading.info) == 16;
    const std::size_t rowBytes = std::size_t(size.width()) * (deep ? 8 : 4);
    if (size.isEmpty() || png_get_channels(reading.png, reading.info) != 4
        || png_get_rowbytes(reading.png, reading.info) != rowBytes)
        throw PhotoError::unreadableImage();

    RowDownscaler scaler(size, target, deep);
    std::vector<png_byte> row(rowBytes);
    const QImage view(
        row.data(), size.width(), 1, qsizetype(rowBytes), deep ? QImage::Format_RGBA64 : QImage::Format_RGBA8888);
    for (int y = 0; y < size.height(); ++y) {
        if (!readRow(reading.png, row.data()))
            throw PhotoError::unreadableImage();
        scaler.add(view);
    }
    if (!readEnd(reading.png))
        throw PhotoError::unreadableImage();

    QImage image = scaler.finished();
    image.setColorSpace(colorSpaceOf(reading.png, reading.info));
    return image;
}

} // namespace corvia
