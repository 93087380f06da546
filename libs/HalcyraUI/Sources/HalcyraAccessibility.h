#pragma once

class QWidget;

namespace HalcyraUI {

// Takes `widget` and everything in it out of what assistive technology reads: it reports itself
// invisible and has no children. For decoration whose meaning the texts beside it carry.
void hideFromAccessibility(QWidget* widget);
bool isHiddenFromAccessibility(const QWidget* widget);

} // namespace HalcyraUI
