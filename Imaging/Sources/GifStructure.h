#pragma once

#include <QByteArray>
#include <QRect>
#include <QSize>

namespace corvia {

// The layout of a GIF file as far as its first picture goes, read from the blocks without
// decoding a pixel. Qt's reader paints a frame onto a canvas of the size the file's header
// declares and fills whatever the frame leaves out, so a frame that is empty, cut short or
// damaged would come back as a blank picture of the canvas's size; checking the frame's
// compressed data first is what lets such files be refused.
struct GifStructure {
    // The size of the picture Qt makes: the declared canvas, widened to hold the first frame.
    QSize canvas;
    // Where the first frame sits on the canvas.
    QRect firstFrame;

    // True when `data` starts with a GIF signature.
    static bool recognizes(const QByteArray& data);

    // The layout of `data`. Throws PhotoError::unreadableImage unless the first frame has a
    // size, a colour table, lies on the canvas, and its compressed data is well formed and
    // holds a code for every one of its pixels.
    static GifStructure checked(const QByteArray& data);
};

} // namespace corvia
