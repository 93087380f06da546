/*
 * Keeps one event filter installed on the current chain of a widget's ancestors, and finds the
 * on-screen window a widget sits in.
 */
#include "AncestorChain.h"

namespace InterfaceComponents {

void AncestorChain::follow(QWidget* widget, QObject* filter)
{
    // Unfollows the old chain first; QPointer skips ancestors destroyed since.
    for (const QPointer<QWidget>& ancestor : std::as_const(m_ancestors))
        if (ancestor)
            ancestor->removeEventFilter(filter);
    m_ancestors.clear();
    for (QWidget* ancestor = widget->parentWidget(); ancestor; ancestor = ancestor->parentWidget()) {
        ancestor->installEventFilter(filter);
        m_ancestors.append(ancestor);
    }
}

QWidget* AncestorChain::shownWindow(QWidget* widget)
{
    QWidget* top = widget->window();
    return top != widget && top->isVisible() ? top : nullptr;
}

} // namespace InterfaceComponents
