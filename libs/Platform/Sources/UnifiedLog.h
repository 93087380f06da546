#pragma once

#include <QLoggingCategory>
#include <QString>

namespace Platform {

// The logging category of one component, named "<subsystem>.<category>" as the system log
// groups it. Categories are created on first use and live for the rest of the process, so
// the reference can be kept. Use it with Qt's category macros:
//     qCInfo(Platform::logCategory("PermissionKit", "permissions")) << "...";
const QLoggingCategory& logCategory(const QString& subsystem, const QString& category);

} // namespace Platform
