#pragma once

#include <QColor>
#include <QString>

class QPainter;
class QRectF;

namespace corvia {

// The symbols of the adjust, brand and templates inspectors that neither the shared set nor
// EditorSymbols draws: the five adjustments ("plusminus.circle", "drop.halffull",
// "thermometer.medium", "triangle.lefthalf.filled", "circle.dotted"), "arrow.counterclockwise"
// for Reset, "plus" and "trash". Any other name is handed on to EditorSymbols.
struct InspectorSymbols {
    enum class Weight { medium, semibold };

    // Draws the symbol centred in `box`, as large as its shorter side; `backdrop` is the colour
    // under it, which EditorSymbols needs for its own symbols.
    static void paint(QPainter& painter, const QRectF& box, const QString& name, const QColor& color,
        const QColor& backdrop, Weight weight = Weight::medium);
};

} // namespace corvia
