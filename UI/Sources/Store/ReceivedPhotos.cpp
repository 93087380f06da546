/*
 * Copies dropped or pasted photos into new batch folders under the inbox root, and later removes
 * those batches again. newBatch and makeParent create the folders and throw PhotoError::processing
 * when they cannot, so keep stops at the first file it cannot place. discard walks up from each
 * copy to its batch folder, two levels up, and removes it only when it sits directly in the inbox.
 */
#include "ReceivedPhotos.h"

#include "AppTemporaryFolder.h"
#include "PhotoError.h"
#include "PhotoImport.h"
#include "UuidText.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QUuid>

namespace corvia {

namespace {

// Each call takes a new UUID, so two receipts never share a batch folder.
QString newBatch()
{
    const QString batch = QDir(ReceivedPhotos::Inbox::root()).filePath(Platform::uuidText(QUuid::createUuid()));
    if (!QDir().mkpath(batch))
        throw PhotoError::processing(
            QStringLiteral("Unable to create the folder “%1” for received photos.").arg(batch));
    return batch;
}

// Returns the destination unchanged, so a call can wrap the path it builds. Only the parent, the
// numbered folder, is created.
QString makeParent(const QString& destination)
{
    const QString parent = QFileInfo(destination).path();
    if (!QDir().mkpath(parent))
        throw PhotoError::processing(
            QStringLiteral("Unable to create the folder “%1” for received photos.").arg(parent));
    return destination;
}

} // namespace

ReceivedPhotos ReceivedPhotos::fromFolder(const QString& folder)
{
    QStringList images;
    for (const PhotoImport& item : PhotoImport::files({ folder }))
        images.append(std::get<PhotoImport::File>(item.source).path);
    return { Inbox::keep(images) };
}

ReceivedPhotos ReceivedPhotos::fromImage(const QString& path)
{
    return { Inbox::keep({ path }) };
}

QString ReceivedPhotos::Inbox::root()
{
    return QDir(AppTemporaryFolder::path()).filePath(QStringLiteral("Received"));
}

QStringList ReceivedPhotos::Inbox::keep(const QStringList& paths)
{
    const QString batch = newBatch();
    QStringList copies;
    copies.reserve(paths.size());
    for (qsizetype index = 0; index < paths.size(); ++index) {
        const QString& source = paths[index];
        // For example, the third path /a/cat.png lands at <batch>/2/cat.png, so a second cat.png
        // at index 3 gets its own folder.
        const QString destination = makeParent(
            QDir(batch).filePath(QString::number(index) + QLatin1Char('/') + QFileInfo(source).fileName()));
        QFile file(source);
        if (!file.copy(destination))
            throw PhotoError::processing(
                QStringLiteral("Unable to copy “%1”: %2").arg(QFileInfo(source).fileName(), file.errorString()));
        copies.append(destination);
    }
    return copies;
}

QString ReceivedPhotos::Inbox::keep(const QByteArray& data, const QString& name)
{
    // Pasted bytes are the only file of their batch, so the index folder is always 0.
    const QString destination = makeParent(QDir(newBatch()).filePath(QStringLiteral("0/") + name));
    QFile file(destination);
    // A short write fails the same way as a failed open.
    if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size())
        throw PhotoError::processing(QStringLiteral("Unable to save “%1”: %2").arg(name, file.errorString()));
    return destination;
}

void ReceivedPhotos::Inbox::discard(const QStringList& paths)
{
    QString inbox;
    try {
        // If finding the root throws, nothing is removed.
        inbox = QDir::cleanPath(root());
    } catch (...) {
        return;
    }
    QSet<QString> batches;
    // Each copy lies at <batch>/<index>/<name>, so two levels up is its batch. The set removes
    // each batch once, even when the batch holds several of the copies.
    for (const QString& path : paths)
        batches.insert(QDir::cleanPath(path + QStringLiteral("/../..")));
    for (const QString& batch : std::as_const(batches)) {
        // Only a batch folder directly inside the inbox is removed. Comparing cleaned paths,
        // not text prefixes, keeps ".." components or a sibling named "Received2" from
        // steering the removal outside the inbox.
        if (QFileInfo(batch).path() == inbox && batch != inbox)
            QDir(batch).removeRecursively();
    }
}

void ReceivedPhotos::Inbox::clear()
{
    try {
        QDir(root()).removeRecursively();
    } catch (...) {
    }
}

} // namespace corvia
