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
    m_ancestors.follow(this, this);
    identifyWindow(Naming::whenNew);
}

void WindowIdentifying::setWindowIdentifier(const QString& identifier)
{
    m_windowIdentifier = identifier;
    identifyWindow(Naming::always);
}

bool WindowIdentifying::event(QEvent* event)
{
    if (event->type() == QEvent::ParentChange) {
        m_ancestors.follow(this, this);
        identifyWindow(Naming::whenNew);
    }
    return QWidget::event(event);
}

bool WindowIdentifying::eventFilter(QObject* watched, QEvent* event)
{
    // An ancestor that moves takes us into another window; a window that appears is one we
    // may name now.
    if (event->type() == QEvent::ParentChange) {
        m_ancestors.follow(this, this);
        identifyWindow(Naming::whenNew);
    } else if (event->type() == QEvent::Show && watched == window()) {
        identifyWindow(Naming::whenNew);
    }
    return false;
}

void WindowIdentifying::identifyWindow(Naming naming)
{
    // Only a window on screen is named; a hidden one is named when it appears.
    QWidget* top = AncestorChain::shownWindow(this);
    if (!top)
        return;
    if (top == m_identified && naming == Naming::whenNew)
        return;
    m_identified = top;
    top->setObjectName(m_windowIdentifier);
}

WindowIdentifying* windowAccessibilityIdentifier(QWidget* view, const QString& identifier)
{
    return new WindowIdentifying(identifier, view);
}

} // namespace InterfaceComponents
