#pragma once

#include <QByteArray>
#include <QImage>

namespace corvia {

// Reads HEIC and HEIF photos with libheif, since Qt's image plugins here cannot. Used only by
// RasterImage::decode, which applies the module's size and format rules to the result.
class HeifDecoder {
public:
    // True when `data` starts like a file of the HEIF family (a "ftyp" box naming a HEIF brand).
    static bool recognizes(const QByteArray& data);

    // The primary image, upright (the file's rotation, mirroring and crop applied), 8 bits per
    // component with straight alpha, tagged with the file's colour space when it names one.
    // Pictures over `maximumPixels` are refused from their header, before decoding. Throws
    // PhotoError::unreadableImage for anything libheif cannot read.
    static QImage decode(const QByteArray& data, qint64 maximumPixels);
};

} // namespace corvia
