/*
 * Builds the secondary onboarding button: the title is translated in the "InterfaceComponents"
 * context, the button is glass with its tint cleared, and Escape is bound only on request.
 */
#include "OnboardingWayPastButton.h"

#include "ButtonStyles.h"

#include <QCoreApplication>

namespace InterfaceComponents {

OnboardingWayPastButton::OnboardingWayPastButton(
    const char* title, const QString& identifier, Cancels cancels, std::function<void()> action, QWidget* parent)
    : QPushButton(QCoreApplication::translate("InterfaceComponents", title), parent)
{
    setObjectName(identifier);
    glassButton(this, ButtonPlacement::standalone);
    clearTint(this);
    // Escape is bound only for Cancels::yes; Cancels::no leaves the button without a shortcut.
    if (cancels == Cancels::yes)
        setShortcut(QKeySequence(Qt::Key_Escape));
    if (action)
        connect(this, &QAbstractButton::clicked, this, [action = std::move(action)] { action(); });
}

} // namespace InterfaceComponents
