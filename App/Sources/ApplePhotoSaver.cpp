#include "ApplePhotoSaver.h"

#include "Cancellation.h"
#include "PhotoError.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QStandardPaths>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <unistd.h>

namespace corvia {

namespace {

QString failure(const QString& path, const QString& reason)
{
    return QStringLiteral("Unable to save ") + QFileInfo(path).fileName() + QStringLiteral(" to Pictures: ") + reason;
}

QString systemReason(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// Moves the finished copy at `staged` to the first free name in `folder` made from `source`'s
// name, adding " 2", " 3", ... before the extension while a name is taken, and returns the
// path it took. The move never replaces anything: renameat2 with RENAME_NOREPLACE makes the
// check and the move one step, and where the file system lacks it, a hard link (which fails on
// an existing name) followed by removing the staged name does the same.
QString moveIntoPlace(const QString& staged, const QDir& folder, const QFileInfo& source)
{
    const QString base = source.completeBaseName();
    const QString suffix = source.suffix().isEmpty() ? QString() : QLatin1Char('.') + source.suffix();
    const QByteArray from = QFile::encodeName(staged);
    for (int number = 1; number < 10000; ++number) {
        const QString name = number == 1 ? base + suffix : base + QLatin1Char(' ') + QString::number(number) + suffix;
        const QString target = folder.filePath(name);
        const QByteArray to = QFile::encodeName(target);
        if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0)
            return target;
        int error = errno;
        if (error == EINVAL || error == ENOSYS || error == ENOTSUP) {
            if (::link(from.constData(), to.constData()) == 0) {
                ::unlink(from.constData());
                return target;
            }
            error = errno;
        }
        if (error != EEXIST)
            throw PhotoError::processing(failure(source.filePath(), systemReason(error)));
    }
    throw PhotoError::processing(failure(source.filePath(), QStringLiteral("too many files share its name")));
}

// A copy under a hidden name in the destination folder, removed again when it is dropped
// before it was moved into place.
class StagedCopy {
public:
    explicit StagedCopy(QString path)
        : m_path(std::move(path))
    {
    }
    ~StagedCopy()
    {
        if (!m_placed)
            QFile::remove(m_path);
    }
    StagedCopy(const StagedCopy&) = delete;
    StagedCopy& operator=(const StagedCopy&) = delete;

    const QString& path() const { return m_path; }
    void placed() { m_placed = true; }

private:
    QString m_path;
    bool m_placed = false;
};

// The hidden name of a copy being written: "." + the file's name + "." + a random number in
// base 36 + ".partial".
QString stagingName(const QString& path)
{
    return QLatin1Char('.') + QFileInfo(path).fileName() + QLatin1Char('.')
        + QString::number(QRandomGenerator::global()->generate64(), 36) + QStringLiteral(".partial");
}

// Removes the hidden copies that a process which died while copying left in `folder`: plain
// files named as stagingName names them, last written longer ago than the saver's leftover age.
// Anything else in the folder is the user's, and stays.
void removeLeftoverCopies(const QDir& folder)
{
    static const QRegularExpression staged(QStringLiteral("^\\..+\\.[0-9a-z]{1,13}\\.partial$"));
    const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(
        -std::chrono::duration_cast<std::chrono::seconds>(ApplePhotoSaver::leftoverAge).count());
    const QFileInfoList entries = folder.entryInfoList(QDir::Files | QDir::Hidden | QDir::NoSymLinks | QDir::System);
    for (const QFileInfo& entry : entries) {
        if (entry.isFile() && !entry.isSymLink() && staged.match(entry.fileName()).hasMatch()
            && entry.lastModified().toUTC() < before)
            QFile::remove(entry.filePath());
    }
}

// Copies `path` into a new hidden file in `folder` and flushes it to the disk. A process
// killed meanwhile leaves only the hidden file, never a partial photo under a name the user
// sees. The file is made as an ordinary new file, so it gets the user's usual permissions.
std::unique_ptr<StagedCopy> stageCopy(const QString& path, const QDir& folder)
{
    QFile source(path);
    if (!source.open(QIODevice::ReadOnly))
        throw PhotoError::processing(failure(path, source.errorString()));
    QFile target;
    for (int attempt = 0; !target.isOpen(); ++attempt) {
        target.setFileName(folder.filePath(stagingName(path)));
        if (!target.open(QIODevice::WriteOnly | QIODevice::NewOnly) && (attempt == 100 || !target.exists()))
            throw PhotoError::processing(failure(path, target.errorString()));
    }
    auto staged = std::make_unique<StagedCopy>(target.fileName());
    for (;;) {
        const QByteArray chunk = source.read(1 << 20);
        if (chunk.isEmpty()) {
            if (source.error() != QFileDevice::NoError)
                throw PhotoError::processing(failure(path, source.errorString()));
            break;
        }
        if (target.write(chunk) != chunk.size())
            throw PhotoError::processing(failure(path, target.errorString()));
    }
    // The bytes reach the disk before the name that shows them does.
    if (!target.flush() || ::fsync(target.handle()) != 0)
        throw PhotoError::processing(failure(path, target.errorString()));
    return staged;
}

} // namespace

ApplePhotoSaver::ApplePhotoSaver(QString picturesFolder)
    : m_picturesFolder(picturesFolder.isEmpty() ? QStandardPaths::writableLocation(QStandardPaths::PicturesLocation)
                                                : std::move(picturesFolder))
{
}

ApplePhotoSaver::~ApplePhotoSaver()
{
    m_queue.waitForDone();
}

QString ApplePhotoSaver::accessDeniedText()
{
    return QStringLiteral("Your user account cannot write to Pictures \u203A Corvia. Change the folder\u2019s "
                          "permissions in the file manager, or save your exports to a folder instead.");
}

QString ApplePhotoSaver::destinationFolder() const
{
    return QDir(m_picturesFolder).filePath(QStringLiteral("Corvia"));
}

QFuture<void> ApplePhotoSaver::saveToPhotos(const QStringList& files, std::stop_token stop)
{
    return m_queue.run([this, files, stop] { save(files, stop); });
}

void ApplePhotoSaver::save(const QStringList& files, const std::stop_token& stop) const
{
    // Access first: a folder we cannot create or write is this system's refusal to add photos.
    const QString folderPath = destinationFolder();
    if (m_picturesFolder.isEmpty() || !QDir().mkpath(folderPath) || !QFileInfo(folderPath).isDir()
        || !QFileInfo(folderPath).isWritable())
        throw PhotoError::processing(accessDeniedText());

    Platform::checkCancellation(stop);

    const QDir folder(folderPath);
    removeLeftoverCopies(folder);
    QStringList added;
    try {
        for (const QString& path : files) {
            const std::unique_ptr<StagedCopy> staged = stageCopy(path, folder);
            added.append(moveIntoPlace(staged->path(), folder, QFileInfo(path)));
            staged->placed();
        }
    } catch (...) {
        for (const QString& path : added)
            QFile::remove(path);
        throw;
    }
}

} // namespace corvia
