#pragma once

#include "RasterImage.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageWriter>
#include <QList>
#include <QRect>
#include <QSize>
#include <QtEndian>

#include <libheif/heif.h>
#include <zlib.h>

#include <array>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <tuple>

// Small pictures and file bytes made on the fly, so every codec test shows its input.
namespace RasterFixtures {

// The four bytes R, G, B, A of pixel (x, y) as stored.
inline std::array<int, 4> pixelAt(const corvia::RasterImage& raster, int x, int y)
{
    const auto bytes = raster.pixels().subspan(std::size_t(y * raster.width() + x) * 4, 4);
    return { bytes[0], bytes[1], bytes[2], bytes[3] };
}

inline QImage filled(int width, int height, QRgb color, QImage::Format format = QImage::Format_ARGB32)
{
    QImage image(width, height, format);
    image.fill(color);
    return image;
}

// Bytes of `image` written by Qt's own writer, as a camera or another program would hand them.
inline QByteArray written(const QImage& image, const char* format, int quality = -1)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.setQuality(quality);
    if (!writer.write(image))
        throw std::runtime_error("fixture could not be written");
    return bytes;
}

// `jpeg` with an EXIF segment carrying only the orientation tag, inserted after the start marker.
inline QByteArray withExifOrientation(const QByteArray& jpeg, int orientation)
{
    const char segment[] = {
        char(0xFF), char(0xE1), 0, 34, // APP1, length 34
        'E', 'x', 'i', 'f', 0, 0, // EXIF identifier
        'M', 'M', 0, 42, 0, 0, 0, 8, // big-endian TIFF header, IFD at 8
        0, 1, // one entry
        0x01, 0x12, 0, 3, 0, 0, 0, 1, // orientation, SHORT, count 1
        0, char(orientation), 0, 0, // value
        0, 0, 0, 0, // no next IFD
    };
    return jpeg.left(2) + QByteArray(segment, sizeof segment) + jpeg.mid(2);
}

// A HEIF file of `image` (opaque RGB) made with libheif's encoder for `compression`, stored with
// the given orientation so that a reader has to turn it upright, and with `colour` as its coded
// colour description when one is given.
inline QByteArray heifFile(const QImage& image, heif_compression_format compression, heif_orientation orientation,
    const heif_color_profile_nclx* colour = nullptr)
{
    const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
    heif_context* context = heif_context_alloc();
    heif_encoder* encoder = nullptr;
    if (heif_context_get_encoder_for_format(context, compression, &encoder).code != heif_error_Ok)
        throw std::runtime_error("no encoder for the compression");
    heif_encoder_set_lossy_quality(encoder, 95);

    heif_image* picture = nullptr;
    heif_image_create(rgb.width(), rgb.height(), heif_colorspace_RGB, heif_chroma_interleaved_RGB, &picture);
    heif_image_add_plane(picture, heif_channel_interleaved, rgb.width(), rgb.height(), 8);
    int stride = 0;
    uint8_t* plane = heif_image_get_plane(picture, heif_channel_interleaved, &stride);
    for (int y = 0; y < rgb.height(); ++y)
        std::copy_n(rgb.constScanLine(y), rgb.width() * 3, plane + y * stride);

    heif_encoding_options* options = heif_encoding_options_alloc();
    options->image_orientation = orientation;
    if (colour) {
        options->output_nclx_profile = const_cast<heif_color_profile_nclx*>(colour);
        options->macOS_compatibility_workaround_no_nclx_profile = 0;
    }
    const heif_error encoded = heif_context_encode_image(context, picture, encoder, options, nullptr);
    heif_encoding_options_free(options);
    heif_image_release(picture);
    heif_encoder_release(encoder);
    if (encoded.code != heif_error_Ok)
        throw std::runtime_error(encoded.message);

    QByteArray bytes;
    heif_writer writer {};
    writer.writer_api_version = 1;
    writer.write = [](heif_context*, const void* data, size_t size, void* target) {
        static_cast<QByteArray*>(target)->append(static_cast<const char*>(data), qsizetype(size));
        return heif_error { heif_error_Ok, heif_suberror_Unspecified, "" };
    };
    heif_context_write(context, &writer, &bytes);
    heif_context_free(context);
    return bytes;
}

// A HEIC file of `image`: HEVC in HEIF, as phones take photos.
inline QByteArray heic(const QImage& image, heif_orientation orientation = heif_orientation_normal)
{
    return heifFile(image, heif_compression_HEVC, orientation);
}

inline void appendBigEndian32(QByteArray& bytes, std::uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        bytes.append(char(value >> shift));
}

inline void appendBigEndian16(QByteArray& bytes, std::uint16_t value)
{
    bytes.append(char(value >> 8));
    bytes.append(char(value));
}

// A box of the HEIF family: its size, its type, then `payload`; a full box starts its payload
// with a version byte and three bytes of flags.
inline QByteArray heifBox(const char* type, const QByteArray& payload)
{
    QByteArray box;
    appendBigEndian32(box, std::uint32_t(8 + payload.size()));
    return box + QByteArray(type, 4) + payload;
}

inline QByteArray heifFullBox(const char* type, int version, std::uint32_t flags, const QByteArray& payload)
{
    QByteArray head;
    appendBigEndian32(head, std::uint32_t(version) << 24 | flags);
    return heifBox(type, head + payload);
}

// A HEIC grid that declares a `canvas` of any size, as libheif reads it, on one 64 × 64 tile:
// a few hundred bytes that libheif decodes to a bitmap of the whole canvas. The grid is the
// primary item; its one hidden tile carries the HEVC data of a plain grey picture.
inline QByteArray heicGrid(QSize canvas)
{
    const QByteArray tile = heic(filled(64, 64, qRgb(128, 128, 128), QImage::Format_RGB32));
    const qsizetype configuration = tile.indexOf("hvcC") - 4;
    const QByteArray hvcC = tile.mid(configuration, qFromBigEndian<quint32>(tile.constData() + configuration));
    const qsizetype coded = tile.indexOf("mdat") + 4;
    const QByteArray tileData = tile.mid(coded);

    auto itemInfo = [](std::uint16_t id, const char* type, std::uint32_t flags) {
        QByteArray payload;
        appendBigEndian16(payload, id);
        appendBigEndian16(payload, 0);
        return heifFullBox("infe", 2, flags, payload + QByteArray(type, 4) + QByteArray(1, '\0'));
    };
    auto size = [](QSize of) {
        QByteArray payload;
        appendBigEndian32(payload, std::uint32_t(of.width()));
        appendBigEndian32(payload, std::uint32_t(of.height()));
        return heifFullBox("ispe", 0, 0, payload);
    };
    QByteArray grid("\0\0\0\0", 4); // version, 16-bit sizes, one row, one column
    appendBigEndian16(grid, std::uint16_t(canvas.width()));
    appendBigEndian16(grid, std::uint16_t(canvas.height()));

    QByteArray items;
    appendBigEndian16(items, 2);
    QByteArray reference;
    for (const std::uint16_t id : { 2, 1, 1 }) // the grid, one tile: item 1
        appendBigEndian16(reference, id);
    QByteArray associations;
    appendBigEndian32(associations, 2);
    associations += QByteArray("\0\1\2\x81\x02", 5); // the tile: its configuration and size
    associations += QByteArray("\0\2\1\x03", 4); // the grid: its size

    // The item locations: the tile in the file's data box, the grid in the meta box's own data.
    auto locations = [&](std::uint32_t tileOffset) {
        QByteArray payload("\x44\0", 2); // 4-byte offsets and lengths
        appendBigEndian16(payload, 2);
        for (const auto& [id, method, offset, length] :
            { std::tuple { 1, 0, tileOffset, tileData.size() }, std::tuple { 2, 1, 0u, grid.size() } }) {
            appendBigEndian16(payload, std::uint16_t(id));
            appendBigEndian16(payload, std::uint16_t(method));
            appendBigEndian16(payload, 0);
            appendBigEndian16(payload, 1);
            appendBigEndian32(payload, offset);
            appendBigEndian32(payload, std::uint32_t(length));
        }
        return heifFullBox("iloc", 1, 0, payload);
    };
    QByteArray handler(4, '\0');
    handler += QByteArray("pict") + QByteArray(13, '\0');
    QByteArray primary;
    appendBigEndian16(primary, 2);
    auto meta = [&](std::uint32_t tileOffset) {
        return heifFullBox("meta", 0, 0,
            heifFullBox("hdlr", 0, 0, handler) + heifFullBox("pitm", 0, 0, primary) + locations(tileOffset)
                + heifFullBox("iinf", 0, 0, items + itemInfo(1, "hvc1", 1) + itemInfo(2, "grid", 0))
                + heifFullBox("iref", 0, 0, heifBox("dimg", reference))
                + heifBox("iprp",
                    heifBox("ipco", hvcC + size(QSize(64, 64)) + size(canvas))
                        + heifFullBox("ipma", 0, 0, associations))
                + heifBox("idat", grid));
    };
    const QByteArray type = heifBox("ftyp", QByteArray("heic\0\0\0\0mif1heic", 16));
    const std::uint32_t tileOffset = std::uint32_t(type.size() + meta(0).size() + 8);
    return type + meta(tileOffset) + heifBox("mdat", tileData);
}

// A HEIC file of `image` whose coded colour description names `transfer` as its transfer
// characteristics, a value libheif need not know: the encoder writes a known one, and its two
// bytes in the "nclx" colour box are then overwritten.
inline QByteArray heicWithTransfer(const QImage& image, std::uint16_t transfer)
{
    heif_color_profile_nclx* colour = heif_nclx_color_profile_alloc();
    colour->color_primaries = heif_color_primaries_ITU_R_BT_709_5;
    colour->transfer_characteristics = heif_transfer_characteristic_ITU_R_BT_709_5;
    colour->matrix_coefficients = heif_matrix_coefficients_ITU_R_BT_601_6;
    colour->full_range_flag = 1;
    QByteArray file = heifFile(image, heif_compression_HEVC, heif_orientation_normal, colour);
    heif_nclx_color_profile_free(colour);
    const qsizetype box = file.indexOf("colrnclx");
    if (box < 0)
        throw std::runtime_error("the encoder wrote no colour box");
    file[box + 10] = char(transfer >> 8);
    file[box + 11] = char(transfer);
    return file;
}

// An AVIF file of `image`: AV1 in HEIF.
inline QByteArray avif(const QImage& image)
{
    return heifFile(image, heif_compression_AV1, heif_orientation_normal);
}

inline void appendPngChunk(QByteArray& png, const char* type, const QByteArray& data)
{
    appendBigEndian32(png, std::uint32_t(data.size()));
    const QByteArray typed = QByteArray(type, 4) + data;
    png.append(typed);
    const auto* bytes = reinterpret_cast<const Bytef*>(typed.constData());
    appendBigEndian32(png, std::uint32_t(::crc32(0, bytes, uInt(typed.size()))));
}

// A PNG written directly with zlib, so it can declare any size: `height` rows of `rowBytes`
// bytes each, every row as `row(y)` gives it (filter type 0 in front), compressed as one
// stream while the rows are made. Rows of zeros squeeze over a thousandfold, which is how a
// 16384 × 16384 picture fits in a few kilobytes.
inline QByteArray png(
    int width, int height, int bitDepth, int colorType, int rowBytes, const std::function<QByteArray(int)>& row)
{
    QByteArray png("\x89PNG\r\n\x1a\n");
    QByteArray header;
    appendBigEndian32(header, std::uint32_t(width));
    appendBigEndian32(header, std::uint32_t(height));
    for (const int field : { bitDepth, colorType, 0, 0, 0 }) // then compression, filter, interlace
        header.append(char(field));
    appendPngChunk(png, "IHDR", header);

    QByteArray compressed;
    z_stream stream {};
    deflateInit(&stream, Z_BEST_COMPRESSION);
    char out[1 << 16];
    const auto pump = [&](const QByteArray& input, int flush) {
        stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(input.constData()));
        stream.avail_in = uInt(input.size());
        do {
            stream.next_out = reinterpret_cast<Bytef*>(out);
            stream.avail_out = sizeof out;
            deflate(&stream, flush);
            compressed.append(out, qsizetype(sizeof out - stream.avail_out));
        } while (stream.avail_out == 0);
    };
    for (int y = 0; y < height; ++y) {
        QByteArray line = QByteArray(1, '\0') + row(y);
        line.resize(1 + rowBytes, '\0');
        pump(line, Z_NO_FLUSH);
    }
    pump({}, Z_FINISH);
    deflateEnd(&stream);
    appendPngChunk(png, "IDAT", compressed);
    appendPngChunk(png, "IEND", {});
    return png;
}

// The codes of a GIF frame showing `indices` (palette entries below 4), packed into bytes the
// way GIF packs them. Every second pixel is followed by a clear code, so the dictionary never
// grows and each code stays 3 bits wide: valid LZW, just uncompressed.
inline QByteArray gifCodes(const QList<int>& indices, bool withEnd = true)
{
    constexpr int clear = 4, end = 5, width = 3;
    QList<int> codes;
    for (qsizetype i = 0; i < indices.size(); ++i) {
        if (i % 2 == 0)
            codes.append(clear);
        codes.append(indices[i]);
    }
    if (withEnd)
        codes.append(end);
    QByteArray bytes;
    std::uint32_t bits = 0;
    int count = 0;
    for (int code : codes) {
        bits |= std::uint32_t(code) << count;
        count += width;
        for (; count >= 8; count -= 8, bits >>= 8)
            bytes.append(char(bits & 0xFF));
    }
    if (count > 0)
        bytes.append(char(bits & 0xFF));
    return bytes;
}

// A GIF of one frame at `frame` on a canvas of `canvas`, with a global palette of red, green,
// blue and white unless `palette` is false, and `codes` as the frame's data in sub-blocks of
// at most 255 bytes after a minimum code size of 2; then the block terminator and trailer.
inline QByteArray gif(QSize canvas, QRect frame, const QByteArray& codes, bool palette = true)
{
    QByteArray bytes("GIF89a");
    const auto append16 = [&bytes](int value) {
        bytes.append(char(value & 0xFF));
        bytes.append(char((value >> 8) & 0xFF));
    };
    append16(canvas.width());
    append16(canvas.height());
    bytes.append(char(palette ? 0x81 : 0)); // a global palette of 4 entries
    bytes.append(2, '\0'); // background colour, aspect ratio
    if (palette)
        bytes.append(QByteArray("\xFF\x00\x00\x00\xFF\x00\x00\x00\xFF\xFF\xFF\xFF", 12));
    bytes.append(',');
    append16(frame.x());
    append16(frame.y());
    append16(frame.width());
    append16(frame.height());
    bytes.append('\0'); // no local palette, not interlaced
    bytes.append('\2'); // minimum code size
    for (qsizetype at = 0; at < codes.size(); at += 255) {
        const QByteArray block = codes.mid(at, 255);
        bytes.append(char(block.size()));
        bytes.append(block);
    }
    bytes.append('\0');
    bytes.append(';');
    return bytes;
}

// The chunk types of a PNG file in order.
inline QList<QByteArray> pngChunks(const QByteArray& png)
{
    QList<QByteArray> types;
    qsizetype position = 8;
    while (position + 12 <= png.size()) {
        const auto* b = reinterpret_cast<const unsigned char*>(png.constData() + position);
        const qsizetype length = (qsizetype(b[0]) << 24) | (b[1] << 16) | (b[2] << 8) | b[3];
        types.append(png.mid(position + 4, 4));
        position += 12 + length;
    }
    return types;
}

// The markers of a JPEG file's header segments, up to and including the start of scan.
inline QList<int> jpegMarkers(const QByteArray& jpeg)
{
    QList<int> markers;
    const auto* b = reinterpret_cast<const unsigned char*>(jpeg.constData());
    qsizetype position = 2;
    while (position + 4 <= jpeg.size() && b[position] == 0xFF) {
        markers.append(b[position + 1]);
        if (b[position + 1] == 0xDA)
            break;
        position += 2 + ((b[position + 2] << 8) | b[position + 3]);
    }
    return markers;
}

} // namespace RasterFixtures
