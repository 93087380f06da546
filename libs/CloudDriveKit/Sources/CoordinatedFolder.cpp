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
#include <cstdio>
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

// One advisory lock (flock) on a folder, held until the value goes; closing the descriptor
// releases it.
class FolderLock {
public:
    // Takes the lock on `folder` with `operation` (LOCK_SH or LOCK_EX, with LOCK_NB not to wait);
    // `openFlags` are added to the folder's opening (O_NOFOLLOW not to go through a link).
    FolderLock(const QString& folder, int operation, int openFlags = 0)
    {
        m_fd = ::open(nativePath(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | openFlags);
        if (m_fd < 0) {
            m_error = errno;
            return;
        }
        while (::flock(m_fd, operation) != 0) {
            if (errno != EINTR) {
                m_error = errno;
                ::close(m_fd);
                m_fd = -1;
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

    // The errno value that kept the lock from being taken; 0 when it is held.
    int error() const { return m_error; }

private:
    int m_fd = -1;
    int m_error = 0;
};

// The lock of a coordinated call. It is taken on the folder itself, or on its nearest existing
// parent while the folder does not exist yet.
std::unique_ptr<FolderLock> coordinationLock(const QString& folder, bool exclusive)
{
    QString path = folder;
    for (;;) {
        auto lock = std::make_unique<FolderLock>(path, exclusive ? LOCK_EX : LOCK_SH);
        if (lock->error() != ENOENT || path == parentOf(path))
            return lock;
        path = parentOf(path);
    }
}

// Every staging folder lies in one hidden folder beside the coordinated folder, shared by all
// coordinated folders there: rename(2) only works within one file system, and outside the
// folder staging is never seen as a change of it.
QString stagingRoot(const QString& folder)
{
    return parentOf(folder) + QStringLiteral("/.CoordinatedFolder");
}

} // namespace

// A staging folder in use. Its writer holds it locked from the moment it is made until it is
// removed, so the sweep of any process can tell it from one a killed writer left behind.
class CoordinatedFolder::Staging {
public:
    Staging(QString path, std::unique_ptr<FolderLock> lock)
        : m_path(std::move(path))
        , m_lock(std::move(lock))
    {
    }
    ~Staging()
    {
        // Removed before the lock goes, so no sweep ever finds it unlocked.
        QDir(m_path).removeRecursively();
    }
    Staging(const Staging&) = delete;
    Staging& operator=(const Staging&) = delete;

    const QString& path() const { return m_path; }

private:
    QString m_path;
    std::unique_ptr<FolderLock> m_lock;
};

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

std::exception_ptr CoordinatedFolder::coordinate(
    Access access, const QString& target, const std::function<void(const QString&)>& accessor)
{
    if (!m_coordinates) {
        accessor(target);
        return nullptr;
    }
    const auto lock = coordinationLock(m_url, access == Access::writing);
    if (lock->error() != 0)
        return std::make_exception_ptr(
            FileError::system(lock->error(), QStringLiteral("coordinate access to"), target));
    accessor(target);
    return nullptr;
}

std::unique_ptr<CoordinatedFolder::Staging> CoordinatedFolder::stage() const
{
    const QString root = stagingRoot(m_url);
    if (!QDir().mkpath(root))
        throw FileError::system(exists(root) ? ENOTDIR : (errno ? errno : EACCES), QStringLiteral("create"), root);
    // The shared lock on the root keeps a sweep out between making the folder and locking
    // it; a sweep holds the root alone.
    const FolderLock rootLock(root, LOCK_SH);
    if (rootLock.error() != 0)
        throw FileError::system(rootLock.error(), QStringLiteral("create"), root);
    const QString staging = root + QLatin1Char('/') + Platform::uuidText(QUuid::createUuid());
    if (::mkdir(nativePath(staging).constData(), 0700) != 0)
        throw FileError::system(errno, QStringLiteral("create"), staging);
    auto lock = std::make_unique<FolderLock>(staging, LOCK_EX | LOCK_NB, O_NOFOLLOW);
    if (lock->error() != 0) {
        const int error = lock->error();
        ::rmdir(nativePath(staging).constData());
        throw FileError::system(error, QStringLiteral("create"), staging);
    }
    auto result = std::make_unique<Staging>(staging, std::move(lock));
    std::lock_guard watcherLock(m_watcherMutex);
    if (m_watcher)
        m_watcher->watchOwnFolder(staging);
    return result;
}

void CoordinatedFolder::removeAbandonedStaging() const
{
    const QString root = stagingRoot(m_url);
    // The root itself is never removed, and one that is a link is not ours to clear.
    const FolderLock rootLock(root, LOCK_EX, O_NOFOLLOW);
    if (rootLock.error() == ENOENT)
        return;
    if (rootLock.error() != 0)
        throw FileError::system(rootLock.error(), QStringLiteral("clear"), root);
    for (const QString& name : PosixFiles::listFolder(root)) {
        // Only names our staging makes; whatever else is there belongs to someone else.
        const auto id = Platform::uuidFromText(name);
        if (!id || Platform::uuidText(*id) != name)
            continue;
        const QString staging = root + QLatin1Char('/') + name;
        // Fails for a folder a live writer holds, and for anything that is no folder.
        const FolderLock abandoned(staging, LOCK_EX | LOCK_NB, O_NOFOLLOW);
        if (abandoned.error() != 0)
            continue;
        // What cannot be removed now is tried again at the next opening.
        QDir(staging).removeRecursively();
    }
}

void CoordinatedFolder::replace(const QString& path, const QByteArray& data)
{
    const auto staging = stage();
    const QString staged = staging->path() + QLatin1Char('/') + QFileInfo(path).fileName();
    PosixFiles::writeNewFile(staged, data);
    reached(ReplaceStep::staged);
    // The flushes need not hold the folder: no one else knows the staged file, and the folder
    // is flushed once the file is in place, whoever changes it next. Left outside the lock,
    // several replacements in this process flush side by side and only their renames take
    // turns.
    PosixFiles::flushFile(staged);
    reached(ReplaceStep::flushed);
    const QString changed = write(path, [&](const QString& location) { return install(staged, location); });
    reached(ReplaceStep::installed);
    PosixFiles::flushFolder(changed);
    reached(ReplaceStep::folderFlushed);
}

QString CoordinatedFolder::install(const QString& staged, const QString& target) const
{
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
    return missing.isEmpty() ? parentOf(target) : existing;
}

void CoordinatedFolder::remove(const QString& path)
{
    write(path, [&](const QString& location) {
        if (!exists(location))
            return;
        // Moving the file out first makes its removal one of our own moves, which is not
        // reported back to us; only then is it deleted.
        const auto staging = stage();
        const QString parked = staging->path() + QLatin1Char('/') + QFileInfo(location).fileName();
        if (::rename(nativePath(location).constData(), nativePath(parked).constData()) != 0) {
            const int error = errno;
            if (error == EXDEV) {
                if (::unlink(nativePath(location).constData()) != 0 && errno != ENOENT)
                    throw FileError::system(errno, QStringLiteral("delete"), location);
            } else if (error != ENOENT) {
                throw FileError::system(error, QStringLiteral("delete"), location);
            }
        }
        try {
            PosixFiles::flushFolder(parentOf(location));
        } catch (const FileError&) {
            // The file is gone from the folder either way; only its durability is in doubt.
        }
    });
}

void CoordinatedFolder::move(const QString& from, const QString& to)
{
    write(from, [&](const QString& location) {
        const auto staging = stage();
        const QString parked = staging->path() + QLatin1Char('/') + QFileInfo(location).fileName();
        PosixFiles::rename(location, parked, QStringLiteral("move"), location);
        if (::renameat2(
                AT_FDCWD, nativePath(parked).constData(), AT_FDCWD, nativePath(to).constData(), RENAME_NOREPLACE)
            != 0) {
            const int error = errno;
            // Back where it was; staging never changes what the folder holds.
            PosixFiles::rename(parked, location, QStringLiteral("move"), location);
            throw FileError::system(error, QStringLiteral("move"), location);
        }
        PosixFiles::flushFolder(parentOf(to));
    });
}

} // namespace CloudDriveKit
