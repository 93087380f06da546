/*
 * Gives no account tab, whatever account is passed.
 */
#include "ShellAccountTab.h"

namespace corvia {

std::optional<SettingsAccountTab> accountSettingsTab(QObject*)
{
    return std::nullopt;
}

} // namespace corvia
