// Export, saving to the photo collection, share items and copying photos to the clipboard.
// None of them changes the library.

#include "PhotoStore.h"

#include "Cancellation.h"
#include "ExportedPhoto.h"
#include "PhotoExportSaving.h"
#include "PhotoFileRenderer.h"
#include "PhotoLibraryStorage.h"
#include "PhotoPasteboard.h"
#include "SharedPhoto.h"

namespace corvia {

PhotoFileRenderer PhotoStore::fileRenderer() const
{
    return PhotoFileRenderer { m_libraryStorage, m_processor };
}

std::optional<OperationHandle> PhotoStore::exportPhotos(const QSet<QUuid>& ids, PhotoExportFormat format)
{
    // A refused export must leave the files of the last one listed.
    if (!m_runner.canAdmit())
        return std::nullopt;
    setExports({});
    return run(QStringLiteral("Preparing export"), CancelPolicy::cancellable, exportObservation(),
        [this, ids, format](std::stop_token stop) { return exportFiles(ids, format, stop); });
}

QCoro::Task<> PhotoStore::exportFiles(QSet<QUuid> ids, PhotoExportFormat format, std::stop_token stop)
{
    const QList<PhotoProject> photos = projects(ids);
    const qsizetype count = photos.size();
    const PhotoFileRenderer renderer = fileRenderer();
    QStringList files;
    // One photo after another, so at most one rendered image is held at a time.
    for (qsizetype step = 0; step < count; ++step) {
        // A stop that came while the last file was written: render no further photo.
        Platform::checkCancellation(stop);
        const PhotoProject& photo = photos[step];
        setProgress(QStringLiteral("Exporting photo %1 of %2").arg(step + 1).arg(count));
        setFraction(count < 2 ? std::nullopt : std::optional<double>(double(step) / double(count)));

        // Cancel and a switch of format answer at once: the render stops at its next band by
        // itself, and nothing waits for it.
        QFuture<QByteArray> rendering = futureOf(renderer.render(photo.edit, format, std::nullopt, stop));
        auto rendered = awaitUnlessStopped(rendering, stop);
        const QByteArray data = co_await rendered;
        const QString name = count < 2 ? photo.name : QString::number(step + 1) + QLatin1Char(' ') + photo.name;
        QFuture<QStringList> writing = m_libraryStorage->exportPhotos({ ExportedPhoto { name, data, format } }, stop);
        auto written = await(writing);
        const QStringList paths = co_await written;
        files += paths;
    }
    Platform::checkCancellation(stop);
    setExports(files);
}

std::optional<OperationHandle> PhotoStore::saveExportsToPhotos(std::function<void()> completion)
{
    if (!m_photoSaver || m_exports.isEmpty())
        return std::nullopt;
    return run(QStringLiteral("Saving to Pictures"), CancelPolicy::notCancellable, processObservation(),
        [this, files = m_exports, completion = std::move(completion)](
            std::stop_token stop) { return saveToPhotos(files, completion, stop); });
}

QCoro::Task<> PhotoStore::saveToPhotos(QStringList files, std::function<void()> completion, std::stop_token stop)
{
    QFuture<void> saving = m_photoSaver->saveToPhotos(files, stop);
    auto saved = await(saving);
    co_await saved;
    if (completion)
        completion();
}

QList<SharedPhoto> PhotoStore::sharedPhotos(const QSet<QUuid>& ids, const QHash<QUuid, EditRecipe>& drafts) const
{
    QList<SharedPhoto> shared;
    const PhotoFileRenderer renderer = fileRenderer();
    for (const PhotoProject& photo : projects(ids)) {
        EditSnapshot edit = photo.edit;
        // A photo open in an editor is shared as the user sees it there.
        if (const auto draft = drafts.constFind(photo.id); draft != drafts.constEnd())
            edit.recipe = *draft;
        shared.append(SharedPhoto { photo.name, edit, renderer });
    }
    return shared;
}

QCoro::Task<> PhotoStore::copyPhotos(QSet<QUuid> ids)
{
    QList<PhotoItem> items;
    const PhotoFileRenderer renderer = fileRenderer();
    for (const PhotoProject& photo : projects(ids))
        items.append(PhotoItem { PhotoReference { photo.id }, photo.name, photo.edit, renderer });
    if (items.isEmpty())
        co_return;
    // Not an operation of the runner: copying shows no progress, cannot be cancelled and may
    // run beside an operation.
    try {
        QFuture<void> copying = futureOf(PhotoPasteboard::copy(items));
        auto copied = await(copying);
        co_await copied;
    } catch (const std::exception& error) {
        setErrorMessage(QString::fromUtf8(error.what()));
    }
}

} // namespace corvia
