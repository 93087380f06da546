#pragma once

#include <QColor>
#include <QFont>
#include <QPalette>

class QWidget;

namespace InterfaceComponents {

// The named text styles the shared views use. Sizes are in device-independent pixels, the
// same unit as every layout constant of the views, so text and spacing keep their proportions.
enum class TextStyle {
    largeTitle, // 26, used bold for page titles
    title, // 22
    title2, // 17
    title3, // 15
    headline, // 13 semibold
    body, // 13
    callout, // 12
    subheadline, // 11
    footnote, // 10
    caption, // 10
    caption2, // 10
};

QFont textStyleFont(TextStyle style);

// Secondary text (messages, details, notices) is the primary text colour at 72 % opacity,
// so it follows light and dark palettes without a colour of its own.
QColor secondaryTextColor(const QPalette& palette);

// Gives `widget` (usually a label) the secondary text colour of its current palette.
void useSecondaryTextColor(QWidget* widget);

// The accent colour that tints symbols and prominent buttons.
QColor tintColor(const QPalette& palette);

} // namespace InterfaceComponents
