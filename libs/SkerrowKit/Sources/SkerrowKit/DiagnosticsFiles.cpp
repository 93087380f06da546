/*
 * Implements the diagnostics file helpers on POSIX calls. Folders are made level by level through
 * Platform::ensurePrivateFolder. A whole-file replacement writes a mkostemp temporary with
 * writeAll, then fsyncs it, closes it and renames it over the target. Bounded reads check the size
 * with fstat and then loop over pread in readAt. Failures become FileError, which carries the
 * errno and the system's text for it, and the try variants swallow them.
 */
#include "DiagnosticsFiles.h"

#include "PrivateTemporaryFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace SkerrowKit::DiagnosticsFiles {

namespace {

QString describe(const QString& what, int code)
{
    return what + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(code));
}

} // namespace

FileError::FileError(const QString& what, int code)
    : std::runtime_error(describe(what, code).toStdString())
    , code(code)
{
}

void makePrivateFolders(const QString& path)
{
    // cleanPath removes "." and ".." and doubled slashes, so each split part is a real level. A
    // relative path is resolved against the current directory first.
    const QString absolute = QDir::cleanPath(QDir(path).absolutePath());
    // Walk down from the top: levels that exist already are left as they are (the user's home
    // folder is not ours to change), each missing one is made private as it is created.
    const QStringList parts = absolute.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    QString level;
    for (qsizetype i = 0; i < parts.size(); ++i) {
        level += QLatin1Char('/') + parts[i];
        // Existing intermediate levels are skipped, but the last level always goes to
        // ensurePrivateFolder so its owner and mode are checked. For "/home/u/.cache/x", /home and
        // /home/u are skipped if present, .cache is made if missing, and x is always checked.
        const bool last = i == parts.size() - 1;
        struct stat info { };
        if (!last && ::stat(QFile::encodeName(level).constData(), &info) == 0)
            continue;
        try {
            Platform::ensurePrivateFolder(level);
        } catch (const Platform::TemporaryFolderError& error) {
            // When errno is 0 the code falls back to EACCES, so the error never carries 0.
            throw FileError(QStringLiteral("Unable to create the diagnostics folder ") + level, errno ? errno : EACCES);
        }
    }
}

void protectDirectory(const QString& path)
{
    try {
        makePrivateFolders(path);
    } catch (const FileError&) {
    }
}

int writeAll(int fd, QByteArrayView data, const WriteCall& write)
{
    const char* next = data.data();
    qsizetype left = data.size();
    while (left > 0) {
        // write may accept fewer bytes than asked, so the loop advances by what was written.
        const ssize_t written = write(fd, next, size_t(left));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            // The error number is returned rather than thrown, so replaceWhole can still close the
            // descriptor and unlink the temporary file.
            return errno;
        }
        next += written;
        left -= written;
    }
    return 0;
}

void replaceWhole(const QString& path, QByteArrayView data)
{
    const QFileInfo target(path);
    QByteArray pattern
        = QFile::encodeName(target.absolutePath() + QStringLiteral("/.") + target.fileName()) + ".XXXXXX";
    // mkostemp creates the file with mode 0600 and O_EXCL, so nothing planted there is reused.
    const int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd < 0)
        throw FileError(QStringLiteral("Unable to write ") + path, errno);
    int failure = writeAll(fd, data);
    // fsync puts the new bytes on disk before the name points at them. Each later step runs only
    // if everything before it succeeded, and the first error number is kept.
    if (failure == 0 && ::fsync(fd) != 0)
        failure = errno;
    // close always runs, even after an earlier failure, so the descriptor is released.
    if (::close(fd) != 0 && failure == 0 && errno != EINTR)
        failure = errno;
    if (failure == 0 && ::rename(pattern.constData(), QFile::encodeName(path).constData()) != 0)
        failure = errno;
    // The rename has not happened here, so the target keeps its old content and only the temporary
    // is removed.
    if (failure != 0) {
        ::unlink(pattern.constData());
        throw FileError(QStringLiteral("Unable to write ") + path, failure);
    }
}

bool tryReplaceWhole(const QString& path, QByteArrayView data)
{
    try {
        replaceWhole(path, data);
        return true;
    } catch (const FileError&) {
        return false;
    }
}

std::optional<QByteArray> readBounded(const QString& path, qint64 maximumSize)
{
    // With O_NONBLOCK, opening a FIFO planted at the path returns at once instead of waiting for a
    // writer. fstat then refuses it as not regular.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return std::nullopt;
    std::optional<QByteArray> result;
    struct stat info { };
    // Type and size are checked on the open descriptor, so they describe the same file that is
    // read.
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size <= maximumSize)
        result = readAt(fd, 0, info.st_size);
    ::close(fd);
    return result;
}

std::optional<QByteArray> readAt(int fd, qint64 offset, qint64 size)
{
    QByteArray bytes(qsizetype(size), Qt::Uninitialized);
    qsizetype done = 0;
    while (done < bytes.size()) {
        // pread reads at an explicit offset and leaves the descriptor's file position unchanged.
        const ssize_t got = ::pread(fd, bytes.data() + done, size_t(bytes.size() - done), off_t(offset + done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return std::nullopt;
        // A return of 0 means end of file, so a shorter file ends the loop early.
        if (got == 0)
            break;
        done += got;
    }
    // A file that shrank while it was read gives what was there.
    bytes.truncate(done);
    return bytes;
}

void removeItem(const QString& path)
{
    struct stat info { };
    const QByteArray native = QFile::encodeName(path);
    if (::lstat(native.constData(), &info) != 0)
        return;
    if (S_ISDIR(info.st_mode))
        QDir(path).removeRecursively();
    else
        ::unlink(native.constData());
}

} // namespace SkerrowKit::DiagnosticsFiles
