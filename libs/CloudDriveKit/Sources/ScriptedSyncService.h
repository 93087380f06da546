#pragma once

#include "SyncService.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

#include <mutex>

namespace CloudDriveKit {

// A sync service that answers as a test scripts it, so that code reading a synced folder can
// be tried against files still in the cloud, files whose status cannot be asked for, and
// conflict versions. Files it is told nothing about are not synced. Conflict versions keep
// their bytes as real files in `versionsFolder`. Safe to use from several threads.
class ScriptedSyncService final : public SyncService {
public:
    explicit ScriptedSyncService(QString versionsFolder);

    // The file at `path` is synced with this downloading status from now on.
    void setSynced(const QString& path, DownloadingStatus status);
    // Asking for the resource values of `path` fails from now on.
    void setRequestFails(const QString& path);
    // Download requests fail from now on (they are still recorded).
    void setDownloadRequestsFail(bool fail);
    // Every download requested so far, in order.
    QStringList downloadRequests() const;

    // Adds an unresolved conflict version of the file at `path` holding `bytes`.
    std::shared_ptr<FileVersion> addVersion(const QString& path, const QByteArray& bytes);
    // Removing `version` fails from now on with the given errno value.
    void setRemovalFails(const std::shared_ptr<FileVersion>& version, int errorNumber);
    // Every version of `path` that has not been removed, resolved or not, in order.
    std::vector<std::shared_ptr<FileVersion>> presentVersions(const QString& path) const;

    std::optional<ResourceValues> resourceValues(const QString& path) const override;
    void startDownloading(const QString& path) override;
    std::optional<std::vector<std::shared_ptr<FileVersion>>> unresolvedConflictVersions(
        const QString& path) const override;

private:
    class Version;

    QString m_versionsFolder;
    mutable std::mutex m_mutex;
    QHash<QString, DownloadingStatus> m_synced;
    QHash<QString, bool> m_failingRequests;
    bool m_downloadRequestsFail = false;
    QStringList m_downloadRequests;
    QHash<QString, std::vector<std::shared_ptr<Version>>> m_versions;
};

} // namespace CloudDriveKit
