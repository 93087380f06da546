#pragma once

#include <QColor>
#include <QPixmap>
#include <QString>

class QPainter;
class QRectF;

namespace InterfaceComponents {

// Symbol images named as the views name them ("chevron.left", "lock.fill", ...). The desktop
// has no shared symbol font, so the symbols the interface uses are drawn here as vector paths
// that scale with the requested size and stroke weight. A name we do not draw falls back to
// the icon theme (dots read as hyphens), and otherwise draws nothing.
class SystemSymbol {
public:
    enum class Weight { regular, semibold };

    // True when `name` is drawn by this class or found in the icon theme.
    static bool exists(const QString& name);

    // Draws the symbol centred in `box`, its design square as large as the box's shorter
    // side. Directional symbols ("chevron.left") point the other way in right-to-left text.
    static void paint(QPainter& painter, const QRectF& box, const QString& name, const QColor& color,
        Weight weight = Weight::regular, Qt::LayoutDirection direction = Qt::LeftToRight);

    // A square pixmap of `size` device-independent pixels at the given device pixel ratio.
    static QPixmap pixmap(const QString& name, int size, const QColor& color, Weight weight = Weight::regular,
        Qt::LayoutDirection direction = Qt::LeftToRight, qreal devicePixelRatio = 1.0);
};

} // namespace InterfaceComponents
