#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <functional>
#include <optional>
#include <stdexcept>
#include <unistd.h>

// File calls shared by the diagnostics service's stores. Everything it keeps identifies the
// installation or describes what the user did, so every file is created private (0600) inside
// private folders (0700), state files are replaced whole, and reads are bounded so that a
// damaged or planted file cannot make the service read without end.
namespace SkerrowKit::DiagnosticsFiles {

// A failed file operation; `code` is the system's error number.
class FileError : public std::runtime_error {
public:
    FileError(const QString& what, int code);
    int code;
};

// Creates the folder at `path` and every missing parent, each new level private (0700), and
// checks the last level itself: a real folder (not a link) owned by this user, mode tightened
// to 0700. Throws FileError when a level cannot be created or the last one is not ours.
void makePrivateFolders(const QString& path);

// The same, with every failure ignored.
void protectDirectory(const QString& path);

// Replaces the file at `path` whole: the bytes go to a new 0600 file beside it, which is
// flushed and renamed over, so a reader sees the old or the new content and never a part.
// Throws FileError; on failure the old content stays and the temporary file is removed.
void replaceWhole(const QString& path, QByteArrayView data);

// replaceWhole with failures ignored; true when the file was replaced.
bool tryReplaceWhole(const QString& path, QByteArrayView data);

// The content of the regular file at `path`, or none when it is missing, unreadable, not a
// regular file or larger than `maximumSize`.
std::optional<QByteArray> readBounded(const QString& path, qint64 maximumSize);

using WriteCall = std::function<ssize_t(int fd, const void* data, size_t size)>;

// Writes all of `data` to `fd` with `write`, continuing after short writes and retrying calls
// interrupted by a signal; 0 on success, else the error number of the failing call.
int writeAll(int fd, QByteArrayView data, const WriteCall& write = ::write);

// Up to `size` bytes of `fd` from `offset`, fewer when the file ends first; none on a read error.
std::optional<QByteArray> readAt(int fd, qint64 offset, qint64 size);

// Removes the item at `path`: a folder (not a link to one) with all it holds, anything else
// by unlinking it. Failures are ignored.
void removeItem(const QString& path);

} // namespace SkerrowKit::DiagnosticsFiles
