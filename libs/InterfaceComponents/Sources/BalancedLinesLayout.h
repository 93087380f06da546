#pragma once

#include <QLayout>
#include <QList>

#include <functional>

namespace InterfaceComponents {

// Lays out one wrapped text so that its lines come out of similar length: it looks for the
// narrowest width, to within one pixel, at which the text needs no more height than at the
// full width, but never narrower than 80 % of the width, and centres the text at that width in
// the full width it claims. Only the first item is measured and placed; further items are
// ignored, and with no item the layout is empty.
class BalancedLinesLayout : public QLayout {
    Q_OBJECT
public:
    explicit BalancedLinesLayout(QWidget* parent = nullptr);
    ~BalancedLinesLayout() override;

    // The balanced width for an available width. `heightAt` measures the text's height at a
    // proposed width. Widths of 1 or less, and widths that are no number, are returned unchanged.
    static qreal width(const std::function<qreal(qreal)>& heightAt, qreal available);
    // The same for a layout item, measuring its height for width (rounded down to whole pixels).
    static int width(QLayoutItem* item, int available);

    void addItem(QLayoutItem* item) override;
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    int count() const override { return int(m_items.size()); }

    Qt::Orientations expandingDirections() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    void setGeometry(const QRect& rect) override;

private:
    QList<QLayoutItem*> m_items;
};

} // namespace InterfaceComponents
