// The import operation: files and in-memory photos become new photos of the library, first in
// its order, in one save.

#include "PhotoStore.h"

#include "Cancellation.h"
#include "CleanName.h"
#include "PhotoError.h"
#include "PhotoImageProcessing.h"
#include "PhotoLibraryStorage.h"
#include "StoreNotices.h"

#include <QDateTime>
#include <QPromise>
#include <QThreadPool>

#include <memory>

namespace corvia {

namespace {

constexpr qsizetype maximumImportCount = 500;
// What the photos handed over in memory may add up to; files are read one at a time and do
// not count.
constexpr qint64 maximumImportBytes = 240'000'000;

// Reads the item on the shared thread pool, so a large or slow file never blocks the windows.
// The future keeps the thrown error's own type.
QFuture<QByteArray> readInBackground(const PhotoImport& item)
{
    auto promise = std::make_shared<QPromise<QByteArray>>();
    QFuture<QByteArray> future = promise->future();
    promise->start();
    QThreadPool::globalInstance()->start([promise, item] {
        try {
            promise->addResult(item.readData());
        } catch (...) {
            promise->setException(std::current_exception());
        }
        promise->finish();
    });
    return future;
}

} // namespace

std::optional<OperationHandle> PhotoStore::importPhotos(const QList<PhotoImport>& items,
                                                        const std::optional<QUuid>& templateId,
                                                        std::function<void(const QList<QUuid>&)> imported)
{
    if (items.isEmpty())
        return std::nullopt;
    // An explicit template that is gone means no template at all, not the one for new photos.
    std::optional<EditRecipe> recipe;
    if (templateId) {
        if (const auto chosen = photoTemplate(*templateId))
            recipe = chosen->recipe;
    } else if (const auto& newPhotos = m_library.settings.newPhotoTemplate) {
        if (const auto chosen = photoTemplate(*newPhotos))
            recipe = chosen->recipe;
    }
    return run(QStringLiteral("Importing photos"), CancelPolicy::cancellable, processObservation(),
               [this, items, recipe, imported = std::move(imported)](std::stop_token stop) {
                   return importItems(items, recipe, imported, stop);
               });
}

QCoro::Task<> PhotoStore::importItems(QList<PhotoImport> items, std::optional<EditRecipe> templateRecipe,
                                      std::function<void(const QList<QUuid>&)> imported, std::stop_token stop)
{
    // Both limits are checked before anything is read.
    if (items.size() > maximumImportCount)
        throw PhotoError::processing(
            QStringLiteral("Choose up to %1 photos at a time. Import a smaller group to continue.")
                .arg(maximumImportCount));
    qint64 inMemory = 0;
    for (const PhotoImport& item : items)
        if (const auto* bytes = std::get_if<QByteArray>(&item.source))
            inMemory += bytes->size();
    if (inMemory > maximumImportBytes)
        throw PhotoError::processing(
            QStringLiteral("These photos need more memory than one import supports. Choose a smaller group."));

    PhotoLibrary library = m_library;
    const QDateTime start = QDateTime::currentDateTimeUtc();
    QList<PhotoProject> added;
    QStringList unreadable;
    QList<QUuid> needingCutout;
    const qsizetype count = items.size();

    for (qsizetype index = 0; index < count; ++index) {
        setProgress(QStringLiteral("Importing photo %1 of %2").arg(index + 1).arg(count));
        setFraction(count == 1 ? std::nullopt : std::optional<double>(double(index) / double(count)));

        // Only reading and decoding can make an item fail; a cancellation ends the import.
        QByteArray original;
        QByteArray working;
        bool opened = false;
        try {
            QFuture<QByteArray> reading = readInBackground(items[index]);
            auto read = await(reading);
            original = co_await read;
            QFuture<QByteArray> normalizing = m_processor->normalize(original, stop);
            auto normalized = await(normalizing);
            working = co_await normalized;
            opened = true;
        } catch (const Platform::CancellationError&) {
            throw;
        } catch (...) {
        }
        if (!opened) {
            unreadable.append(items[index].name);
            continue;
        }
        Platform::checkCancellation(stop);

        // The file as received is kept as its own asset, before the normalised copy.
        QFuture<QString> writingOriginal = m_libraryStorage->writeAsset(original);
        auto originalWritten = await(writingOriginal);
        const QString originalAsset = co_await originalWritten;
        QFuture<QString> writingWorking = m_libraryStorage->writeAsset(working);
        auto workingWritten = await(writingWorking);
        const QString workingAsset = co_await workingWritten;

        // Items listed earlier get later dates, so they sort first in the library.
        PhotoProject project(QUuid::createUuid(), cleanName(items[index].name, QStringLiteral("Photo")), originalAsset,
                             start.addMSecs(-index));
        project.edit.workingAsset = workingAsset;
        if (templateRecipe) {
            bool prepared = false;
            try {
                // The normalised bytes are at hand: the cut-out need not read them back.
                QCoro::Task<EditSnapshot> preparing = preparedEdit(project.edit, *templateRecipe, working, stop);
                project.edit = co_await preparing;
                prepared = true;
            } catch (const Platform::CancellationError&) {
                throw;
            } catch (...) {
            }
            // Without its cut-out the template cannot apply: the photo keeps its plain edit
            // and is marked for the user to remove its background by hand.
            if (!prepared)
                needingCutout.append(project.id);
        }
        added.append(project);
    }

    if (added.isEmpty()) {
        if (unreadable.size() == 1)
            throw PhotoError::unreadableImage();
        throw PhotoError::processing(
            QStringLiteral("None of these files could be opened as photos. Choose JPEG, PNG, or HEIC images."));
    }
    library.projects = added + library.projects;
    QCoro::Task<> committing = commit(std::move(library), stop);
    co_await committing;

    if (!needingCutout.isEmpty())
        updateNeedsAttention([&needingCutout](QSet<QUuid>& marks) {
            for (const QUuid& id : needingCutout)
                marks.insert(id);
        });
    setNotice(importNotice(int(added.size()), unreadable, int(needingCutout.size())));
    if (imported) {
        QList<QUuid> ids;
        for (const PhotoProject& project : added)
            ids.append(project.id);
        imported(ids);
    }
}

} // namespace corvia
