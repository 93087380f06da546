/*
 * A QLayout that owns its items and lays them out as a wrapping grid. columns and cellWidth turn a
 * contents width into a column count and a cell width, rowHeights asks each row's items for their
 * height at the floored cell width, and contentHeight adds those heights and the row spacing.
 * heightForWidth, sizeHint and setGeometry all go through that same path, so the height reported
 * for a width matches the layout made at it. ChoiceRow puts one grid with margins into a widget
 * whose size policy asks for height-for-width.
 */
#include "ChoiceGrid.h"

#include <algorithm>
#include <cmath>

namespace corvia {

ChoiceGrid::ChoiceGrid(double minimumWidth, double spacing, double rowSpacing, QWidget* parent)
    : QLayout(parent)
    , m_minimumWidth(minimumWidth)
    , m_spacing(spacing)
    , m_rowSpacing(rowSpacing)
{
    setContentsMargins(0, 0, 0, 0);
}

ChoiceGrid::~ChoiceGrid()
{
    // The layout owns the QLayoutItem wrappers; deleting the item of a widget leaves the widget
    // itself to its parent.
    qDeleteAll(m_items);
}

int ChoiceGrid::columns(double width, int count) const
{
    if (count <= 0)
        return 1;
    if (!(width > 0) || !std::isfinite(width))
        return count;
    if (m_minimumWidth <= 0)
        return 1;
    // With a minimum width of 100 and spacing of 10, a width of 320 gives 330 / 110 = 3 columns,
    // while 319 gives 2.99 and so 2.
    const double k = std::trunc((width + m_spacing) / (m_minimumWidth + m_spacing));
    if (k < 1)
        return 1;
    // Five items in a width that fits nine columns still get five.
    return k >= count ? count : static_cast<int>(k);
}

double ChoiceGrid::cellWidth(double width, int columns) const
{
    // Three columns in 320 points with spacing 10 leave (320 − 20) / 3 = 100 each; the floor of 0
    // keeps a very narrow width from giving negative cells.
    return std::max(0.0, (width - m_spacing * (columns - 1)) / columns);
}

void ChoiceGrid::addItem(QLayoutItem* item)
{
    m_items.append(item);
    invalidate();
}

QLayoutItem* ChoiceGrid::takeAt(int index)
{
    if (index < 0 || index >= m_items.size())
        return nullptr;
    QLayoutItem* item = m_items.takeAt(index);
    invalidate();
    return item;
}

QList<double> ChoiceGrid::rowHeights(int columns, double cellWidth) const
{
    QList<double> heights;
    // Flooring means an item is never asked for its height at more width than its cell gets.
    const int offered = static_cast<int>(std::floor(cellWidth));
    for (qsizetype start = 0; start < m_items.size(); start += columns) {
        int tallest = 0;
        for (qsizetype i = start; i < std::min<qsizetype>(start + columns, m_items.size()); ++i) {
            const QLayoutItem* item = m_items[i];
            // A hidden item adds no height but still keeps its cell, since setGeometry places
            // items by index whether empty or not.
            if (item->isEmpty())
                continue;
            tallest = std::max(
                tallest, item->hasHeightForWidth() ? item->heightForWidth(offered) : item->sizeHint().height());
        }
        heights.append(tallest);
    }
    return heights;
}

double ChoiceGrid::contentHeight(double width) const
{
    if (m_items.isEmpty())
        return 0;
    const int columnCount = columns(width, count());
    const QList<double> heights = rowHeights(columnCount, cellWidth(width, columnCount));
    // Spacing goes only between rows: three rows with spacing 10 add 20.
    double total = m_rowSpacing * (heights.size() - 1);
    for (double height : heights)
        total += height;
    return total;
}

int ChoiceGrid::heightForWidth(int width) const
{
    const QMargins margins = contentsMargins();
    // Rounding up keeps a fractional content height from cutting off the last row.
    return static_cast<int>(std::ceil(contentHeight(width - margins.left() - margins.right()))) + margins.top()
        + margins.bottom();
}

QSize ChoiceGrid::sizeHint() const
{
    if (m_items.isEmpty())
        return QSize(0, 0)
            + QSize(contentsMargins().left() + contentsMargins().right(),
                contentsMargins().top() + contentsMargins().bottom());
    // Unbounded, the grid would put every item in one row of minimum-width cells.
    const double width = (m_minimumWidth + m_spacing) * count() - m_spacing;
    const QMargins margins = contentsMargins();
    return QSize(static_cast<int>(std::ceil(width)) + margins.left() + margins.right(),
        static_cast<int>(std::ceil(contentHeight(width))) + margins.top() + margins.bottom());
}

QSize ChoiceGrid::minimumSize() const
{
    const QMargins margins = contentsMargins();
    // Only the margins, because columns falls back to one column however narrow the width gets.
    return QSize(margins.left() + margins.right(), margins.top() + margins.bottom());
}

void ChoiceGrid::setGeometry(const QRect& rect)
{
    QLayout::setGeometry(rect);
    if (m_items.isEmpty())
        return;
    const QRect bounds = rect.marginsRemoved(contentsMargins());
    const int columnCount = columns(bounds.width(), count());
    const double cell = cellWidth(bounds.width(), columnCount);
    const QList<double> heights = rowHeights(columnCount, cell);
    double y = bounds.top();
    for (qsizetype row = 0; row < heights.size(); ++row) {
        for (int c = 0; c < columnCount && row * columnCount + c < m_items.size(); ++c) {
            const double left = bounds.left() + c * (cell + m_spacing);
            // Each width is the rounded right edge minus the rounded left edge, so rounding never
            // leaves gaps between cells or drifts across the row.
            m_items[row * columnCount + c]->setGeometry(QRect(static_cast<int>(std::round(left)),
                static_cast<int>(std::round(y)), static_cast<int>(std::round(left + cell) - std::round(left)),
                static_cast<int>(std::round(heights[row]))));
        }
        // y stays a double and is rounded only per row, so row spacing does not pick up rounding
        // error row after row.
        y += heights[row] + m_rowSpacing;
    }
}

ChoiceRow::ChoiceRow(double minimumWidth, double spacing, QWidget* parent)
    : QWidget(parent)
    , m_grid(new ChoiceGrid(minimumWidth, spacing, 10, this))
{
    m_grid->setContentsMargins(12, 0, 12, 0);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // With this set, a parent layout asks the widget, and through it the grid, for the height at
    // the width it gives.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void ChoiceRow::addChoice(QWidget* choice)
{
    // addWidget wraps the widget in an item that reaches addItem above and makes the widget a
    // child of this row.
    m_grid->addWidget(choice);
}

} // namespace corvia
