/*
 * Makes "Not Now" a way-past button marked as cancelling, so it answers Escape as well as clicks.
 */
#include "HalcyraNotNowButton.h"

namespace HalcyraUI {

HalcyraNotNowButton::HalcyraNotNowButton(const QString& identifier, std::function<void()> action, QWidget* parent)
    : OnboardingWayPastButton(
        QT_TRANSLATE_NOOP("InterfaceComponents", "Not Now"), identifier, Cancels::yes, std::move(action), parent)
{
}

} // namespace HalcyraUI
