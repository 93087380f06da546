#pragma once

#include <QColor>
#include <QIcon>

#include <functional>

class QPainter;

namespace corvia {

// An icon of a small symbol drawn in code, for the inspectors' buttons: a square glyph of
// `glyphSize` points at twice the pixels, in `ink` and, for the disabled state, `disabledInk`.
// `draw` paints the symbol in an antialiased painter, given the ink and the size of one
// sixteenth of the glyph.
QIcon drawnIcon(int glyphSize, const QColor& ink, const QColor& disabledInk,
    const std::function<void(QPainter& painter, const QColor& ink, qreal unit)>& draw);

} // namespace corvia
