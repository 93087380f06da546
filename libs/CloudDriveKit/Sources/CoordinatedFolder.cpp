#include "CoordinatedFolder.h"

#include "FolderWatcher.h"
#include "PosixFiles.h"
#include "UnifiedLog.h"
#include "UuidText.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include <cerrno>
#include <fcntl.h>
#include <mutex>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace CloudDriveKit {

using PosixFiles::exists;

namespace {

std::function<void(CoordinatedFolder::ReplaceStep)>& stepObserver()
{
    static std::function<void(CoordinatedFolder::ReplaceStep)> observer;
    return observer;
}

void reached(CoordinatedFolder::ReplaceStep step)
{
    if (stepObserver())
        stepObserver()(step);
}

QByteArray nativePath(const QString& path)
{
    return QFile::encodeName(path);
}

QString parentOf(const QString& path)
{
    return QFileInfo(path).absolutePath();
}

// The folder's advisory lock, held for one coordinated call. It is taken on the folder itself,
// or on its nearest existing parent while the folder does not exist yet.
class FolderLock {
public:
    FolderLock(const QString& folder, bool exclusive)
    {
        QString path = folder;
        for (;;) {
            m_fd = ::open(nativePath(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            if (m_fd >= 0 || errno != ENOENT || path == parentOf(path))
                break;
            path = parentOf(path);
        }
        if (m_fd < 0) {
            m_error = errno;
            return;
        }
        while (::flock(m_fd, exclusive ? LOCK_EX : LOCK_SH) != 0) {
            if (errno != EINTR) {
                m_error = errno;
                return;
            }
        }
    }
    ~FolderLock()
    {
        if (m_fd >= 0)
            ::close(m_fd); // closing releases the lock
    }
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

    int error() const { return m_error; }

private:
    int m_fd = -1;
    int m_error = 0;
};

} // namespace

CoordinatedFolder::CoordinatedFolder(QString url, bool coordinates, Changed changed)
    : m_url(QDir::cleanPath(url))
    , m_coordinates(coordinates)
    , m_changed(std::move(changed))
    , m_queue(QStringLiteral("CoordinatedFolder ") + QFileInfo(m_url).fileName())
{
}

CoordinatedFolder::~CoordinatedFolder()
{
    stop();
}

void CoordinatedFolder::start()
{
    if (!m_coordinates)
        return;
    std::lock_guard lock(m_watcherMutex);
    if (m_watcher)
        return;
    m_delivering = true;
    m_watcher = std::make_unique<FolderWatcher>(m_url, [this](const QString& path) { deliver(path); });
    if (!m_watcher->start())
        qCWarning(Platform::logCategory(QStringLiteral("CloudDriveKit"), QStringLiteral("presenter")))
            << "Changes made by others to" << m_url << "will not be noticed";
}

void CoordinatedFolder::stop()
{
    std::lock_guard lock(m_watcherMutex);
    if (!m_watcher)
        return;
    m_delivering = false;
    m_watcher->stop();
    m_watcher.reset();
}

void CoordinatedFolder::deliver(const QString& path)
{
    m_queue.run([this, path] {
        if (m_delivering)
            m_changed(path);
    });
}

void CoordinatedFolder::setReplaceStepObserver(std::function<void(ReplaceStep)> observer)
{
    stepObserver() = std::move(observer);
}

std::exception_ptr CoordinatedFolder::coordinate(Access access, const QString& target,
                                                 const std::function<void(const QString&)>& accessor)
{
    if (!m_coordinates) {
        accessor(target);
        return nullptr;
    }
    FolderLock lock(m_url, access == Access::writing);
    if (lock.error() != 0)
        return std::make_exception_ptr(FileError::system(lock.error(), QStringLiteral("coordinate access to"), target));
    accessor(target);
    return nullptr;
}

QString CoordinatedFolder::stagingDirectory() const
{
    // Beside the folder rather than in /tmp: rename(2) only works within one file system,
    // and outside the folder so that staging is never seen as a change of it.
    const QString root = parentOf(m_url) + QStringLiteral("/.CoordinatedFolder");
    if (!QDir().mkpath(root))
        throw FileError::system(exists(root) ? ENOTDIR : (errno ? errno : EACCES), QStringLiteral("create"), root);
    const QString staging = root + QLatin1Char('/') + Platform::uuidText(QUuid::createUuid());
    if (::mkdir(nativePath(staging).constData(), 0700) != 0)
        throw FileError::system(errno, QStringLiteral("create"), staging);
    std::lock_guard lock(m_watcherMutex);
    if (m_watcher)
        m_watcher->watchOwnFolder(staging);
    return staging;
}

void CoordinatedFolder::replace(const QString& path, const QByteArray& data)
{
    const QString staging = stagingDirectory();
    const QString staged = staging + QLatin1Char('/') + QFileInfo(path).fileName();
    try {
        PosixFiles::writeNewFile(staged, data);
        reached(ReplaceStep::staged);
        write(path, [&](const QString& location) { install(staged, location); });
    } catch (...) {
        QDir(staging).removeRecursively();
        throw;
    }
    QDir(staging).removeRecursively();
}

void CoordinatedFolder::install(const QString& staged, const QString& target) const
{
    PosixFiles::flushFile(staged);
    reached(ReplaceStep::flushed);

    // Missing parent folders are built in the staging folder and moved in as a whole, so that
    // creating them is one of our own moves, which is not reported back to us.
    QString existing = parentOf(target);
    QStringList missing;
    while (!exists(existing) && existing != parentOf(existing)) {
        missing.prepend(QFileInfo(existing).fileName());
        existing = parentOf(existing);
    }
    if (missing.isEmpty()) {
        PosixFiles::rename(staged, target, QStringLiteral("replace"), target);
    } else {
        const QString staging = parentOf(staged);
        const QString parked = staging + QLatin1Char('/') + Platform::uuidText(QUuid::createUuid());
        PosixFiles::rename(staged, parked, QStringLiteral("replace"), target);
        const QString tree = staging + QLatin1Char('/') + missing.join(QLatin1Char('/'));
        if (!QDir().mkpath(tree))
            throw FileError::system(EACCES, QStringLiteral("create"), tree);
        const QString moved = tree + QLatin1Char('/') + QFileInfo(target).fileName();
        PosixFiles::rename(parked, moved, QStringLiteral("replace"), target);
        for (QString folder = tree; folder != staging; folder = parentOf(folder))
            PosixFiles::flushFolder(folder);
        const QString top = staging + QLatin1Char('/') + missing.first();
        if (::rename(nativePath(top).constData(), nativePath(existing + QLatin1Char('/') + missing.first()).constData())
            != 0) {
            if (errno != EEXIST && errno != ENOTEMPTY)
                throw FileError::system(errno, QStringLiteral("replace"), target);
            // Someone else created the folders meanwhile; fill them in instead.
            if (!QDir().mkpath(parentOf(target)))
                throw FileError::system(EACCES, QStringLiteral("create"), parentOf(target));
            PosixFiles::rename(moved, target, QStringLiteral("replace"), target);
        }
    }
    reached(ReplaceStep::installed);
    PosixFiles::flushFolder(missing.isEmpty() ? parentOf(target) : existing);
    reached(ReplaceStep::folderFlushed);
}

void CoordinatedFolder::remove(const QString& path)
{
    write(path, [&](const QString& location) {
        if (!exists(location))
            return;
        // Moving the file out first makes its removal one of our own moves, which is not
        // reported back to us; only then is it deleted.
        const QString staging = stagingDirectory();
        const QString parked = staging + QLatin1Char('/') + QFileInfo(location).fileName();
        if (::rename(nativePath(location).constData(), nativePath(parked).constData()) != 0) {
            const int error = errno;
            if (error == EXDEV) {
                if (::unlink(nativePath(location).constData()) != 0 && errno != ENOENT) {
                    const int unlinkError = errno;
                    QDir(staging).removeRecursively();
                    throw FileError::system(unlinkError, QStringLiteral("delete"), location);
                }
            } else if (error != ENOENT) {
                QDir(staging).removeRecursively();
                throw FileError::system(error, QStringLiteral("delete"), location);
            }
        }
        QDir(staging).removeRecursively();
        try {
            PosixFiles::flushFolder(parentOf(location));
        } catch (const FileError&) {
            // The file is gone from the folder either way; only its durability is in doubt.
        }
    });
}

} // namespace CloudDriveKit
