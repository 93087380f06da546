#include "FolderWatcher.h"

#include "UnifiedLog.h"

#include <QDirIterator>
#include <QFile>

#include <cerrno>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

namespace CloudDriveKit {

namespace {

// Content changes, appearances, removals and moves; opening and reading files is no change.
constexpr quint32 treeMask = IN_CREATE | IN_DELETE | IN_CLOSE_WRITE | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF
    | IN_MOVE_SELF | IN_ONLYDIR | IN_DONT_FOLLOW;
constexpr quint32 ownMask = IN_MOVED_FROM | IN_MOVED_TO | IN_ONLYDIR | IN_DONT_FOLLOW;

// After a move's first half, how long to wait for its second half before treating the item
// as moved out of the tree. The kernel queues both halves together, so this is only a
// safety net for a read that split them.
constexpr int pairingWaitMs = 20;

const QLoggingCategory& log()
{
    return Platform::logCategory(QStringLiteral("CloudDriveKit"), QStringLiteral("presenter"));
}

bool isUnder(const QString& path, const QString& folder)
{
    return path == folder || path.startsWith(folder + QLatin1Char('/'));
}

} // namespace

FolderWatcher::FolderWatcher(QString root, Report report)
    : m_root(std::move(root))
    , m_report(std::move(report))
{
}

FolderWatcher::~FolderWatcher()
{
    stop();
}

bool FolderWatcher::start()
{
    std::lock_guard lock(m_mutex);
    if (m_fd >= 0)
        return true;
    m_fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (m_fd < 0) {
        qCWarning(log()) << "Unable to watch" << m_root << ":" << strerror(errno);
        return false;
    }
    m_wakeFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    addTree(m_root);
    if (m_wakeFd < 0 || m_watches.isEmpty()) {
        qCWarning(log()) << "Unable to watch" << m_root;
        ::close(m_fd);
        if (m_wakeFd >= 0)
            ::close(m_wakeFd);
        m_fd = m_wakeFd = -1;
        m_watches.clear();
        return false;
    }
    m_thread = std::thread([this] { run(); });
    return true;
}

void FolderWatcher::stop()
{
    {
        std::lock_guard lock(m_mutex);
        if (m_fd < 0)
            return;
        const quint64 one = 1;
        [[maybe_unused]] auto written = ::write(m_wakeFd, &one, sizeof one);
    }
    if (m_thread.joinable())
        m_thread.join();
    std::lock_guard lock(m_mutex);
    ::close(m_fd);
    ::close(m_wakeFd);
    m_fd = m_wakeFd = -1;
    m_watches.clear();
    m_own.clear();
    m_pendingMove.reset();
    m_ownCookie.reset();
}

void FolderWatcher::watchOwnFolder(const QString& folder)
{
    std::lock_guard lock(m_mutex);
    if (m_fd < 0)
        return;
    const int wd = inotify_add_watch(m_fd, QFile::encodeName(folder).constData(), ownMask);
    if (wd >= 0) {
        m_watches.insert(wd, folder);
        m_own.insert(wd);
    }
}

void FolderWatcher::addTree(const QString& path)
{
    // Called with m_mutex held. Adding a watch to a folder that is already watched answers
    // the same descriptor, which then takes the folder's current path (after a move).
    const int wd = inotify_add_watch(m_fd, QFile::encodeName(path).constData(), treeMask);
    if (wd < 0)
        return;
    m_watches.insert(wd, path);
    QDirIterator it(
        path, QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::NoSymLinks, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString sub = it.next();
        const int subWd = inotify_add_watch(m_fd, QFile::encodeName(sub).constData(), treeMask);
        if (subWd >= 0)
            m_watches.insert(subWd, sub);
    }
}

void FolderWatcher::forgetTree(const QString& path)
{
    // Called with m_mutex held. A folder moved out of the tree keeps its watch; drop it so
    // that changes made there later are not reported under the old location.
    for (auto it = m_watches.begin(); it != m_watches.end();) {
        if (!m_own.contains(it.key()) && isUnder(it.value(), path)) {
            inotify_rm_watch(m_fd, it.key());
            it = m_watches.erase(it);
        } else {
            ++it;
        }
    }
}

void FolderWatcher::flushPendingMove()
{
    if (!m_pendingMove)
        return;
    const PendingMove move = *m_pendingMove;
    m_pendingMove.reset();
    if (move.isDirectory) {
        std::lock_guard lock(m_mutex);
        forgetTree(move.path);
    }
    m_report(move.path);
}

void FolderWatcher::run()
{
    alignas(::inotify_event) char buffer[64 * 1024];
    for (;;) {
        pollfd fds[2] = { { m_fd, POLLIN, 0 }, { m_wakeFd, POLLIN, 0 } };
        const int ready = ::poll(fds, 2, m_pendingMove ? pairingWaitMs : -1);
        if (ready < 0) {
            if (errno == EINTR)
                continue;
            qCWarning(log()) << "Watching" << m_root << "ended:" << strerror(errno);
            return;
        }
        if (fds[1].revents & POLLIN)
            return;
        if (ready == 0) {
            flushPendingMove();
            continue;
        }
        const ssize_t length = ::read(m_fd, buffer, sizeof buffer);
        if (length <= 0)
            continue;
        for (ssize_t offset = 0; offset < length;) {
            const auto* event = reinterpret_cast<const ::inotify_event*>(buffer + offset);
            handle(*event);
            offset += ssize_t(sizeof(::inotify_event) + event->len);
        }
    }
}

void FolderWatcher::handle(const ::inotify_event& event)
{
    if (event.mask & IN_Q_OVERFLOW) {
        // Events were lost: folders may have appeared unseen, so watch the whole tree again,
        // then say that something changed.
        m_pendingMove.reset();
        m_ownCookie.reset();
        {
            std::lock_guard lock(m_mutex);
            addTree(m_root);
        }
        m_report(m_root);
        return;
    }

    QString folder;
    bool own = false;
    {
        std::lock_guard lock(m_mutex);
        if (event.mask & IN_IGNORED) {
            m_watches.remove(event.wd);
            m_own.remove(event.wd);
            return;
        }
        const auto it = m_watches.constFind(event.wd);
        if (it == m_watches.constEnd())
            return;
        folder = it.value();
        own = m_own.contains(event.wd);
    }
    const QString name = event.len ? QFile::decodeName(event.name) : QString();
    const QString path = name.isEmpty() ? folder : folder + QLatin1Char('/') + name;
    const bool isDirectory = event.mask & IN_ISDIR;

    if (own) {
        if (event.mask & IN_MOVED_FROM) {
            // The first half of one of our installs; its second half lands in the tree.
            flushPendingMove();
            m_ownCookie = event.cookie;
        } else if ((event.mask & IN_MOVED_TO) && m_pendingMove && m_pendingMove->cookie == event.cookie) {
            // The second half of one of our deletions, which move the item out first.
            if (m_pendingMove->isDirectory) {
                std::lock_guard lock(m_mutex);
                forgetTree(m_pendingMove->path);
            }
            m_pendingMove.reset();
        }
        return;
    }

    if (event.mask & IN_MOVED_TO) {
        const bool pairedMove = m_pendingMove && m_pendingMove->cookie == event.cookie;
        const bool ours = m_ownCookie && *m_ownCookie == event.cookie;
        if (!pairedMove)
            flushPendingMove();
        m_pendingMove.reset();
        m_ownCookie.reset();
        if (isDirectory) {
            std::lock_guard lock(m_mutex);
            addTree(path);
        }
        if (!ours)
            m_report(path);
        return;
    }

    flushPendingMove();
    m_ownCookie.reset();
    if (event.mask & IN_MOVED_FROM) {
        m_pendingMove = PendingMove { event.cookie, path, isDirectory };
    } else if (event.mask & IN_CREATE) {
        if (isDirectory) {
            // Watch the new folder before reporting it, so that whoever reloads on the report
            // cannot miss a file written into it afterwards.
            std::lock_guard lock(m_mutex);
            addTree(path);
        }
        m_report(path);
    } else if (event.mask & (IN_DELETE | IN_CLOSE_WRITE)) {
        m_report(path);
    } else if ((event.mask & (IN_DELETE_SELF | IN_MOVE_SELF)) && path == m_root) {
        m_report(m_root);
    }
}

} // namespace CloudDriveKit
