#include "FeedbackFiles.h"

#include "DecimalInteger.h"
#include "PrivateTemporaryFolder.h"
#include "UuidText.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtConcurrent>
#include <QUuid>

#include <cerrno>
#include <cstdint>
#include <dirent.h>
#include <fcntl.h>
#include <limits>
#include <mutex>
#include <optional>
#include <signal.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace SkerrowUI::FeedbackFiles {

namespace {

const QString applicationIdentifier = QStringLiteral("com.vexlo.corvia");

QString processPrefix()
{
    return QString::number(::getpid());
}

std::vector<std::string> entryNames(int folder)
{
    std::vector<std::string> names;
    const int listing = ::dup(folder);
    if (listing < 0)
        return names;
    DIR* dir = ::fdopendir(listing);
    if (!dir) {
        ::close(listing);
        return names;
    }
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..")
            names.push_back(name);
    }
    ::closedir(dir);
    return names;
}

// Removes `name` inside the open folder `parent`. Links are unlinked, never followed, and each
// folder is opened relative to its parent without following a link, so a link planted in the
// tree (or swapped in while we work) cannot lead the removal anywhere else.
void removeEntry(int parent, const std::string& name)
{
    struct stat info { };
    if (::fstatat(parent, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0)
        return;
    if (!S_ISDIR(info.st_mode)) {
        ::unlinkat(parent, name.c_str(), 0);
        return;
    }
    const int folder = ::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (folder < 0)
        return;
    for (const std::string& child : entryNames(folder))
        removeEntry(folder, child);
    ::close(folder);
    ::unlinkat(parent, name.c_str(), AT_REMOVEDIR);
}

void removePath(const QString& path)
{
    const QFileInfo info(path);
    const QByteArray parentPath = QFile::encodeName(info.absolutePath());
    const int parent = ::open(parentPath.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (parent < 0)
        return;
    removeEntry(parent, QFile::encodeName(info.fileName()).toStdString());
    ::close(parent);
}

// The process identifier an entry is named after: the first non-empty piece between dashes,
// as a signed 32-bit decimal number.
std::optional<pid_t> ownerOf(const QString& name)
{
    const QStringList pieces = name.split(QLatin1Char('-'), Qt::SkipEmptyParts);
    if (pieces.isEmpty())
        return std::nullopt;
    const std::optional<std::int64_t> number = Platform::parseDecimalInteger(pieces.first());
    if (!number || *number < std::numeric_limits<std::int32_t>::min()
        || *number > std::numeric_limits<std::int32_t>::max())
        return std::nullopt;
    return static_cast<pid_t>(*number);
}

bool isRunning(pid_t pid)
{
    // The null signal checks without sending anything; a process of another user refuses it
    // with EPERM, which still means it exists.
    return ::kill(pid, 0) == 0 || errno == EPERM;
}

// Guards the one sweep of a process; `sweeping` is its running (or finished) work.
std::mutex sweepMutex;
bool sweepStarted = false;
QFuture<void> sweeping;

} // namespace

QString Directory::file(const QString& extension) const
{
    return QDir(path).filePath(Platform::uuidText(QUuid::createUuid()) + QLatin1Char('.') + extension);
}

void Directory::remove() const
{
    if (!path.isEmpty())
        removePath(path);
}

QString root()
{
    return QDir(Platform::privateTemporaryFolder())
        .filePath(QStringLiteral("SkerrowFeedback/") + applicationIdentifier);
}

Directory incoming()
{
    return Directory { QDir(root()).filePath(processPrefix() + QStringLiteral("-incoming")) };
}

Directory makeDirectory()
{
    const QString folder = root();
    // Thousands of stale files on a disk-backed temporary folder take seconds to remove, too
    // long for the GUI thread that opens the first report. The sweep never touches this
    // process's own folders, so it may run while reports already write into theirs.
    {
        const std::lock_guard lock(sweepMutex);
        if (!std::exchange(sweepStarted, true))
            sweeping = QtConcurrent::run([folder] { sweep(folder); });
    }
    return Directory { QDir(folder).filePath(
        processPrefix() + QLatin1Char('-') + Platform::uuidText(QUuid::createUuid())) };
}

void waitForSweep()
{
    QFuture<void> running;
    {
        const std::lock_guard lock(sweepMutex);
        running = sweeping;
    }
    running.waitForFinished();
}

void prepareParent(const QString& file)
{
    const QString parent = QFileInfo(file).absolutePath();
    if (!QDir().mkpath(parent))
        throw FeedbackFilesError("Unable to create the folder " + parent.toStdString());
}

void sweep(const QString& root)
{
    const QByteArray rootPath = QFile::encodeName(root);
    const int folder = ::open(rootPath.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0)
        return;
    const pid_t self = ::getpid();
    for (const std::string& name : entryNames(folder)) {
        const std::optional<pid_t> owner = ownerOf(QFile::decodeName(name.c_str()));
        if (!owner || *owner == self || isRunning(*owner))
            continue;
        removeEntry(folder, name);
    }
    ::close(folder);
}

} // namespace SkerrowUI::FeedbackFiles
