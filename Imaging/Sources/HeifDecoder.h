#pragma once

#include "WorkingSize.h"

#include <QByteArray>
#include <QImage>
#include <QSize>

#include <memory>

struct heif_context;
struct heif_image_handle;

namespace corvia {

// Reads HEIC and HEIF photos with libheif, since Qt's image plugins here cannot. Used by
// RasterImage::decode, which applies the module's size rules between reading the header and
// decoding, and by the processor to weigh a photo from its header alone.
class HeifDecoder {
public:
    // True when `data` starts like a file of the HEIF family (a "ftyp" box naming a HEIF brand).
    static bool recognizes(const QByteArray& data);

    // Reads the file's structure and the primary image's header, not its pixels. Throws
    // PhotoError::unreadableImage for anything libheif cannot read.
    explicit HeifDecoder(const QByteArray& data);
    ~HeifDecoder();

    // The primary image's size as stored, before any rotation.
    QSize size() const;

    // The most pixels decoding can produce: the size above, or a larger canvas or coded picture
    // the file declares elsewhere (HeifStructure), since that is what libheif allocates.
    qint64 pixelCount() const;

    // The memory held at once while the primary image is decoded: the codec's planes and the
    // RGBA bitmap converted from them, for `pixelCount()` pixels. libheif cannot decode at a
    // smaller size, so this grows with the full picture.
    qint64 decodingBytes() const;

    // The largest RGBA bitmap libheif may make: that of the working size's square, 4096 × 4096
    // pixels or 64 MiB. libheif decodes a picture whole, with no way to shrink it band by band
    // or to reach a grid's tiles one at a time, and a file of a few hundred bytes can declare a
    // grid of 7900 × 7900; a picture over this is refused from its header, before decoding.
    static constexpr qint64 maximumBitmapBytes = qint64(maximumWorkingDimension) * maximumWorkingDimension * 4;

    // `pixelCount()` pixels at 4 bytes fit in `maximumBitmapBytes`.
    bool fitsBitmapBudget() const { return pixelCount() * 4 <= maximumBitmapBytes; }

    // The primary image, upright (the file's rotation, mirroring and crop applied), shrunk so
    // its longer side is at most `maximumDimension`, tagged with the file's colour space when
    // it names one. Throws PhotoError::unreadableImage for anything libheif cannot decode,
    // truncated or damaged data included.
    QImage decode(int maximumDimension) const;

private:
    struct ContextFree {
        void operator()(heif_context* context) const;
    };
    struct HandleRelease {
        void operator()(heif_image_handle* handle) const;
    };

    // libheif reads the bytes in place, so they are held for the decoder's lifetime.
    QByteArray m_data;
    qint64 m_largestDeclared = 0;
    std::unique_ptr<heif_context, ContextFree> m_context;
    std::unique_ptr<heif_image_handle, HandleRelease> m_handle;
};

} // namespace corvia
