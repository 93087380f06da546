/*
 * Supplies the permission layer's log category, named after the application's organisation domain.
 */
#include "PermissionLog.h"

#include "UnifiedLog.h"

#include <QCoreApplication>

namespace PermissionKit {

const QLoggingCategory& permissionsLog()
{
    QString subsystem = QCoreApplication::organizationDomain();
    // An unset domain would leave the subsystem empty, so a fixed name is used.
    if (subsystem.isEmpty())
        subsystem = QStringLiteral("PermissionKit");
    return Platform::logCategory(subsystem, QStringLiteral("permissions"));
}

} // namespace PermissionKit
