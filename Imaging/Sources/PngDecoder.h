#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>

#include <optional>

namespace corvia {

// Reads PNG files row by row with libpng and shrinks each row into the result as it comes
// (RowDownscaler), so a picture far larger than the result never needs its full-size bitmap:
// a PNG of a few kilobytes can declare 16384 × 16384 pixels, a gigabyte once decoded. Qt's
// reader cannot do this; it always decodes the whole picture and scales afterwards. Used only
// by RasterImage::decode, which applies the module's size rules.
class PngDecoder {
public:
    // True when `data` is a PNG whose header asks for interlacing. Interlaced rows arrive in
    // seven scattered passes, so those files cannot be read this way.
    static bool isInterlaced(const QByteArray& data);

    // The picture of a non-interlaced PNG shrunk to `target`, with premultiplied alpha, 16 bits
    // per channel when the file has them, tagged with the colour space the file declares.
    // Throws PhotoError::unreadableImage for anything libpng refuses: a damaged or truncated
    // file, a checksum that does not match, missing rows or a missing end.
    static QImage decode(const QByteArray& data, QSize target);

    // Our own PNGs (PngEncoder's layout, checked chunk by chunk and band by band, checksums
    // included) at full size, each band inflated and unfiltered on its own core, in
    // Format_RGBA8888_Premultiplied without a colour space (the files declare none): the same
    // pixels Qt's reader gives. None for any other PNG, and for a damaged one, which the
    // ordinary readers then read or refuse.
    static std::optional<QImage> decodeBands(const QByteArray& data);

    // The size of a PNG laid out as ours are, read from its chunk headers without looking at
    // the image data: no orientation or other chunk, so its size is the size decoding gives.
    // None for any other data. decodeBands checks the checksums and the bands.
    static std::optional<QSize> ownSize(const QByteArray& data);

    // The same read shrunk to `target` (no larger than the picture) on all cores: exactly the
    // pixels decode() gives for the same file and target. None as above, and when `target` is
    // empty or larger than the picture.
    static std::optional<QImage> decodeBands(const QByteArray& data, QSize target);
};

} // namespace corvia
