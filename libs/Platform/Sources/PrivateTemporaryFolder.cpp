/*
 * Creates or checks a per-user folder with POSIX calls. mkdir with mode 0700 tolerates an existing
 * entry. The path is then opened as a directory without following a final link and is inspected
 * through that descriptor. privateTemporaryFolder only chooses the path before handing it to
 * ensurePrivateFolder, and each failure throws TemporaryFolderError with the path.
 */
#include "PrivateTemporaryFolder.h"

#include <QDir>
#include <QFile>
#include <QProcessEnvironment>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Platform {

QString ensurePrivateFolder(const QString& path)
{
    const QByteArray native = QFile::encodeName(path);
    // EEXIST is let through because the open and fstat below decide whether the existing entry is
    // acceptable.
    if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST)
        throw TemporaryFolderError(
            "Unable to create the temporary folder " + path.toStdString() + ": " + std::strerror(errno));

    // Open without following links, then check what was opened, so the folder cannot be
    // swapped between the check and the use.
    const int fd = ::open(native.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        throw TemporaryFolderError(
            "Unable to open the temporary folder " + path.toStdString() + ": " + std::strerror(errno));
    struct stat info { };
    const bool statted = ::fstat(fd, &info) == 0;
    const bool ours = statted && S_ISDIR(info.st_mode) && info.st_uid == ::geteuid();
    // fchmod runs only when the mode differs: 0755 becomes 0700, while a mode already 0700 skips
    // it.
    const bool tightened = ours && ((info.st_mode & 0777) == 0700 || ::fchmod(fd, 0700) == 0);
    ::close(fd);
    if (!ours)
        throw TemporaryFolderError(
            "Unable to use the temporary folder " + path.toStdString() + ": it belongs to another user");
    if (!tightened)
        throw TemporaryFolderError("Unable to make the temporary folder " + path.toStdString() + " private");
    return QDir(path).absolutePath();
}

QString privateTemporaryFolder(const QString& identifier)
{
    const QString runtime = QProcessEnvironment::systemEnvironment().value(QStringLiteral("XDG_RUNTIME_DIR"));
    if (!runtime.isEmpty() && QDir(runtime).exists())
        return ensurePrivateFolder(QDir(runtime).filePath(identifier));
    return ensurePrivateFolder(
        QDir(QDir::tempPath()).filePath(identifier + QLatin1Char('-') + QString::number(::geteuid())));
}

} // namespace Platform
