#pragma once

#include <QList>
#include <QPointF>
#include <QRectF>

namespace corvia {

// Where the photo grid puts its cards: as many columns of at least the card width as fit, the
// columns sharing the width equally, 16 between columns and 20 between rows. Only arithmetic, so
// the grid finds the cards of any rectangle without looking at the others.
struct PhotoGridGeometry {
    static constexpr qreal columnSpacing = 16;
    static constexpr qreal rowSpacing = 20;

    // The largest n with n * cardWidth + (n - 1) * 16 <= width, at least 1; the count the grid
    // keyboard steps by for Up and Down.
    static int columnCount(qreal width, qreal cardWidth);

    // The layout of `count` cards in `width`; `cardHeight` gives a card's height for its width.
    PhotoGridGeometry(qreal width, qreal cardWidth, int count, qreal (*cardHeight)(qreal));

    int columns = 1;
    int count = 0;
    // A card's size: the cell's width (never below the card width) and the height for it.
    qreal cardWidth = 0;
    qreal cardHeight = 0;

    qreal height() const;
    QRectF cardRect(int index) const;
    // The card under the point, or -1 (also between cards).
    int cardAt(const QPointF& point) const;
    // The indexes of the cards the rectangle touches, in order.
    QList<int> cardsIn(const QRectF& rect) const;
};

} // namespace corvia
