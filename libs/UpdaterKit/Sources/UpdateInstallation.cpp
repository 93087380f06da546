/*
 * Replaces an application's own install folder with an update delivered as an archive.
 * forExecutable finds the folder from the executable's real path and rejects shared or unwritable
 * locations. unpack and unpackFile extract through libarchive into a fresh folder, checking each
 * entry's path and link target and deleting that folder on any failure. install swaps the staged
 * folder with the live one in one atomic rename and moves the old build aside. removeLeftovers
 * clears the sibling .old, .new and .download paths a previous cycle left.
 */
#include "UpdateInstallation.h"

#include "UpdaterError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <archive.h>
#include <archive_entry.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/stat.h>
#include <unistd.h>

namespace UpdaterKit {

namespace {

// Folders that belong to the system or a package manager; an install inside one is never ours
// to replace.
const QStringList sharedProgramFolders { QStringLiteral("/usr"), QStringLiteral("/bin"), QStringLiteral("/sbin"),
    QStringLiteral("/lib"), QStringLiteral("/lib32"), QStringLiteral("/lib64"), QStringLiteral("/etc"),
    QStringLiteral("/snap"), QStringLiteral("/nix"), QStringLiteral("/app") };

// These three helpers give each error code a fixed message prefix, so callers pass only the reason
// that follows it.
UpdaterError unavailable(const QString& why)
{
    return UpdaterError(UpdaterError::unavailableCode, QStringLiteral("Updates are not available: ") + why);
}

UpdaterError extractionFailed(const QString& why)
{
    return UpdaterError(UpdaterError::extractionFailedCode, QStringLiteral("The update could not be unpacked: ") + why);
}

UpdaterError installationFailed(const QString& why)
{
    return UpdaterError(
        UpdaterError::installationFailedCode, QStringLiteral("The update could not be installed: ") + why);
}

// Compares whole path components: for folder "/usr", both "/usr" and "/usr/lib" match, but
// "/usrlocal" does not, because a slash is appended before the prefix test.
bool isInside(const QString& path, const QString& folder)
{
    return path == folder || path.startsWith(folder + u'/');
}

// The path inside the archive without a leading "./", or none when it may not be written: an
// absolute path or one with a ".." component.
std::optional<QString> relativeEntryPath(const char* raw)
{
    if (!raw)
        return std::nullopt;
    QString path = QString::fromUtf8(raw);
    if (path.startsWith(u'/'))
        return std::nullopt;
    // SkipEmptyParts collapses doubled slashes and "." parts are dropped, so "./a//b/./c" becomes
    // "a/b/c", while any ".." refuses the whole path. A path of only "./" yields an empty string,
    // which callers take as the root itself.
    const QStringList components = path.split(u'/', Qt::SkipEmptyParts);
    QStringList kept;
    for (const QString& component : components) {
        if (component == u"..")
            return std::nullopt;
        if (component != u".")
            kept.append(component);
    }
    return kept.join(u'/');
}

// True when a symbolic link at `entryPath` pointing to `target` stays inside the archive's root.
bool linkStaysInside(const QString& entryPath, const QString& target)
{
    if (target.isEmpty() || target.startsWith(u'/'))
        return false;
    // Resolution starts in the folder holding the link, so the link's own name is dropped: a link
    // at "a/b/l" starts from [a, b].
    QStringList resolved = entryPath.split(u'/', Qt::SkipEmptyParts);
    if (!resolved.isEmpty())
        resolved.removeLast();
    for (const QString& component : target.split(u'/', Qt::SkipEmptyParts)) {
        if (component == u".")
            continue;
        if (component == u"..") {
            // A ".." with nothing left to pop would climb above the root. For a link at "a/l" with
            // target "../../x", the first ".." empties [a] and the second returns false.
            if (resolved.isEmpty())
                return false;
            resolved.removeLast();
            continue;
        }
        resolved.append(component);
    }
    return true;
}

// These deleters let unique_ptr free the reader and the disk writer on every way out of
// unpackInto, throws included.
struct ReaderDeleter {
    void operator()(archive* a) const { archive_read_free(a); }
};
struct WriterDeleter {
    void operator()(archive* a) const { archive_write_free(a); }
};

// Opens the archive for `reader`; ARCHIVE_OK when it could.
using ArchiveOpener = std::function<int(archive* reader)>;

void unpackInto(const ArchiveOpener& open, qint64 archiveSize, const QString& destination,
    const std::function<void(double)>& progress, std::stop_token stop)
{
    std::unique_ptr<archive, ReaderDeleter> reader(archive_read_new());
    // Every filter and format is enabled, so the compression and archive type are detected from
    // the bytes alone.
    archive_read_support_filter_all(reader.get());
    archive_read_support_format_all(reader.get());
    // A failed open leaves the error text in the reader, and that text becomes the exception's
    // reason.
    if (open(reader.get()) != ARCHIVE_OK)
        throw extractionFailed(QString::fromUtf8(archive_error_string(reader.get())));

    std::unique_ptr<archive, WriterDeleter> writer(archive_write_disk_new());
    // Permissions but never owners (so no set-user-ID bits), and never through a link.
    archive_write_disk_set_options(writer.get(),
        ARCHIVE_EXTRACT_PERM | ARCHIVE_EXTRACT_TIME | ARCHIVE_EXTRACT_SECURE_SYMLINKS
            | ARCHIVE_EXTRACT_SECURE_NODOTDOT);

    const QByteArray root = QFile::encodeName(destination);
    bool wroteEntry = false;
    for (;;) {
        // Cancellation is checked once per entry, so a large file already being written is
        // finished before the stop takes effect.
        if (stop.stop_requested())
            throw extractionFailed(QStringLiteral("cancelled"));
        archive_entry* entry = nullptr;
        const int status = archive_read_next_header(reader.get(), &entry);
        if (status == ARCHIVE_EOF)
            break;
        // ARCHIVE_OK and ARCHIVE_WARN continue. Only the failure codes, which rank below
        // ARCHIVE_WARN, end the extraction.
        if (status < ARCHIVE_WARN)
            throw extractionFailed(QString::fromUtf8(archive_error_string(reader.get())));

        const char* rawPath = archive_entry_pathname(entry);
        const std::optional<QString> path = relativeEntryPath(rawPath);
        if (!path)
            throw extractionFailed(
                QStringLiteral("the entry \"%1\" leads outside the update").arg(QString::fromUtf8(rawPath)));
        // An entry that names the root itself, such as "./", is skipped rather than written over
        // the destination.
        if (path->isEmpty())
            continue;

        const char* rawHardlink = archive_entry_hardlink(entry);
        const mode_t type = archive_entry_filetype(entry);
        // A hard link's target passes the same checks as an entry path. It is then made absolute
        // under the root, because the disk writer would otherwise resolve it against the process's
        // working directory.
        if (rawHardlink) {
            const std::optional<QString> target = relativeEntryPath(rawHardlink);
            if (!target || target->isEmpty())
                throw extractionFailed(QStringLiteral("the link \"%1\" leads outside the update").arg(*path));
            archive_entry_set_hardlink(entry, (root + '/' + QFile::encodeName(*target)).constData());
        } else if (type == AE_IFLNK) {
            // The symbolic link's target is written exactly as stored; only an upward escape past
            // the root is refused here.
            const QString target = QString::fromUtf8(archive_entry_symlink(entry));
            if (!linkStaysInside(*path, target))
                throw extractionFailed(QStringLiteral("the link \"%1\" leads outside the update").arg(*path));
        } else if (type != AE_IFREG && type != AE_IFDIR) {
            // Any other entry type, such as a device, pipe or socket, ends the extraction.
            throw extractionFailed(QStringLiteral("the entry \"%1\" is not a file, folder or link").arg(*path));
        }

        // Each entry is written at an absolute path under the root: "bin/app" unpacked into
        // /srv/App.new goes to /srv/App.new/bin/app.
        archive_entry_set_pathname(entry, (root + '/' + QFile::encodeName(*path)).constData());
        if (archive_write_header(writer.get(), entry) < ARCHIVE_WARN)
            throw extractionFailed(QString::fromUtf8(archive_error_string(writer.get())));
        // Data is copied only for entries that report a size and are not hard links. Each block
        // keeps the offset the reader gave it.
        if (archive_entry_size(entry) > 0 && !rawHardlink) {
            const void* block = nullptr;
            size_t size = 0;
            la_int64_t offset = 0;
            for (;;) {
                const int read = archive_read_data_block(reader.get(), &block, &size, &offset);
                if (read == ARCHIVE_EOF)
                    break;
                if (read < ARCHIVE_WARN)
                    throw extractionFailed(QString::fromUtf8(archive_error_string(reader.get())));
                if (archive_write_data_block(writer.get(), block, size, offset) < ARCHIVE_WARN)
                    throw extractionFailed(QString::fromUtf8(archive_error_string(writer.get())));
            }
        }
        if (archive_write_finish_entry(writer.get()) < ARCHIVE_WARN)
            throw extractionFailed(QString::fromUtf8(archive_error_string(writer.get())));
        wroteEntry = true;
        // Progress is the raw archive bytes consumed so far divided by the archive size, reported
        // after each entry: 3 MB read of a 12 MB archive gives 0.25. A size of 0 reports nothing
        // until the final 1.0.
        if (progress && archiveSize > 0)
            progress(double(archive_filter_bytes(reader.get(), -1)) / double(archiveSize));
    }
    // Closing the writer completes work it deferred, such as directory permissions and times, so a
    // failure here also fails the extraction.
    if (archive_write_close(writer.get()) != ARCHIVE_OK)
        throw extractionFailed(QString::fromUtf8(archive_error_string(writer.get())));
    // An archive with no entries, or whose only entries were skipped, counts as a failure even
    // though reading it succeeded.
    if (!wroteEntry)
        throw extractionFailed(QStringLiteral("the archive is empty"));
    if (progress)
        progress(1.0);
}

} // namespace

UpdateInstallation::UpdateInstallation(QString folder, QString executableName)
    : m_folder(std::move(folder))
    , m_executableName(std::move(executableName))
{
}

UpdateInstallation UpdateInstallation::forExecutable(const QString& executablePath)
{
    const QFileInfo executable(executablePath);
    // canonicalFilePath resolves links and is empty for a missing file, so a link to the
    // executable places the install in the target's folder.
    const QString canonical = executable.canonicalFilePath();
    if (canonical.isEmpty())
        throw unavailable(QStringLiteral("the application's location is unknown."));
    const QString folder = QFileInfo(canonical).absolutePath();
    // With "/usr/lib/app/run", the folder "/usr/lib/app" is inside "/usr" and is refused. The
    // filesystem root is refused as well.
    for (const QString& shared : sharedProgramFolders)
        if (isInside(folder, shared) || folder == u"/")
            throw unavailable(QStringLiteral("this copy was installed by the system's package manager."));

    struct stat info { };
    if (::stat(QFile::encodeName(folder).constData(), &info) != 0)
        throw unavailable(QStringLiteral("the application's folder cannot be read."));
    // Owner and mode are checked as well as access(), which lets root write anything: a folder
    // made read-only on purpose is left alone whoever runs the application.
    if (info.st_uid != ::geteuid() || !(info.st_mode & S_IWUSR)
        || ::access(QFile::encodeName(folder).constData(), W_OK | X_OK) != 0)
        throw unavailable(QStringLiteral("the application's folder cannot be changed by this user."));
    // The parent must also be writable, because the staging, retired and download paths are its
    // children and the swap renames entries within it.
    const QString parent = QFileInfo(folder).absolutePath();
    if (::access(QFile::encodeName(parent).constData(), W_OK | X_OK) != 0)
        throw unavailable(QStringLiteral("the folder holding the application cannot be changed by this user."));
    // Only the executable's file name is kept; executablePath rebuilds the full path from the
    // folder.
    return UpdateInstallation(folder, QFileInfo(canonical).fileName());
}

QString UpdateInstallation::executablePath() const
{
    return m_folder + u'/' + m_executableName;
}

void UpdateInstallation::removeLeftovers() const
{
    // A missing target is not an error here, so this does nothing when no earlier update left
    // anything behind.
    QDir(retiredFolder()).removeRecursively();
    QDir(stagingFolder()).removeRecursively();
    QFile::remove(downloadPath());
}

namespace {

void unpackFrom(const ArchiveOpener& open, qint64 archiveSize, const QString& destination,
    const std::function<void(double)>& progress, std::stop_token stop)
{
    // A dangling link is refused too: exists() follows links and would report it as absent.
    if (QFileInfo::exists(destination) || QFileInfo(destination).isSymLink())
        throw extractionFailed(QStringLiteral("the folder for it already exists."));
    if (!QDir().mkpath(destination))
        throw extractionFailed(QStringLiteral("its folder cannot be created."));
    try {
        // libarchive refuses to write through any link on the way, so it gets the folder's real path.
        unpackInto(open, archiveSize, QFileInfo(destination).canonicalFilePath(), progress, stop);
    } catch (...) {
        // Any failure, a cancellation included, deletes the partly written folder before the
        // exception reaches the caller.
        QDir(destination).removeRecursively();
        throw;
    }
}

} // namespace

void UpdateInstallation::unpack(const QByteArray& archive, const QString& destination,
    const std::function<void(double)>& progress, std::stop_token stop)
{
    // The reader points into the caller's bytes without copying. This holds because unpackFrom
    // finishes before this function returns.
    const auto open = [&archive](struct archive* reader) {
        return archive_read_open_memory(reader, archive.constData(), size_t(archive.size()));
    };
    unpackFrom(open, archive.size(), destination, progress, std::move(stop));
}

void UpdateInstallation::unpackFile(const QString& archivePath, const QString& destination,
    const std::function<void(double)>& progress, std::stop_token stop)
{
    // The file is read in 256 KiB blocks. The progress size comes from the file on disk and is 0
    // when the file cannot be found.
    constexpr size_t readBlock = 256 * 1024;
    const QByteArray path = QFile::encodeName(archivePath);
    const auto open
        = [&path](struct archive* reader) { return archive_read_open_filename(reader, path.constData(), readBlock); };
    unpackFrom(open, QFileInfo(archivePath).size(), destination, progress, std::move(stop));
}

void UpdateInstallation::install() const
{
    const QString staged = stagingFolder();
    const QFileInfo newExecutable(staged + u'/' + m_executableName);
    // The staged build must hold a real executable file, not a link, under the running
    // executable's name. Otherwise the live install is left untouched.
    if (newExecutable.isSymLink() || !newExecutable.isFile() || !newExecutable.isExecutable())
        throw installationFailed(QStringLiteral("it does not contain the application."));

    const QByteArray current = QFile::encodeName(m_folder);
    const QByteArray next = QFile::encodeName(staged);
    // RENAME_EXCHANGE swaps the two paths in one step, so the install path never goes missing;
    // afterwards the staging path holds the old build. On failure the system's error text is
    // reported and both folders stay where they were.
    if (::renameat2(AT_FDCWD, next.constData(), AT_FDCWD, current.constData(), RENAME_EXCHANGE) != 0)
        throw installationFailed(QString::fromLocal8Bit(std::strerror(errno)));
    // The old build now sits in the staging folder; it is retired under its own name so that
    // the next start knows what to remove. Should that fail, the next start removes it as an
    // unfinished staging folder instead.
    QDir(retiredFolder()).removeRecursively();
    ::rename(next.constData(), QFile::encodeName(retiredFolder()).constData());
}

} // namespace UpdaterKit
