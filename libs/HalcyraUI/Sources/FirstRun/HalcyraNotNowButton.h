#pragma once

#include "OnboardingWayPastButton.h"

namespace HalcyraUI {

// "Not Now" on an account page: lets the user past it, and answers Escape as well.
class HalcyraNotNowButton final : public InterfaceComponents::OnboardingWayPastButton {
    Q_OBJECT

public:
    HalcyraNotNowButton(const QString& identifier, std::function<void()> action, QWidget* parent = nullptr);
};

} // namespace HalcyraUI
