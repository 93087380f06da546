#pragma once

#include <QColor>
#include <QString>

class QPainter;
class QRectF;

namespace corvia {

// The symbols of the editor's frame that the shared symbol set does not draw: the seven tools of
// the palette ("crop", "bandage", ...), the editor toolbar's ("square.split.2x1",
// "sidebar.trailing", ...) and the title menu's ("pencil", "square.on.square", ...). Each is a
// few strokes in `color` over a square; `backdrop` fills where one shape hides another.
struct ToolSymbols {
    // Draws `name` into `square` and returns true, or returns false for a name it does not know.
    static bool paint(
        QPainter& painter, const QRectF& square, const QString& name, const QColor& color, const QColor& backdrop);
};

} // namespace corvia
