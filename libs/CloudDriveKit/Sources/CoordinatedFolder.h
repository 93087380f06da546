#pragma once

#include "FileError.h"
#include "SerialQueue.h"

#include <QByteArray>
#include <QString>

#include <atomic>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <type_traits>

namespace CloudDriveKit {

class FolderWatcher;

// One folder that other processes may change at the same time as we do: sync tools, file
// managers, another copy of the application. It hears of their changes and performs every
// read, replacement and deletion of a file in the folder so that none overlaps another
// process's coordinated write.
//
// Coordination between processes is an advisory lock (flock) on the folder: readers share
// it, writers hold it alone. Change reports come from inotify on the folder and every folder
// below it, and are delivered one at a time on the folder's own serial queue. The folder's
// own replacements and deletions are never reported back to it; everything else is.
//
// With `coordinates` false nothing is locked or watched and every operation acts on the
// disk directly; replacement still goes through a staging folder.
class CoordinatedFolder {
public:
    using Changed = std::function<void(const QString& path)>;

    // Where a replacement has got to; reported to the step observer, if one is set.
    enum class ReplaceStep { staged, flushed, installed, folderFlushed };

    CoordinatedFolder(QString url, bool coordinates, Changed changed);
    ~CoordinatedFolder();

    CoordinatedFolder(const CoordinatedFolder&) = delete;
    CoordinatedFolder& operator=(const CoordinatedFolder&) = delete;

    const QString& url() const { return m_url; }
    bool coordinates() const { return m_coordinates; }
    // The label of the serial queue on which `changed` is called.
    const QString& queueLabel() const { return m_queue.label(); }

    // Starts hearing of changes when coordinating; the folder should exist by then. A folder
    // that cannot be watched is logged and reports nothing.
    void start();
    // Stops hearing of changes: no call of `changed` starts after it returns. The destructor
    // stops as well.
    void stop();

    // Runs `body` with the location of one file (the folder itself without `url`) while no
    // other process holds the folder for writing, and returns its result. Throws the body's
    // error, or a FileError when coordination failed. `body` must not call back into this
    // folder: the lock is not re-entrant.
    template <typename Body>
    auto read(const std::optional<QString>& url, Body&& body) -> std::invoke_result_t<Body, const QString&>
    {
        return coordinated<std::invoke_result_t<Body, const QString&>>(Access::reading, url, std::forward<Body>(body));
    }

    // The same for a change: the folder is held alone while `body` runs.
    template <typename Body>
    auto write(const std::optional<QString>& url, Body&& body) -> std::invoke_result_t<Body, const QString&>
    {
        return coordinated<std::invoke_result_t<Body, const QString&>>(Access::writing, url, std::forward<Body>(body));
    }

    // Makes the file at `path` hold exactly `data`, creating it and its missing parent
    // folders. The bytes are written and flushed in a private staging folder beside the
    // folder (on the same file system), then renamed into place and the parent folder is
    // flushed, so whoever reads the file, and whatever interrupts us, finds either the old
    // or the new content whole. On failure the file keeps its old content.
    void replace(const QString& path, const QByteArray& data);

    // Removes the file at `path`; a file that does not exist is no error.
    void remove(const QString& path);

    // Renames the file at `from` to `to` in the same folder of this folder's tree, and fails
    // (EEXIST) rather than replace a file at `to`. The move goes through a staging folder, so
    // that it is one of our own changes and is not reported back to us.
    void move(const QString& from, const QString& to);

    // Removes the staging folders beside the folder that no replacement or deletion holds any
    // longer: those of writers killed part-way, in this or any other process. Live ones, and
    // anything else in the staging area, are left alone. Throws FileError when the staging
    // area cannot be held or listed; a staging folder that cannot be removed is skipped.
    void removeAbandonedStaging() const;

    // Turns what a coordinated call left behind into its value or error: the coordinator's
    // error first, then FileError::readUnknown when the body never ran, then the body's
    // own error.
    template <typename T>
    static T outcome(std::optional<T>& result, std::exception_ptr bodyError, std::exception_ptr coordinationError,
        bool ran, const QString& path)
    {
        if (coordinationError)
            std::rethrow_exception(coordinationError);
        if (!ran)
            throw FileError::readUnknown(path);
        if (bodyError)
            std::rethrow_exception(bodyError);
        if constexpr (!std::is_void_v<T>)
            return std::move(*result);
    }

    // Called after each step of every replacement in this process; for tests that stop a
    // process part-way. Not thread-safe to change while replacements run.
    static void setReplaceStepObserver(std::function<void(ReplaceStep)> observer);

private:
    enum class Access { reading, writing };

    struct Nothing { };

    template <typename T, typename Body> T coordinated(Access access, const std::optional<QString>& url, Body&& body)
    {
        using Stored = std::conditional_t<std::is_void_v<T>, Nothing, T>;
        const QString target = url.value_or(m_url);
        std::optional<Stored> result;
        std::exception_ptr bodyError;
        bool ran = false;
        std::exception_ptr coordinationError = coordinate(access, target, [&](const QString& location) {
            ran = true;
            try {
                if constexpr (std::is_void_v<T>) {
                    body(location);
                    result.emplace();
                } else {
                    result.emplace(body(location));
                }
            } catch (...) {
                bodyError = std::current_exception();
            }
        });
        if constexpr (std::is_void_v<T>)
            outcome<Stored>(result, bodyError, coordinationError, ran, target);
        else
            return outcome<T>(result, bodyError, coordinationError, ran, target);
    }

    // Takes the folder's lock (when coordinating) and calls `accessor` once with the location
    // to use; answers the error that kept it from doing so, if any.
    std::exception_ptr coordinate(
        Access access, const QString& target, const std::function<void(const QString&)>& accessor);

    class Staging;

    // Makes a new, empty private staging folder on the folder's file system, held for this
    // process until the answer goes, which removes it.
    std::unique_ptr<Staging> stage() const;
    // Moves a staged file into place at `target`, creating the missing parent folders, and
    // answers the folder whose entries changed, which is still to be flushed.
    QString install(const QString& staged, const QString& target) const;
    void deliver(const QString& path);

    QString m_url;
    bool m_coordinates;
    Changed m_changed;
    std::atomic<bool> m_delivering = false;
    // Declared after m_changed: the queue finishes its queued calls before m_changed goes.
    Platform::SerialQueue m_queue;
    mutable std::mutex m_watcherMutex;
    std::unique_ptr<FolderWatcher> m_watcher;
};

} // namespace CloudDriveKit
