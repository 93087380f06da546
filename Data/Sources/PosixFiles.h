#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace corvia {

// Plain POSIX calls for the library folder, used where the caller needs the operating system's
// error number (to tell "access denied" from other failures) rather than Qt's text. Every
// failure is a CloudDriveKit::FileError carrying the errno value.
namespace PosixFiles {

// The whole content of the file at `path`.
QByteArray readWholeFile(const QString& path);

// The names of every entry of the folder at `path`, hidden ones included, without "." and
// "..", in the order the file system lists them.
QStringList listFolder(const QString& path);

} // namespace PosixFiles

} // namespace corvia
