#pragma once

#include "PhotoExportFormat.h"

#include <QByteArray>
#include <QImage>
#include <QRect>

#include <cstdint>
#include <optional>
#include <span>
#include <stop_token>
#include <vector>

namespace corvia {

struct BrushStroke;

// The image module's bitmap: 8-bit RGBA, colour premultiplied by alpha, alpha last, sRGB,
// rows top to bottom with exactly 4 × width bytes each, so pixel (x, y) starts at byte
// (y × width + x) × 4. Brush, heal and plain-background masks address pixels by the same
// index y × width + x.
//
// It is a value: copies share their pixels until one of them is changed (QImage's implicit
// sharing), so a copy never sees another copy's edits. Next to the bitmap it holds the
// module's two codec entry points; all photo data entering or leaving the module passes
// through them, so they fix the module's limits.
class RasterImage {
public:
    // The one pixel format of the module, for bitmaps and for every QImage crossing an interface.
    static constexpr QImage::Format pixelFormat = QImage::Format_RGBA8888_Premultiplied;
    // Larger input is refused before a byte of it is looked at.
    static constexpr qsizetype maximumDataSize = 80'000'000;
    // Pictures with more pixels than this (a 16384 × 16384 square) are refused from their
    // header, before decoding: a small file claiming huge dimensions is a decompression bomb.
    static constexpr qint64 maximumDecodedPixels = qint64(16384) * 16384;
    // The most memory one decode may hold at once. Each codec's need is worked out from the
    // header before anything is allocated, and a picture over it is refused. PNG is shrunk
    // row by row while it is read and JPEG by its codec, so those need little beyond the
    // result; the other formats decode at full size first (4 bytes a pixel, more for deep
    // colour), which caps them at roughly 60 to 130 megapixels. HEIC, HEIF and AVIF are held
    // to a smaller bitmap still (HeifDecoder::maximumBitmapBytes).
    static constexpr qint64 maximumDecodingBytes = qint64(512) * 1024 * 1024;

    // A copy of `image` converted to the module's layout and to sRGB: any source format and
    // colour space is accepted. Throws PhotoError::unreadableImage for a null image or when
    // the bitmap cannot be allocated.
    explicit RasterImage(const QImage& image);

    int width() const { return m_image.width(); }
    int height() const { return m_image.height(); }
    qsizetype pixelCount() const { return qsizetype(width()) * height(); }

    // The width × height × 4 bytes of the bitmap. The mutable form detaches from copies.
    std::span<const std::uint8_t> pixels() const;
    std::span<std::uint8_t> pixels();

    // A QImage of a copy of the pixels, in `pixelFormat` and tagged sRGB.
    QImage image() const;

    // The smallest rectangle holding every pixel whose alpha is at least 9, y counted from the
    // top row; the whole image when no pixel qualifies. Faint fringes of a cut-out (alpha 8
    // or less) do not count, so cropping to it keeps only the visible subject.
    QRect contentBounds() const;

    // True when some pixel's alpha is below `threshold`. With 250 this is the module's test for
    // "already cut out": an opaque photo's alpha never drops below it.
    bool hasAlphaBelow(std::uint8_t threshold) const;

    // Decodes image file data of the kinds PhotoFileTypes lists (JPEG, PNG, HEIC/HEIF, AVIF,
    // WebP, TIFF, GIF, BMP), and of no others, to an upright image in
    // `pixelFormat` and sRGB whose longer side is at most `maximumDimension`; smaller pictures
    // keep their size, larger ones are shrunk by area averaging. Only the first image of a
    // multi-image file is read, and the file's orientation is applied. Throws
    // PhotoError::unreadableImage for data over `maximumDataSize` (without reading it), for
    // empty, truncated, corrupt or unsupported data (a GIF whose first frame is empty or cut
    // short included), for pictures over `maximumDecodedPixels`, for decodes that would
    // need more than `maximumDecodingBytes` and for HEIF pictures whose full-size bitmap would
    // pass HeifDecoder::maximumBitmapBytes.
    static QImage decode(const QByteArray& data, int maximumDimension);

    // The size decode() gives `data` without a limit, upright, read from the file's header
    // without decoding its pixels; none when the header cannot tell it (HEIC, HEIF and GIF,
    // whose rotation, crop or canvas show only in decoding, and data decode() would refuse
    // unread). For
    // decoding a picture at the size it is drawn at.
    static std::optional<QSize> uprightSize(const QByteArray& data);

    // Encodes `image` as PNG (transparency kept) or JPEG at quality 94 with its colour at full
    // resolution, 4:4:4 (transparent areas become white, since JPEG has no alpha). The output
    // holds only what describes the pixels: no EXIF, GPS, XMP, text, resolution or
    // colour-profile data. Throws PhotoError::unreadableImage for a null image or when the
    // encoder fails, and Platform::CancellationError once `stop` asks to: PNG stops at its next
    // band of rows, JPEG before or right after its one encoder call.
    static QByteArray encode(const QImage& image, PhotoExportFormat format, const std::stop_token& stop = {});

    // Makes the border-connected region of one plain colour fully transparent, with a hard
    // edge. A picture that already has transparency (some alpha below 250) is left as it is.
    // Throws PhotoError::processing when the corners disagree on the colour, PhotoError::noSubject
    // when less than 1% or more than 97% of the picture would go, and Platform::CancellationError
    // when `token` asks to stop; the pixels are unchanged whenever it throws.
    void removePlainBackground(const std::stop_token& token = {});

    // Whether the picture's outermost ring of pixels is one plain backdrop, the kind of photo that
    // removePlainBackground() is made for: nine in ten of its pixels match the reference colour
    // (by the removal's own rule) and, with noise averaged out, its colour changes no more than
    // a sweep's does. Grass, foliage or a room whose colours happen to stay near the corners' fail it.
    bool hasPlainBorder() const;

    // Rasterises `stroke` into a hard-edged mask of circular stamps and applies its mode to the
    // masked pixels: erase clears them, restore copies them from `original`, heal fills them
    // from the surrounding pixels. Throws PhotoError::invalidRecipe when the stroke fails its
    // checks or `original` differs in size, the healing error for too large an area, and
    // Platform::CancellationError; nothing is changed when it throws.
    void apply(const BrushStroke& stroke, const RasterImage& original, const std::stop_token& token = {});

    // Fills the pixels whose `mask` entry is non-zero (one entry per pixel, index
    // y × width + x) from the surrounding pixels, ring by ring from the outside in. Throws
    // PhotoError::processing ("Retouch a smaller area ...") when a third of the picture or more
    // is masked, and Platform::CancellationError; nothing is changed when it throws.
    void heal(const std::vector<std::uint8_t>& mask, const std::stop_token& token = {});

    bool operator==(const RasterImage& other) const;

private:
    // `image` in the module's layout and sRGB; throws unreadableImage when that fails. Taken by
    // value: an image nobody else holds is converted in place rather than copied.
    static QImage converted(QImage image);
    // The healing passes; `mask` holds 1 for pixels still to fill and is consumed.
    void fill(std::vector<std::uint8_t>& mask, const std::stop_token& token);

    QImage m_image;
};

} // namespace corvia
