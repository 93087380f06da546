#pragma once

#include "UserDefaults.h"

#include <QString>

#include <optional>

namespace PermissionKit {

// The defaults that hold the permission layer's asked flags and resume record. Each read or
// write opens them afresh: the named suite when `suiteName` is given and can be opened, else
// the application's standard defaults. A suite is a settings file of its own beside the
// standard one; a name that is empty, starts with a dot or contains a path separator cannot be
// opened, and such a name falls back to the standard defaults without complaint.
Platform::UserDefaults permissionDefaults(const std::optional<QString>& suiteName);

} // namespace PermissionKit
