#pragma once

#include "SilentUpdaterUserDriver.h"

namespace UpdaterKit {

// The confirmation asked before an inline update installs, when the host brings none: an
// application-modal alert "Install Update" with "Update and Relaunch" and "Cancel". The
// completion gets true exactly for "Update and Relaunch"; the version is not shown.
SilentUpdaterUserDriver::ConfirmInstall defaultUpdateConfirmation();

} // namespace UpdaterKit
