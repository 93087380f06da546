#pragma once

#include "SettingsAccountTab.h"

#include <optional>

class QObject;

namespace corvia {

// The account service's tab of the settings window for `account`, built 480 points wide; none
// while the application runs without one (the settings window then shows only General).
std::optional<SettingsAccountTab> accountSettingsTab(QObject* account);

} // namespace corvia
