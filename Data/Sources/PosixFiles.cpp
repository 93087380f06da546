/*
 * Reads a whole file and lists a folder with plain POSIX calls. Each failure becomes a FileError
 * built from the errno value, an action word ("read" or "list") and the path. Both functions close
 * what they opened before throwing.
 */
#include "PosixFiles.h"

#include "FileError.h"

#include <QFile>

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

namespace corvia::PosixFiles {

using CloudDriveKit::FileError;

QByteArray readWholeFile(const QString& path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        throw FileError::system(errno, QStringLiteral("read"), path);
    QByteArray bytes;
    char buffer[64 * 1024];
    for (;;) {
        const ssize_t count = ::read(fd, buffer, sizeof buffer);
        // A read interrupted by a signal is retried instead of being reported as a failure.
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0) {
            // errno is saved before close, because close may overwrite it, and the thrown error
            // must carry the read's own error number.
            const int error = errno;
            ::close(fd);
            throw FileError::system(error, QStringLiteral("read"), path);
        }
        if (count == 0)
            break;
        // Only the bytes this read returned are appended. A short read simply loops again until
        // read returns 0 at end of file.
        bytes.append(buffer, count);
    }
    ::close(fd);
    return bytes;
}

QStringList listFolder(const QString& path)
{
    DIR* folder = ::opendir(QFile::encodeName(path).constData());
    if (!folder)
        throw FileError::system(errno, QStringLiteral("list"), path);
    QStringList names;
    for (;;) {
        // readdir returns null both at the end of the folder and on failure. Clearing errno before
        // each call lets the check after the loop tell the two apart.
        errno = 0;
        const dirent* entry = ::readdir(folder);
        if (!entry)
            break;
        const QString name = QFile::decodeName(entry->d_name);
        if (name != QLatin1String(".") && name != QLatin1String(".."))
            names.append(name);
    }
    // The value is taken before closedir, which could change errno.
    const int error = errno;
    ::closedir(folder);
    if (error != 0)
        throw FileError::system(error, QStringLiteral("list"), path);
    return names;
}

} // namespace corvia::PosixFiles
