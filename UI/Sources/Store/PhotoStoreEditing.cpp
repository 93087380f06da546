// Edit operations: one recipe change applied to one or many photos, with the subject cut out
// where the new recipe needs it.

#include "PhotoStore.h"

#include "Cancellation.h"
#include "PhotoError.h"
#include "PhotoImageProcessing.h"
#include "PhotoLibraryStorage.h"
#include "StoreNotices.h"

namespace corvia {

std::optional<OperationHandle> PhotoStore::edit(const QSet<QUuid>& ids, const RecipeChange& change)
{
    QString title = QStringLiteral("Editing photos");
    if (ids.size() == 1) {
        title = QStringLiteral("Applying changes");
        const auto photo = project(*ids.begin());
        if (photo && !photo->edit.cutoutAsset && needsCutout(change.appliedTo(photo->edit.recipe)))
            title = QStringLiteral("Removing background");
    }
    const EditScope scope = ids.size() == 1 ? EditScope::single : EditScope::batch;
    return run(title, CancelPolicy::cancellable, processObservation(),
        [this, ids, change, scope](std::stop_token stop) { return editPhotos(ids, change, scope, stop); });
}

std::optional<OperationHandle> PhotoStore::removeBackground(const QUuid& id)
{
    const auto photo = project(id);
    if (!photo)
        return std::nullopt;
    EditRecipe recipe = photo->edit.recipe;
    recipe.background = PhotoBackground::transparent;
    return edit({ id }, RecipeChange::replace(recipe));
}

QCoro::Task<> PhotoStore::editPhotos(QSet<QUuid> ids, RecipeChange change, EditScope scope, std::stop_token stop)
{
    PhotoLibrary library = m_library;
    QList<qsizetype> positions;
    for (qsizetype position = 0; position < library.projects.size(); ++position)
        if (ids.contains(library.projects[position].id))
            positions.append(position);
    const qsizetype count = positions.size();

    QList<QUuid> failed;
    std::exception_ptr firstFailure;
    for (qsizetype step = 0; step < count; ++step) {
        setProgress(QStringLiteral("Editing photo %1 of %2").arg(step + 1).arg(count));
        setFraction(count == 1 ? std::nullopt : std::optional<double>(double(step) / double(count)));

        const PhotoProject& photo = library.projects[positions[step]];
        std::exception_ptr failure;
        try {
            const EditRecipe recipe = change.appliedTo(photo.edit.recipe);
            recipe.validated();
            QCoro::Task<EditSnapshot> preparing = preparedEdit(photo.edit, recipe, std::nullopt, stop);
            const EditSnapshot prepared = co_await preparing;
            library.projects[positions[step]].update(prepared);
        } catch (const Platform::CancellationError&) {
            throw;
        } catch (...) {
            failure = std::current_exception();
        }
        if (!failure)
            continue;
        // One photo's failure is the operation's; in a batch it only marks that photo.
        if (scope == EditScope::single)
            std::rethrow_exception(failure);
        if (!firstFailure)
            firstFailure = failure;
        failed.append(library.projects[positions[step]].id);
    }

    if (count > 0 && failed.size() == count) {
        // The summary of a batch that found no subject anywhere says so; any other cause
        // (a value out of range, a missing image, a storage failure) is told in its own
        // words, since blaming the subject would send the user looking in the wrong place.
        try {
            std::rethrow_exception(firstFailure);
        } catch (const PhotoError& error) {
            if (error.kind() == PhotoError::Kind::noSubject)
                throw PhotoError::processing(batchFailure(int(count)));
            throw;
        }
    }
    QCoro::Task<> committing = commit(std::move(library), stop);
    co_await committing;

    updateNeedsAttention([&ids, &failed](QSet<QUuid>& marks) {
        marks.subtract(ids);
        for (const QUuid& id : failed)
            marks.insert(id);
    });
    if (scope == EditScope::batch)
        setNotice(batchNotice(int(count - failed.size()), int(failed.size())));
}

QCoro::Task<EditSnapshot> PhotoStore::preparedEdit(
    EditSnapshot snapshot, EditRecipe recipe, std::optional<QByteArray> working, std::stop_token stop)
{
    snapshot.recipe = recipe;
    // An existing cut-out is never made again or dropped: a photo whose background goes back
    // to the original keeps it for the next time a background is chosen.
    if (!needsCutout(recipe) || snapshot.cutoutAsset)
        co_return snapshot;

    QByteArray image;
    if (working) {
        image = *working;
    } else {
        QFuture<QByteArray> reading = m_libraryStorage->readAsset(snapshot.workingAsset);
        auto read = await(reading);
        image = co_await read;
    }
    QFuture<QByteArray> cutting = m_processor->removeBackground(image, stop);
    auto cut = await(cutting);
    const QByteArray cutout = co_await cut;
    Platform::checkCancellation(stop);
    QFuture<QString> writing = m_libraryStorage->writeAsset(cutout);
    auto written = await(writing);
    snapshot.cutoutAsset = co_await written;
    co_return snapshot;
}

} // namespace corvia
