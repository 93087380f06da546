#pragma once

#include "FileVersion.h"
#include "SyncService.h"

#include <QString>

#include <memory>
#include <vector>

namespace CloudDriveKit {

class CoordinatedFolder;

// The conflict versions that a sync service keeps beside a file.
namespace Conflicts {

using Versions = std::vector<std::shared_ptr<FileVersion>>;

// The unresolved conflict versions of the file at `path`, in the service's order; empty for
// a file that has none or does not exist. Never fails.
Versions versions(const QString& path, const std::shared_ptr<SyncService>& service = SyncService::local());

// Marks each version resolved and removes it, in order, inside one coordinated write of
// `path` through `folder` (directly when the folder does not coordinate). An empty list does
// nothing, not even coordinate. The first removal that fails ends the loop and is thrown: that
// version stays flagged resolved but present, later ones stay untouched.
void resolve(const Versions& versions, const QString& path, CoordinatedFolder& folder);

} // namespace Conflicts

} // namespace CloudDriveKit
