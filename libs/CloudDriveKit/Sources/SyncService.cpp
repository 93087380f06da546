#include "SyncService.h"

namespace CloudDriveKit {

namespace {

// Nothing on this machine is synced by a service we can ask: resource values are absent,
// so every existing file counts as current, and there are no conflict versions. The copies
// that Linux sync tools leave under other names are handled by the readers' naming rules.
class LocalSyncService final : public SyncService {
public:
    std::optional<ResourceValues> resourceValues(const QString&) const override { return ResourceValues {}; }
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
