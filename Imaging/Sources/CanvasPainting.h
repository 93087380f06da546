#pragma once

#include "CanvasGeometry.h"
#include "EditRecipe.h"

#include <QByteArray>
#include <QColor>
#include <QFont>
#include <QImage>
#include <QString>

#include <optional>

class QPainter;

namespace corvia {

// What the renderer draws with QPainter onto a canvas: background colours and pictures, the
// caption and the logo. Every canvas is a QImage in the module's pixel format.
//
// Text needs Qt's font system, which exists only while a QGuiApplication does (the application
// always has one; QPainter may then draw text on any thread).
class CanvasPainting {
public:
    // The caption's typeface: the sans-serif TeX Gyre Heros, loaded from this file rather than
    // looked up by name, so that captions come out the same on every machine.
    static constexpr const char* captionFontFile
        = "/usr/share/texmf/fonts/opentype/public/tex-gyre/texgyreheros-regular.otf";

    // The colour a swatch background fills the canvas with; none for `transparent` and `image`.
    static std::optional<QColor> fillColor(PhotoBackground background);

    // Registers the caption font on one of Qt's pool threads, once a process, so that the
    // first caption does not wait for it: the font system's first start (fontconfig reading its
    // configuration and listing the machine's fonts) and the registration take several
    // milliseconds, which then overlap whatever the caller does next, usually the subject layer.
    // A caption drawn meanwhile waits for the registration to finish, and one drawn after a
    // failed registration tries again and reports the failure. Does nothing without a running
    // QGuiApplication.
    static void prepareCaptionFontAside();

    // The caption font at `pixelSize`, unhinted so that widths scale exactly with the size.
    // Throws PhotoError::processing when the font file is missing or unreadable, or when no
    // QGuiApplication is running.
    static QFont captionFont(int pixelSize);

    // The caption as one line (no wrapping) in the caption font at W × captionSize, white when
    // `captionIsLight` and near-black otherwise, centred on `captionPosition` with its baseline
    // there, and shrunk uniformly to 90% of the canvas width when it is wider. An empty caption
    // draws nothing.
    static void drawCaption(QPainter& painter, const CanvasGeometry& geometry, const EditRecipe& recipe);

    // The logo in `logoData` at the recipe's logo size and position, its aspect ratio kept.
    // Decoding errors propagate (PhotoError::unreadableImage).
    static void drawLogo(
        QPainter& painter, const CanvasGeometry& geometry, const QByteArray& logoData, const EditRecipe& recipe);

    // `picture` drawn into `target` (which may reach past the canvas). A picture shrunk on the
    // way is first reduced by area averaging, so fine detail does not alias.
    static void drawPicture(QPainter& painter, const QImage& picture, const QRectF& target);

    // `picture` scaled into `target` and drawn over `canvas` (in the module's pixel format), for
    // a background filling the canvas. Each pixel is an exactly rounded bilinear sample of the
    // picture, first reduced by area averaging when it shrinks; pixels whose centres lie
    // outside `target` are left alone.
    static void drawFill(QImage& canvas, const QImage& picture, const QRectF& target);
};

} // namespace corvia
