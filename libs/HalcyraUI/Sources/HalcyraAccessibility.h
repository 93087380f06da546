#pragma once

#include <QAccessibleWidget>

class QWidget;

namespace HalcyraUI {

// Takes `widget` and everything in it out of what assistive technology reads: it reports itself
// invisible and has no children. For decoration whose meaning the texts beside it carry.
void hideFromAccessibility(QWidget* widget);
bool isHiddenFromAccessibility(const QWidget* widget);

// A widget that assistive technology reads as one element: whatever is inside it is not
// offered on its own.
class HalcyraLeafAccessible : public QAccessibleWidget {
public:
    using QAccessibleWidget::QAccessibleWidget;

    int childCount() const override { return 0; }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
};

} // namespace HalcyraUI
