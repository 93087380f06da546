/*
 * Computes the grid's layout from its width: how many columns fit, the stretched card size, the
 * total height, each card's rectangle, hit testing and which cards touch a rectangle. Every result
 * follows from the columns, count, cardWidth and cardHeight set in the constructor, with fixed
 * column and row spacing between cards.
 */
#include "PhotoGridGeometry.h"

#include <QtMath>

#include <algorithm>

namespace corvia {

int PhotoGridGeometry::columnCount(qreal width, qreal cardWidth)
{
    if (cardWidth <= 0 || width <= 0)
        return 1;
    // n cards need n-1 gaps, so one gap is added to the width before dividing by a card plus a
    // gap, with at least one column. For example, width 500, card 150 and spacing 20 give
    // floor(520/170) = 3.
    return qMax(1, int(std::floor((width + columnSpacing) / (cardWidth + columnSpacing))));
}

PhotoGridGeometry::PhotoGridGeometry(qreal width, qreal minimumWidth, int count, qreal (*height)(qreal))
    : columns(columnCount(width, minimumWidth))
    , count(qMax(0, count))
{
    // Extra width is shared among the columns: with the numbers above, (500-40)/3 ≈ 153.3. The
    // result never falls below the minimum, even when one column is wider than the width.
    cardWidth = qMax(minimumWidth, (width - (columns - 1) * columnSpacing) / columns);
    cardHeight = height(cardWidth);
}

qreal PhotoGridGeometry::height() const
{
    // Rounds up: 7 cards in 3 columns make 3 rows.
    const int rows = (count + columns - 1) / columns;
    return rows == 0 ? 0 : rows * cardHeight + (rows - 1) * rowSpacing;
}

QRectF PhotoGridGeometry::cardRect(int index) const
{
    const int row = index / columns;
    const int column = index % columns;
    return QRectF(column * (cardWidth + columnSpacing), row * (cardHeight + rowSpacing), cardWidth, cardHeight);
}

int PhotoGridGeometry::cardAt(const QPointF& point) const
{
    if (point.x() < 0 || point.y() < 0)
        return -1;
    const int column = int(point.x() / (cardWidth + columnSpacing));
    const int row = int(point.y() / (cardHeight + rowSpacing));
    if (column >= columns)
        return -1;
    const int index = row * columns + column;
    // A point in the spacing between cards, or past the last card, gives -1.
    if (index >= count || !cardRect(index).contains(point))
        return -1;
    return index;
}

QList<int> PhotoGridGeometry::cardsIn(const QRectF& rect) const
{
    QList<int> indexes;
    if (count == 0 || rect.isEmpty())
        return indexes;
    const qreal rowStep = cardHeight + rowSpacing;
    const int firstRow = qMax(0, int(std::floor(rect.top() / rowStep)));
    // The row range comes from the rectangle's top and bottom and is capped at the last row that
    // holds cards.
    const int lastRow = qMin((count - 1) / columns, int(std::floor(rect.bottom() / rowStep)));
    for (int row = firstRow; row <= lastRow; ++row)
        for (int column = 0; column < columns; ++column) {
            const int index = row * columns + column;
            if (index < count && cardRect(index).intersects(rect))
                indexes << index;
        }
    return indexes;
}

} // namespace corvia
