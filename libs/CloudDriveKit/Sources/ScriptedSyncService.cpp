/*
 * Answers sync-service questions from tables that a test fills through setters, each keyed by a
 * normalized path, with one mutex guarding all of them. Conflict versions are files with UUID
 * names in the versions folder, kept per path in the order they were added. Removing a version
 * deletes its file and flags it, so presentVersions and unresolvedConflictVersions skip it from
 * then on. A version can be scripted to fail removal with a given errno.
 */
#include "ScriptedSyncService.h"

#include "FileError.h"
#include "UuidText.h"

#include <QDir>
#include <QFile>
#include <QUuid>

#include <atomic>
#include <cerrno>

namespace CloudDriveKit {

namespace {

// Normalizes a path into a table key. A relative path is resolved against the current directory,
// then cleanPath collapses ".", ".." and doubled slashes. So with /cwd as the current folder,
// "a/./b.json" and "/cwd/a/b.json" land on one entry.
QString key(const QString& path)
{
    return QDir::cleanPath(QDir::isAbsolutePath(path) ? path : QDir::current().absoluteFilePath(path));
}

} // namespace

// Its flags are atomics because remove and setResolved run without the service's mutex.
class ScriptedSyncService::Version final : public FileVersion {
public:
    explicit Version(QString url)
        : m_url(std::move(url))
    {
    }

    QString url() const override { return m_url; }
    bool isResolved() const override { return m_resolved; }
    void setResolved(bool resolved) override { m_resolved = resolved; }
    void remove() override
    {
        // A scripted error number takes precedence and leaves both the file and the removed flag
        // untouched.
        if (m_removalError != 0)
            throw FileError::system(m_removalError, QStringLiteral("remove the version"), m_url);
        // A file that is already gone counts as removed. EACCES is reported only when the file is
        // still there after the failed remove.
        if (!QFile::remove(m_url) && QFile::exists(m_url))
            throw FileError::system(EACCES, QStringLiteral("remove the version"), m_url);
        m_removed = true;
    }

    bool isRemoved() const { return m_removed; }
    void setRemovalError(int error) { m_removalError = error; }

private:
    QString m_url;
    std::atomic<bool> m_resolved = false;
    std::atomic<bool> m_removed = false;
    std::atomic<int> m_removalError = 0;
};

ScriptedSyncService::ScriptedSyncService(QString versionsFolder)
    : m_versionsFolder(std::move(versionsFolder))
{
}

void ScriptedSyncService::setSynced(const QString& path, DownloadingStatus status)
{
    std::lock_guard lock(m_mutex);
    // insert replaces any earlier status for the same key.
    m_synced.insert(key(path), status);
}

void ScriptedSyncService::setRequestFails(const QString& path)
{
    std::lock_guard lock(m_mutex);
    // Only the key's presence is checked by resourceValues; the stored bool is never read.
    m_failingRequests.insert(key(path), true);
}

void ScriptedSyncService::setDownloadRequestsFail(bool fail)
{
    std::lock_guard lock(m_mutex);
    m_downloadRequestsFail = fail;
}

QStringList ScriptedSyncService::downloadRequests() const
{
    std::lock_guard lock(m_mutex);
    return m_downloadRequests;
}

std::shared_ptr<FileVersion> ScriptedSyncService::addVersion(const QString& path, const QByteArray& bytes)
{
    // The versions folder is made on demand. A folder that cannot be made shows up as the open
    // below failing, reported as EIO.
    QDir().mkpath(m_versionsFolder);
    const QString url = m_versionsFolder + QLatin1Char('/') + Platform::uuidText(QUuid::createUuid());
    QFile file(url);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        throw FileError::system(EIO, QStringLiteral("write"), url);
    // The file is written before the lock is taken; only the table insertion happens under the
    // mutex.
    auto version = std::make_shared<Version>(url);
    std::lock_guard lock(m_mutex);
    m_versions[key(path)].push_back(version);
    return version;
}

void ScriptedSyncService::setRemovalFails(const std::shared_ptr<FileVersion>& version, int errorNumber)
{
    // Precondition: version must come from this service's addVersion, since the cast is unchecked.
    std::static_pointer_cast<Version>(version)->setRemovalError(errorNumber);
}

std::vector<std::shared_ptr<FileVersion>> ScriptedSyncService::presentVersions(const QString& path) const
{
    std::lock_guard lock(m_mutex);
    std::vector<std::shared_ptr<FileVersion>> result;
    for (const auto& version : m_versions.value(key(path)))
        if (!version->isRemoved())
            result.push_back(version);
    return result;
}

std::optional<SyncService::ResourceValues> ScriptedSyncService::resourceValues(const QString& path) const
{
    std::lock_guard lock(m_mutex);
    const QString k = key(path);
    // A scripted request failure wins over any synced status for the same key.
    if (m_failingRequests.contains(k))
        return std::nullopt;
    const auto it = m_synced.constFind(k);
    // A path the service was told nothing about answers with both values empty, which reads as not
    // synced.
    if (it == m_synced.constEnd())
        return ResourceValues {};
    return ResourceValues { true, it.value() };
}

void ScriptedSyncService::startDownloading(const QString& path)
{
    std::lock_guard lock(m_mutex);
    // The request is recorded before the scripted failure is thrown, so downloadRequests counts
    // failed requests too.
    m_downloadRequests.append(key(path));
    if (m_downloadRequestsFail)
        throw FileError::system(ENETUNREACH, QStringLiteral("download"), path);
}

std::optional<std::vector<std::shared_ptr<FileVersion>>> ScriptedSyncService::unresolvedConflictVersions(
    const QString& path) const
{
    std::lock_guard lock(m_mutex);
    const auto it = m_versions.constFind(key(path));
    // A path that never had a version answers none. One whose versions are all removed or resolved
    // answers an empty list instead.
    if (it == m_versions.constEnd())
        return std::nullopt;
    std::vector<std::shared_ptr<FileVersion>> result;
    for (const auto& version : it.value())
        if (!version->isRemoved() && !version->isResolved())
            result.push_back(version);
    return result;
}

} // namespace CloudDriveKit
