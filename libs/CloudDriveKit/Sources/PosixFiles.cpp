/*
 * Implements the PosixFiles functions directly on open, read, write, fsync, rename, opendir and
 * stat. Each failing call becomes a FileError that carries the errno value and a short operation
 * word such as "read" or "write". Every path goes through nativePath, so each call sees the bytes
 * that Qt's file name encoding gives. Each function that opens a descriptor closes it on every way
 * out, and keeps the error number apart from anything close could do to errno.
 */
#include "PosixFiles.h"

#include "FileError.h"

#include <QFile>

#include <cerrno>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace CloudDriveKit::PosixFiles {

namespace {

// Qt's local 8-bit encoding of the path, the byte form the POSIX calls below take.
QByteArray nativePath(const QString& path)
{
    return QFile::encodeName(path);
}

// Opens the path with the given flags only to fsync it: flushFile passes O_RDWR and flushFolder
// O_RDONLY | O_DIRECTORY. errno is copied before close, so close cannot change the number that is
// reported.
void flush(const QString& path, int flags)
{
    const int fd = ::open(nativePath(path).constData(), flags | O_CLOEXEC);
    if (fd < 0)
        throw FileError::system(errno, QStringLiteral("flush"), path);
    if (::fsync(fd) != 0) {
        const int error = errno;
        ::close(fd);
        throw FileError::system(error, QStringLiteral("flush"), path);
    }
    ::close(fd);
}

} // namespace

QByteArray readWholeFile(const QString& path, qint64 maximumSize)
{
    const int fd = ::open(nativePath(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        throw FileError::system(errno, QStringLiteral("read"), path);
    // Closes the descriptor and builds the error for the caller to throw. The error number arrives
    // as an argument, so it is taken before close runs.
    const auto fail = [&](int error) {
        ::close(fd);
        return FileError::system(error, QStringLiteral("read"), path);
    };
    struct stat info;
    if (::fstat(fd, &info) != 0)
        throw fail(errno);
    // Only a regular file's st_size is trusted for an early refusal. For example, with maximumSize
    // 1000 a 5000-byte file fails with EFBIG before any read.
    if (S_ISREG(info.st_mode) && info.st_size > maximumSize)
        throw fail(EFBIG);
    QByteArray bytes;
    char buffer[64 * 1024];
    for (;;) {
        const ssize_t count = ::read(fd, buffer, sizeof buffer);
        // A read interrupted by a signal is retried rather than treated as a failure.
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0)
            throw fail(errno);
        if (count == 0)
            break;
        // The file may have grown since, or be no regular file at all.
        if (count > maximumSize - bytes.size())
            throw fail(EFBIG);
        // Reaching here means the total stays within maximumSize. The check above subtracts
        // instead of adding, so the default maximum, qint64's largest value, cannot overflow.
        bytes.append(buffer, count);
    }
    ::close(fd);
    return bytes;
}

QStringList listFolder(const QString& path)
{
    DIR* folder = ::opendir(nativePath(path).constData());
    if (!folder)
        throw FileError::system(errno, QStringLiteral("list"), path);
    QStringList names;
    for (;;) {
        // readdir returns null both at the end and on error. errno is cleared before each call so
        // that a null with errno still 0 means the listing ended.
        errno = 0;
        const dirent* entry = ::readdir(folder);
        if (!entry)
            break;
        const QString name = QFile::decodeName(entry->d_name);
        if (name != QLatin1String(".") && name != QLatin1String(".."))
            names.append(name);
    }
    // Taken before closedir, which may set errno itself.
    const int error = errno;
    ::closedir(folder);
    if (error != 0)
        throw FileError::system(error, QStringLiteral("list"), path);
    return names;
}

void createFolders(const QString& path)
{
    std::error_code error;
    // The error_code overload reports failure there instead of throwing; a folder that already
    // exists leaves it clear.
    std::filesystem::create_directories(std::filesystem::path(nativePath(path).toStdString()), error);
    if (error)
        throw FileError::system(error.value(), QStringLiteral("create"), path);
}

bool exists(const QString& path)
{
    struct stat info;
    // lstat rather than stat, so a dangling symbolic link still counts as existing.
    return ::lstat(nativePath(path).constData(), &info) == 0;
}

std::optional<QDateTime> modificationDate(const QString& path)
{
    struct stat info;
    if (::lstat(nativePath(path).constData(), &info) != 0)
        return std::nullopt;
    // Seconds and nanoseconds are folded into milliseconds, and anything finer is dropped: tv_sec
    // 10 with tv_nsec 123456789 gives 10123.
    const qint64 milliseconds = qint64(info.st_mtim.tv_sec) * 1000 + info.st_mtim.tv_nsec / 1000000;
    return QDateTime::fromMSecsSinceEpoch(milliseconds, Qt::UTC);
}

void writeNewFile(const QString& path, const QByteArray& data)
{
    // O_EXCL with O_CREAT makes the open fail with EEXIST when anything is at path already, a
    // dangling link included. The mode 0666 is narrowed by the process umask.
    const int fd = ::open(nativePath(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0)
        throw FileError::system(errno, QStringLiteral("write"), path);
    qsizetype done = 0;
    while (done < data.size()) {
        // write may take fewer bytes than asked, so each call continues from `done` until all of
        // data is out.
        const ssize_t written = ::write(fd, data.constData() + done, size_t(data.size() - done));
        if (written < 0 && errno == EINTR)
            continue;
        // A zero return would loop forever, so it is reported as EIO.
        if (written <= 0) {
            const int error = written < 0 ? errno : EIO;
            ::close(fd);
            throw FileError::system(error, QStringLiteral("write"), path);
        }
        done += written;
    }
    // close can report a deferred write error, so its result is checked too.
    if (::close(fd) != 0)
        throw FileError::system(errno, QStringLiteral("write"), path);
}

void flushFile(const QString& path)
{
    flush(path, O_RDWR);
}

void flushFolder(const QString& path)
{
    flush(path, O_RDONLY | O_DIRECTORY);
}

void rename(const QString& from, const QString& to, const QString& operation, const QString& reported)
{
    // The failure carries the caller's operation and reported path, not `from` or `to`.
    if (::rename(nativePath(from).constData(), nativePath(to).constData()) != 0)
        throw FileError::system(errno, operation, reported);
}

} // namespace CloudDriveKit::PosixFiles
