/*
 * Reads a file's unresolved conflict versions from a sync service and resolves them by flagging
 * and then removing each one, all inside a single coordinated write of that file.
 */
#include "Conflicts.h"

#include "CoordinatedFolder.h"

namespace CloudDriveKit::Conflicts {

Versions versions(const QString& path, const std::shared_ptr<SyncService>& service)
{
    return service->unresolvedConflictVersions(path).value_or(Versions {});
}

void resolve(const Versions& versions, const QString& path, CoordinatedFolder& folder)
{
    if (versions.empty())
        return;
    folder.write(path, [&](const QString&) {
        for (const auto& version : versions) {
            version->setResolved(true);
            version->remove();
        }
    });
}

} // namespace CloudDriveKit::Conflicts
