#include "WindowIdentifying.h"

#include <QEvent>

namespace InterfaceComponents {

WindowIdentifying::WindowIdentifying(const QString& windowIdentifier, QWidget* host)
    : QWidget(host)
    , m_windowIdentifier(windowIdentifier)
{
    // It draws nothing, takes no room and is no accessibility element: hidden and zero-sized.
    setGeometry(0, 0, 0, 0);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    hide();
    followAncestors();
    identifyWindow(false);
}

void WindowIdentifying::setWindowIdentifier(const QString& identifier)
{
    m_windowIdentifier = identifier;
    identifyWindow(true);
}

bool WindowIdentifying::event(QEvent* event)
{
    if (event->type() == QEvent::ParentChange) {
        followAncestors();
        identifyWindow(false);
    }
    return QWidget::event(event);
}

bool WindowIdentifying::eventFilter(QObject* watched, QEvent* event)
{
    // An ancestor that moves takes us into another window; a window that appears is one we
    // may name now.
    if (event->type() == QEvent::ParentChange) {
        followAncestors();
        identifyWindow(false);
    } else if (event->type() == QEvent::Show && watched == window()) {
        identifyWindow(false);
    }
    return false;
}

void WindowIdentifying::followAncestors()
{
    for (const QPointer<QWidget>& ancestor : std::as_const(m_ancestors))
        if (ancestor)
            ancestor->removeEventFilter(this);
    m_ancestors.clear();
    for (QWidget* ancestor = parentWidget(); ancestor; ancestor = ancestor->parentWidget()) {
        ancestor->installEventFilter(this);
        m_ancestors.append(ancestor);
    }
}

void WindowIdentifying::identifyWindow(bool force)
{
    // Every parentless widget counts as a window to Qt, so a host that is merely detached would
    // look like one; only a window that is on screen is named, and a hidden one when it appears.
    QWidget* top = window();
    if (top == this || !top->isVisible())
        return;
    if (top == m_identified && !force)
        return;
    m_identified = top;
    top->setObjectName(m_windowIdentifier);
}

WindowIdentifying* windowAccessibilityIdentifier(QWidget* view, const QString& identifier)
{
    return new WindowIdentifying(identifier, view);
}

} // namespace InterfaceComponents
