#include "BalancedLinesLayout.h"

#include <QWidget>

#include <cmath>

namespace InterfaceComponents {

namespace {

// The text may be this much taller than at full width and still count as the same height,
// which absorbs rounding in the text layout.
constexpr qreal heightTolerance = 0.5;
// Never narrower than this share of the available width.
constexpr qreal narrowestShare = 0.8;

int heightAt(QLayoutItem* item, int width)
{
    return item->hasHeightForWidth() ? item->heightForWidth(width) : item->sizeHint().height();
}

} // namespace

BalancedLinesLayout::BalancedLinesLayout(QWidget* parent)
    : QLayout(parent)
{
    setContentsMargins(0, 0, 0, 0);
}

BalancedLinesLayout::~BalancedLinesLayout()
{
    qDeleteAll(m_items);
}

qreal BalancedLinesLayout::width(const std::function<qreal(qreal)>& heightAt, qreal available)
{
    if (!(available > 1))
        return available;
    const qreal fullHeight = heightAt(available);
    const qreal narrowest = std::ceil(available * narrowestShare);
    if (heightAt(narrowest) <= fullHeight + heightTolerance)
        return narrowest;

    // Binary search: `low` always needs more height than the full width, `high` never does.
    qreal low = narrowest;
    qreal high = available;
    while (high - low > 1) {
        const qreal middle = (low + high) / 2;
        if (heightAt(middle) > fullHeight + heightTolerance)
            low = middle;
        else
            high = middle;
    }
    return std::ceil(high);
}

int BalancedLinesLayout::width(QLayoutItem* item, int available)
{
    // Widgets measure at whole pixels; rounding the probe down keeps every width the search
    // accepts at least as wide as the one it measured.
    const auto measure = [item](qreal width) { return qreal(heightAt(item, int(std::floor(width)))); };
    return int(width(measure, qreal(available)));
}

void BalancedLinesLayout::addItem(QLayoutItem* item)
{
    m_items.append(item);
    invalidate();
}

QLayoutItem* BalancedLinesLayout::itemAt(int index) const
{
    return index >= 0 && index < m_items.size() ? m_items.at(index) : nullptr;
}

QLayoutItem* BalancedLinesLayout::takeAt(int index)
{
    if (index < 0 || index >= m_items.size())
        return nullptr;
    QLayoutItem* item = m_items.takeAt(index);
    invalidate();
    return item;
}

Qt::Orientations BalancedLinesLayout::expandingDirections() const
{
    return m_items.isEmpty() ? Qt::Orientations() : m_items.first()->expandingDirections();
}

bool BalancedLinesLayout::hasHeightForWidth() const
{
    return !m_items.isEmpty() && m_items.first()->hasHeightForWidth();
}

int BalancedLinesLayout::heightForWidth(int width) const
{
    if (m_items.isEmpty())
        return 0;
    const QMargins margins = contentsMargins();
    QLayoutItem* text = m_items.first();
    const int available = width - margins.left() - margins.right();
    return heightAt(text, BalancedLinesLayout::width(text, available)) + margins.top() + margins.bottom();
}

QSize BalancedLinesLayout::sizeHint() const
{
    // With no width proposed there is nothing to balance: the text's own size.
    if (m_items.isEmpty())
        return QSize(0, 0);
    const QMargins margins = contentsMargins();
    return m_items.first()->sizeHint().grownBy(margins);
}

QSize BalancedLinesLayout::minimumSize() const
{
    if (m_items.isEmpty())
        return QSize(0, 0);
    const QMargins margins = contentsMargins();
    return m_items.first()->minimumSize().grownBy(margins);
}

void BalancedLinesLayout::setGeometry(const QRect& rect)
{
    QLayout::setGeometry(rect);
    if (m_items.isEmpty())
        return;
    const QRect area = rect.marginsRemoved(contentsMargins());
    QLayoutItem* text = m_items.first();
    const int balanced = width(text, area.width());
    const int height = heightAt(text, balanced);
    // Top centre of the text at the top middle of the area.
    const int left = area.left() + (area.width() - balanced) / 2;
    text->setGeometry(QRect(left, area.top(), balanced, height));
}

} // namespace InterfaceComponents
