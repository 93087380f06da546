/*
 * Answers assistive technology about a menu tool button by reading the button's current menu on
 * each call, so a menu set or removed later shows up in the children, state and actions.
 */
#include "MenuButtonAccessible.h"

#include <QMenu>

namespace corvia {

MenuButtonAccessible::MenuButtonAccessible(QToolButton* button)
    : QAccessibleWidget(button, QAccessible::ButtonMenu)
{
}

QToolButton* MenuButtonAccessible::button() const
{
    return static_cast<QToolButton*>(widget());
}

int MenuButtonAccessible::childCount() const
{
    return button()->menu() ? 1 : 0;
}

QAccessibleInterface* MenuButtonAccessible::child(int index) const
{
    QMenu* menu = button()->menu();
    // Index 0 is the only child, and only while a menu is set; any other index gives null.
    return index == 0 && menu ? QAccessible::queryAccessibleInterface(menu) : nullptr;
}

int MenuButtonAccessible::indexOfChild(const QAccessibleInterface* child) const
{
    // The match is by the menu object itself; anything else, null included, gives -1.
    return child && button()->menu() && child->object() == button()->menu() ? 0 : -1;
}

QAccessible::State MenuButtonAccessible::state() const
{
    QAccessible::State state = QAccessibleWidget::state();
    state.hasPopup = true;
    // Expanded follows whether the menu is on screen right now.
    state.expanded = button()->menu() && button()->menu()->isVisible();
    return state;
}

QStringList MenuButtonAccessible::actionNames() const
{
    QStringList names = QAccessibleWidget::actionNames();
    // Listed first and only while it could run; doAction checks the same conditions again, since
    // they may change between the two calls.
    if (button()->isEnabled() && button()->menu())
        names.prepend(showMenuAction());
    return names;
}

void MenuButtonAccessible::doAction(const QString& name)
{
    if (name != showMenuAction()) {
        QAccessibleWidget::doAction(name);
        return;
    }
    // The menu runs its own event loop; the request that asked for it is answered first.
    if (button()->isEnabled() && button()->menu())
        QMetaObject::invokeMethod(button(), &QToolButton::showMenu, Qt::QueuedConnection);
}

} // namespace corvia
