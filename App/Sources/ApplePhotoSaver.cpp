#include "ApplePhotoSaver.h"

#include "Cancellation.h"
#include "PhotoError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace corvia {

namespace {

// Opens a new file in `folder` named after `source`, adding " 2", " 3", ... before the
// extension while the name is taken. NewOnly makes the check and the creation one step, so a
// file that appears meanwhile is never overwritten.
QString failure(const QString& path, const QString& reason)
{
    return QStringLiteral("Unable to save ") + QFileInfo(path).fileName() + QStringLiteral(" to Pictures: ") + reason;
}

std::unique_ptr<QFile> createUniqueFile(const QDir& folder, const QFileInfo& source)
{
    const QString base = source.completeBaseName();
    const QString suffix = source.suffix().isEmpty() ? QString() : QLatin1Char('.') + source.suffix();
    for (int number = 1; number < 10000; ++number) {
        const QString name = number == 1 ? base + suffix : base + QLatin1Char(' ') + QString::number(number) + suffix;
        auto file = std::make_unique<QFile>(folder.filePath(name));
        if (file->open(QIODevice::WriteOnly | QIODevice::NewOnly))
            return file;
        if (file->error() != QFileDevice::OpenError || !file->exists())
            throw PhotoError::processing(failure(source.filePath(), file->errorString()));
    }
    throw PhotoError::processing(failure(source.filePath(), QStringLiteral("too many files share its name")));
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
    return QStringLiteral("Allow Corvia to add photos in Settings, or save your exports to a folder instead.");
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
    QStringList added;
    try {
        for (const QString& path : files) {
            QFile source(path);
            if (!source.open(QIODevice::ReadOnly))
                throw PhotoError::processing(failure(path, source.errorString()));
            auto target = createUniqueFile(folder, QFileInfo(path));
            added.append(target->fileName());
            while (!source.atEnd()) {
                const QByteArray chunk = source.read(1 << 20);
                if (chunk.isEmpty() && source.error() != QFileDevice::NoError)
                    throw PhotoError::processing(failure(path, source.errorString()));
                if (target->write(chunk) != chunk.size())
                    throw PhotoError::processing(failure(path, target->errorString()));
            }
            if (!target->flush())
                throw PhotoError::processing(failure(path, target->errorString()));
        }
    } catch (...) {
        for (const QString& path : added)
            QFile::remove(path);
        throw;
    }
}

} // namespace corvia
