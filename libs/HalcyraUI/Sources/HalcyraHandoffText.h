#pragma once

#include "HalcyraHandoff.h"

#include <QString>

// The texts of the handoff alerts. E-mail addresses in them wrap only at their natural seams.
namespace HalcyraUI::HalcyraHandoffText {

// "Switch to …?" when accepting replaces a signed-in account, else "Sign in as …?".
QString title(const HalcyraKit::HalcyraHandoff& handoff);
QString acceptTitle(const HalcyraKit::HalcyraHandoff& handoff);
QString message(const HalcyraKit::HalcyraHandoff& handoff);
QString errorTitle();
QString declineTitle();
QString errorButtonTitle();

} // namespace HalcyraUI::HalcyraHandoffText
