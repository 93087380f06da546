#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <limits>
#include <optional>

namespace CloudDriveKit {

// Plain POSIX calls on files and folders, used where the caller needs the operating system's
// error number (to tell "access denied" from other failures) rather than Qt's text, or needs
// a guarantee Qt does not give (flushing a folder, creating a file that must not exist yet).
// Every failure is a FileError carrying the errno value.
namespace PosixFiles {

// The whole content of the file at `path`. A file larger than `maximumSize` fails with EFBIG,
// a regular one before any of it is read, so a huge file costs nothing.
QByteArray readWholeFile(const QString& path, qint64 maximumSize = std::numeric_limits<qint64>::max());

// The names of every entry of the folder at `path`, hidden ones included, without "." and
// "..", in the order the file system lists them.
QStringList listFolder(const QString& path);

// Creates the folder at `path` and its missing parents; an existing folder is no error.
void createFolders(const QString& path);

// Whether there is an item at `path`; a symbolic link counts itself, wherever it points.
bool exists(const QString& path);

// The content modification date of the item at `path` (of a link itself, not its target);
// none when it cannot be asked for.
std::optional<QDateTime> modificationDate(const QString& path);

// Writes `data` into a new file at `path`; fails when something is there already.
void writeNewFile(const QString& path, const QByteArray& data);

// Flushes the file at `path` to stable storage, so that a rename that follows cannot reach
// the disk before the bytes it makes visible.
void flushFile(const QString& path);
// The same for a folder: its entries (a rename into it, a removal) become durable.
void flushFolder(const QString& path);

// Renames `from` to `to`, replacing a file there. A failure is reported as `operation` on
// `reported`, the path the caller's user knows.
void rename(const QString& from, const QString& to, const QString& operation, const QString& reported);

} // namespace PosixFiles

} // namespace CloudDriveKit
