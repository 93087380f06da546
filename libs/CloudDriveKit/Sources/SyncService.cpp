#include "SyncService.h"

#include <QFileInfo>

namespace CloudDriveKit {

namespace {

// Where Syncthing writes a file it is downloading before it renames it into place:
// ".syncthing.<name>.tmp" beside it.
QString syncthingPartial(const QString& path)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    return path.left(slash + 1) + QStringLiteral(".syncthing.") + path.mid(slash + 1) + QStringLiteral(".tmp");
}

// No sync service on this machine answers questions, so a file counts as synced only while a
// sync tool is seen bringing it: Syncthing's partial download beside it. Such a file is still
// downloading when nothing is at its place yet, and downloaded (a copy here, a newer one on its
// way) when there is. Every other file is plain: current when it exists. There are no conflict
// versions: the copies that Linux sync tools leave under other names are handled by the
// readers' naming rules.
class LocalSyncService final : public SyncService {
public:
    std::optional<ResourceValues> resourceValues(const QString& path) const override
    {
        if (!QFileInfo::exists(syncthingPartial(path)))
            return ResourceValues {};
        return ResourceValues { true,
            QFileInfo::exists(path) ? DownloadingStatus::downloaded : DownloadingStatus::notDownloaded };
    }
    void startDownloading(const QString&) override { }
    std::optional<std::vector<std::shared_ptr<FileVersion>>> unresolvedConflictVersions(const QString&) const override
    {
        return std::nullopt;
    }
};

} // namespace

SyncService::~SyncService() = default;

std::shared_ptr<SyncService> SyncService::local()
{
    static const std::shared_ptr<SyncService> service = std::make_shared<LocalSyncService>();
    return service;
}

} // namespace CloudDriveKit
