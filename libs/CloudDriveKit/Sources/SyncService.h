#pragma once

#include "FileVersion.h"

#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace CloudDriveKit {

// What the system's file-sync service knows about files: whether a file is synced, whether
// its content is on this machine, how to fetch it, and the conflict versions kept beside it.
// CloudDrive and Conflicts ask it; they hold the logic, it only answers.
//
// Linux has no such service, so the one in use in production (local()) knows only the files
// a sync tool is seen downloading, and no versions. ScriptedSyncService answers as a test
// scripts it.
class SyncService {
public:
    enum class DownloadingStatus { current, downloaded, notDownloaded };

    struct ResourceValues {
        std::optional<bool> isUbiquitousItem;
        std::optional<DownloadingStatus> downloadingStatus;
    };

    virtual ~SyncService();

    // Both values of one item, asked for together; none when the request fails.
    virtual std::optional<ResourceValues> resourceValues(const QString& path) const = 0;
    // Asks for the item's content to be fetched; throws FileError when the request fails.
    virtual void startDownloading(const QString& path) = 0;
    // The item's unresolved conflict versions in the service's order; none when it has none.
    virtual std::optional<std::vector<std::shared_ptr<FileVersion>>> unresolvedConflictVersions(
        const QString& path) const = 0;

    // The service of this machine, shared by the whole process.
    static std::shared_ptr<SyncService> local();
};

} // namespace CloudDriveKit
