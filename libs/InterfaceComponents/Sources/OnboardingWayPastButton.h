#pragma once

#include <QPushButton>

#include <functional>

namespace InterfaceComponents {

// The secondary button that lets the user past an onboarding page ("Not Now", "Skip"): glass,
// with an untinted label. When it `cancels`, Escape activates it; two cancelling buttons in one
// window compete for Escape and neither wins. `title` is a translation key in the
// "InterfaceComponents" context; the object name is `identifier`.
class OnboardingWayPastButton : public QPushButton {
    Q_OBJECT
public:
    enum class Cancels { no, yes };

    OnboardingWayPastButton(const char* title, const QString& identifier, Cancels cancels, std::function<void()> action,
        QWidget* parent = nullptr);
};

} // namespace InterfaceComponents
