#pragma once

#include <QLoggingCategory>

namespace PermissionKit {

// The log of the permission layer: the application's identifier as subsystem ("PermissionKit"
// when the application has none) and the category "permissions". The application's identifier
// is its organisation domain, which start-up sets to the reverse-DNS identifier.
const QLoggingCategory& permissionsLog();

} // namespace PermissionKit
