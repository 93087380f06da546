/*
 * Decides a file's sync state from the service's resource values. When there are none, when the
 * file is not synced, or when no downloading status is given, a plain existence check decides. It
 * may also request a download, and it names each state for output.
 */
#include "CloudDrive.h"

#include <QFileInfo>

#include <exception>

namespace CloudDriveKit::CloudDrive {

ItemStatus status(const QString& path, Download download, const std::shared_ptr<SyncService>& service)
{
    const auto values = service->resourceValues(path);
    // An unsynced file, or missing values, leave only existence to decide between current and
    // missing.
    if (!values || !values->isUbiquitousItem.value_or(false) || !values->downloadingStatus)
        return QFileInfo::exists(path) ? ItemStatus::current : ItemStatus::missing;
    switch (*values->downloadingStatus) {
    case SyncService::DownloadingStatus::current:
    case SyncService::DownloadingStatus::downloaded:
        return ItemStatus::current;
    case SyncService::DownloadingStatus::notDownloaded:
        break;
    }
    // With Download::leave, the same downloading answer comes back without asking the service for
    // anything.
    if (download == Download::start) {
        try {
            service->startDownloading(path);
        } catch (const std::exception&) {
            // The file is still not here; the next read asks again.
        }
    }
    return ItemStatus::downloading;
}

const char* toString(ItemStatus status)
{
    switch (status) {
    case ItemStatus::missing:
        return "missing";
    case ItemStatus::downloading:
        return "downloading";
    case ItemStatus::current:
        return "current";
    }
    // Reached only for a value outside the three enumerators.
    return "missing";
}

} // namespace CloudDriveKit::CloudDrive
