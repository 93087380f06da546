#pragma once

#include <QColor>

class QAbstractButton;
class QWidget;

namespace InterfaceComponents {

// Where a styled button sits: on its own (a glass capsule) or inline with other content
// (borderless, only its tinted label), which is how toolbars and rows of text use them.
enum class ButtonPlacement { standalone, inlined };

// The look a button ends up with. Both glass styles become borderless when inlined, so an
// inlined glass button and an inlined prominent glass button look the same. Bordered prominent
// is the plain accent-filled default button of forms and onboarding pages.
enum class ButtonLook { standard, borderless, glass, prominentGlass, borderedProminent };

enum class ControlSize { regular, large };

enum class ButtonBorderShape { capsule, circle };

// Gives the button the glass look: a translucent capsule whose label is tinted with the accent
// colour. Inlined, the button is borderless.
void glassButton(QAbstractButton* button, ButtonPlacement placement);

// Gives the button the prominent glass look: a capsule filled with the accent colour and a
// white label. Inlined, the button is borderless, the same as an inlined glass button.
void prominentGlassButton(QAbstractButton* button, ButtonPlacement placement);

// Gives the button the bordered prominent look: a rounded rectangle filled with the accent
// colour and a white label.
void borderedProminentButton(QAbstractButton* button);

// The look the button was given; `standard` for a button the functions above never touched.
ButtonLook buttonLook(const QAbstractButton* button);

// A large control is taller with more room around its label; applies to `widget` and to every
// button inside it, including buttons added later through it (they read it from their parents).
void setControlSize(QWidget* widget, ControlSize size);
ControlSize controlSize(const QWidget* widget);

void setBorderShape(QAbstractButton* button, ButtonBorderShape shape);
ButtonBorderShape borderShape(const QAbstractButton* button);

// Labels of glass and borderless buttons are tinted with the accent colour; a button with its
// tint cleared draws its label in the primary text colour instead.
void clearTint(QAbstractButton* button);
bool isTintCleared(const QAbstractButton* button);

// The colour the button's label and symbol are drawn in for its look, tint and state.
QColor labelColor(const QAbstractButton* button);

} // namespace InterfaceComponents
