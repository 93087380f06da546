#pragma once

#include "SystemSymbol.h"

#include <QColor>
#include <QIcon>
#include <QString>
#include <QWidget>

class QPainter;
class QRectF;

namespace HalcyraUI {

// The symbols of the account screens that the shared symbol set does not draw ("globe",
// "arrow.up.forward.app", "square.grid.2x2"), drawn as strokes in a square box; every other
// name goes to InterfaceComponents::SystemSymbol.
namespace HalcyraSymbols {

void paint(QPainter& painter, const QRectF& box, const QString& name, const QColor& color);
QIcon icon(const QString& name, int size, const QColor& color);

} // namespace HalcyraSymbols

// One symbol in a fixed square, drawn in the given colour. Decoration: it takes no focus and
// no clicks, and the view around it carries the text.
class HalcyraSymbolView final : public QWidget {
    Q_OBJECT

public:
    HalcyraSymbolView(const QString& name, int side, const QColor& color, QWidget* parent = nullptr);

    const QString& name() const { return m_name; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_name;
    QColor m_color;
};

} // namespace HalcyraUI
