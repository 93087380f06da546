#pragma once

#include <QHash>
#include <QSet>
#include <QString>

#include <functional>
#include <mutex>
#include <optional>
#include <thread>

struct inotify_event;

namespace CloudDriveKit {

// Watches a folder and every folder below it (also those created later) with inotify and
// reports the location of each change on a thread of its own, one report at a time.
//
// Moves are reported once, at their destination; a move out of the tree is reported at its
// old location. A queue overflow, when the kernel dropped events, ends in one report of the
// root, so a change is never lost silently.
//
// Private folders registered with watchOwnFolder() tell our own moves apart: a rename from
// such a folder into the tree, or from the tree into such a folder, is one of our own
// replacements or deletions and is not reported. The kernel pairs the two halves of a
// rename by cookie, so this is exact and needs no timing.
class FolderWatcher {
public:
    using Report = std::function<void(const QString& path)>;

    FolderWatcher(QString root, Report report);
    ~FolderWatcher();

    FolderWatcher(const FolderWatcher&) = delete;
    FolderWatcher& operator=(const FolderWatcher&) = delete;

    // Adds the watches and starts the reading thread. Returns false when inotify is not
    // available or the root cannot be watched (for example, it does not exist).
    bool start();
    // Ends the reading thread; no report starts after it returns.
    void stop();

    // Marks `folder` as one of ours for as long as it exists. Does nothing when stopped.
    void watchOwnFolder(const QString& folder);

private:
    struct PendingMove {
        quint32 cookie = 0;
        QString path;
        bool isDirectory = false;
    };

    void run();
    void handle(const ::inotify_event& event);
    void addTree(const QString& path);
    void forgetTree(const QString& path);
    void flushPendingMove();

    QString m_root;
    Report m_report;
    std::mutex m_mutex; // guards m_fd, m_watches, m_own against watchOwnFolder()
    int m_fd = -1;
    int m_wakeFd = -1;
    QHash<int, QString> m_watches;
    QSet<int> m_own;
    std::optional<PendingMove> m_pendingMove;
    std::optional<quint32> m_ownCookie;
    std::thread m_thread;
};

} // namespace CloudDriveKit
