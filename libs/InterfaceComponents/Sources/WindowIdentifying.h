#pragma once

#include "AncestorChain.h"

#include <QPointer>
#include <QWidget>

namespace InterfaceComponents {

// An invisible child that names the window its host view is shown in: the window's object name
// (its accessibility identifier) becomes `windowIdentifier`. It follows the host wherever it is
// moved, also when an ancestor is moved, and names each new window once it is on screen; a
// window it left keeps the name it was given. Only the object name is set: a window's own title
// and the name its geometry is saved under are left alone.
class WindowIdentifying : public QWidget {
    Q_OBJECT
public:
    WindowIdentifying(const QString& windowIdentifier, QWidget* host);

    const QString& windowIdentifier() const { return m_windowIdentifier; }
    // Stores a new identifier and, when the host is already in a window, names that window again.
    void setWindowIdentifier(const QString& identifier);

    // The window last named, if it still exists.
    QWidget* identifiedWindow() const { return m_identified; }

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Whether the window the host is in gets the name again when it already has it from us:
    // only a changed identifier needs that.
    enum class Naming { whenNew, always };
    void identifyWindow(Naming naming);

    QString m_windowIdentifier;
    AncestorChain m_ancestors;
    QPointer<QWidget> m_identified;
};

// Places a WindowIdentifying inside `view` and returns it, so the identifier can be changed later.
WindowIdentifying* windowAccessibilityIdentifier(QWidget* view, const QString& identifier);

} // namespace InterfaceComponents
