#pragma once

#include <QColor>
#include <QIcon>
#include <QPalette>
#include <QString>

class QPainter;
class QRectF;

namespace corvia {

// The symbols of the editor's views: those of the shared set (SystemSymbol), and two the
// background controls need that it lacks, made from its "photo": "photo.badge.plus" (a photo
// with a plus badge) and "photo.on.rectangle" (a photo in front of a second frame).
struct EditorSymbols {
    // Draws the symbol centred in `box`, as large as the box's shorter side. `backdrop` is the
    // colour under the symbol: the parts that overlap are cut clear of each other with it.
    static void paint(
        QPainter& painter, const QRectF& box, const QString& name, const QColor& color, const QColor& backdrop);
    // The symbol as a button icon of `side` pixels, in the button text colour of `palette`, with
    // a dimmed form for a disabled button.
    static QIcon icon(const QString& name, const QPalette& palette, int side);
};

} // namespace corvia
