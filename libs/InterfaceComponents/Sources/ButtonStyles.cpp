/*
 * Stores a button's look, control size, border shape and tint-cleared flag as dynamic properties
 * on widgets, and reads them back with defaults when a property is unset. Each setter that can
 * change a button's size remeasures it, and applying a look also gives the button the shared
 * GlassButtonStyle. labelColor combines the look, the tint flag, and the enabled and pressed
 * states into the text colour.
 */
#include "ButtonStyles.h"

#include "GlassButtonStyle.h"
#include "TextStyle.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QEvent>
#include <QWidget>

namespace InterfaceComponents {

namespace {

// Enums are stored as int, so an unset property reads as an invalid QVariant and the getters fall
// back to their defaults.
constexpr const char* lookProperty = "interfaceComponentsButtonLook";
constexpr const char* sizeProperty = "interfaceComponentsControlSize";
constexpr const char* shapeProperty = "interfaceComponentsBorderShape";
constexpr const char* tintClearedProperty = "interfaceComponentsTintCleared";

// Buttons cache their size hint; a style change is what makes them measure again.
void remeasure(QAbstractButton* button)
{
    QEvent styleChange(QEvent::StyleChange);
    QCoreApplication::sendEvent(button, &styleChange);
    button->updateGeometry();
    button->update();
}

void applyLook(QAbstractButton* button, ButtonLook look)
{
    button->setProperty(lookProperty, int(look));
    // Hover and press change the glass, so the button must hear about the pointer.
    button->setAttribute(Qt::WA_Hover);
    button->setStyle(GlassButtonStyle::shared());
    remeasure(button);
}

} // namespace

void glassButton(QAbstractButton* button, ButtonPlacement placement)
{
    // Inlined placement drops the glass for a borderless look in both glass helpers.
    applyLook(button, placement == ButtonPlacement::inlined ? ButtonLook::borderless : ButtonLook::glass);
}

void prominentGlassButton(QAbstractButton* button, ButtonPlacement placement)
{
    applyLook(button, placement == ButtonPlacement::inlined ? ButtonLook::borderless : ButtonLook::prominentGlass);
}

void borderedProminentButton(QAbstractButton* button)
{
    applyLook(button, ButtonLook::borderedProminent);
}

ButtonLook buttonLook(const QAbstractButton* button)
{
    const QVariant look = button->property(lookProperty);
    return look.isValid() ? ButtonLook(look.toInt()) : ButtonLook::standard;
}

void setControlSize(QWidget* widget, ControlSize size)
{
    widget->setProperty(sizeProperty, int(size));
    // Remeasures every descendant button, since controlSize inherits the setting from the nearest
    // ancestor that has one; the widget itself is remeasured too when it is a button.
    for (QAbstractButton* button : widget->findChildren<QAbstractButton*>())
        remeasure(button);
    if (auto* button = qobject_cast<QAbstractButton*>(widget))
        remeasure(button);
}

ControlSize controlSize(const QWidget* widget)
{
    // The nearest setting wins, so a region can be made large and one control in it regular.
    for (const QWidget* current = widget; current; current = current->parentWidget()) {
        const QVariant size = current->property(sizeProperty);
        if (size.isValid())
            return ControlSize(size.toInt());
    }
    // Example: when no widget up the chain sets the property, a control is regular.
    return ControlSize::regular;
}

void setBorderShape(QAbstractButton* button, ButtonBorderShape shape)
{
    button->setProperty(shapeProperty, int(shape));
    remeasure(button);
}

ButtonBorderShape borderShape(const QAbstractButton* button)
{
    const QVariant shape = button->property(shapeProperty);
    return shape.isValid() ? ButtonBorderShape(shape.toInt()) : ButtonBorderShape::capsule;
}

void clearTint(QAbstractButton* button)
{
    button->setProperty(tintClearedProperty, true);
    // Only the colour changes, not the size, so a repaint is enough without remeasuring.
    button->update();
}

bool isTintCleared(const QAbstractButton* button)
{
    return button->property(tintClearedProperty).toBool();
}

QColor labelColor(const QAbstractButton* button)
{
    const QPalette& palette = button->palette();
    QColor color;
    switch (buttonLook(button)) {
    case ButtonLook::standard:
        color = palette.color(QPalette::ButtonText);
        break;
    case ButtonLook::prominentGlass:
    case ButtonLook::borderedProminent:
        color = palette.color(QPalette::HighlightedText);
        break;
    case ButtonLook::borderless:
    case ButtonLook::glass:
        color = isTintCleared(button) ? palette.color(QPalette::WindowText) : tintColor(palette);
        break;
    }
    // Disabled fades the alpha to 40 %, e.g. 1.0 to 0.4; pressing dims it to 60 % only for
    // borderless buttons, and other looks keep their colour when down.
    if (!button->isEnabled())
        color.setAlphaF(color.alphaF() * 0.4f);
    else if (button->isDown() && buttonLook(button) == ButtonLook::borderless)
        color.setAlphaF(color.alphaF() * 0.6f);
    return color;
}

} // namespace InterfaceComponents
