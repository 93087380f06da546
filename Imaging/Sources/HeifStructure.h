#pragma once

#include <QByteArray>

namespace corvia {

// What a HEIF file can make libheif allocate, read from its boxes without decoding. libheif
// reports an image's size from its "ispe" property, but decodes a grid or overlay at the
// canvas size written in the item's own data, and each coded picture at the size its HEVC
// sequence parameter set declares; a file may claim a small picture in one place and a huge
// one in another (a 765-byte file decoded to 16144 × 6383 pixels that way). Checking every
// one of those sizes is what lets the module refuse such a file before decoding.
struct HeifStructure {
    // The largest picture, in pixels, among the canvases of the file's grid and overlay items
    // and the pictures its HEVC parameter sets declare, in the configuration boxes and in the
    // coded items' data alike; 0 when it has none of them. Throws PhotoError::unreadableImage
    // when one of those boxes or parameter sets is cut short or malformed.
    static qint64 largestPicture(const QByteArray& data);
};

} // namespace corvia
