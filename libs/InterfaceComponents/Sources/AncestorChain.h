#pragma once

#include <QList>
#include <QPointer>
#include <QWidget>

namespace InterfaceComponents {

// Lets an invisible helper view notice when it, or any view above it, is moved: Qt tells only
// the moved widget itself about a new parent, so the helper filters the events of every
// ancestor and refollows the chain after each move.
class AncestorChain {
public:
    // Installs `filter` on every ancestor of `widget`, and removes it from those followed before.
    void follow(QWidget* widget, QObject* filter);

    // The window `widget` is shown in: its top-level widget when that is on screen and is not
    // `widget` itself. Qt counts every parentless widget as a window, so a merely detached view
    // would otherwise look like one.
    static QWidget* shownWindow(QWidget* widget);

private:
    QList<QPointer<QWidget>> m_ancestors;
};

} // namespace InterfaceComponents
