#pragma once

#include <QBrush>
#include <QPalette>
#include <QWidget>

class QPainter;

namespace corvia {

// The pattern behind transparent images: the base colour of the palette with every other cell
// (row + column even, so the top-left cell always) washed with 14 % gray.
class Checkerboard : public QWidget {
    Q_OBJECT
public:
    explicit Checkerboard(qreal square, QWidget* parent = nullptr);

    static constexpr qreal grayOpacity = 0.14;

    qreal square() const { return m_square; }

    // Paints the pattern over `area`, its first cell at the area's top-left corner; cells
    // reaching past the area are clipped, an empty area draws nothing. The brush is built once
    // per cell size, colour and pixel ratio and reused.
    static void paint(QPainter& painter, const QRectF& area, qreal square, const QPalette& palette);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    qreal m_square;
};

} // namespace corvia
