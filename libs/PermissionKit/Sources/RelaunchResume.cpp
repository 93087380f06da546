/*
 * Writes the resume record as one map into the chosen defaults, replacing any earlier record.
 */
#include "RelaunchResume.h"

#include "PermissionDefaults.h"

#include <QVariantMap>

namespace PermissionKit {

void RelaunchResume::save(const QString& token, const QDateTime& at) const
{
    QVariantMap record;
    record.insert(QStringLiteral("token"), token);
    // Milliseconds become fractional seconds, so 1500 ms is stored as 1.5.
    record.insert(QStringLiteral("saved"), double(at.toMSecsSinceEpoch()) / 1000.0);
    permissionDefaults(suiteName).setValue(key, record);
}

} // namespace PermissionKit
