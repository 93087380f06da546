#pragma once

#include <QPushButton>

#include <functional>

namespace InterfaceComponents {

// The main action of an onboarding page: an accent-filled button, at least 160 pixels of label
// wide, that Return activates. Its object name is `identifier`; the title is shown verbatim.
class OnboardingPrimaryButton : public QPushButton {
    Q_OBJECT
public:
    OnboardingPrimaryButton(
        const QString& title, const QString& identifier, std::function<void()> action, QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
};

} // namespace InterfaceComponents
