#include "PngDecoder.h"

#include "PhotoError.h"
#include "RowDownscaler.h"

#include <QColorSpace>
#include <QPointF>

#include <png.h>

#include <csetjmp>
#include <cstring>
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

} // namespace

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
