// Operations that change the images behind one photo: plain-background removal, brush strokes
// and overlays (a background picture or a logo). Each stores its new image as a new asset and
// records the change as one new edit, so the previous edit stays intact in the undo history.
// Each works on its own copy of the library, which nothing else changes, so the photo it finds
// at the start is still the one it updates before the commit.

#include "PhotoStore.h"

#include "BrushStroke.h"
#include "PhotoImageProcessing.h"
#include "PhotoLibraryStorage.h"
#include "RecipeChange.h"

namespace corvia {

std::optional<OperationHandle> PhotoStore::removePlainBackground(const QUuid& id)
{
    return run(QStringLiteral("Removing plain background"), CancelPolicy::cancellable, processObservation(),
        [this, id](std::stop_token stop) { return removePlainBackgroundFrom(id, stop); });
}

std::optional<OperationHandle> PhotoStore::brush(const BrushStroke& stroke, const QUuid& projectId)
{
    const QString title
        = stroke.mode == BrushMode::heal ? QStringLiteral("Retouching photo") : QStringLiteral("Refining edges");
    return run(title, CancelPolicy::cancellable, processObservation(),
        [this, stroke, projectId](std::stop_token stop) { return applyStroke(stroke, projectId, stop); });
}

std::optional<OperationHandle> PhotoStore::importOverlay(
    const QByteArray& data, const QUuid& projectId, Overlay overlay, const std::optional<EditRecipe>& recipe)
{
    const QString title
        = overlay == Overlay::logo ? QStringLiteral("Adding logo") : QStringLiteral("Adding background");
    return run(title, CancelPolicy::cancellable, processObservation(),
        [this, data, projectId, overlay, recipe](
            std::stop_token stop) { return addOverlay(data, projectId, overlay, recipe, stop); });
}

QCoro::Task<> PhotoStore::removePlainBackgroundFrom(QUuid id, std::stop_token stop)
{
    PhotoLibrary library = m_library;
    PhotoProject* photo = library.project(id);
    if (!photo)
        co_return;
    EditSnapshot snapshot = photo->edit;

    QFuture<QByteArray> reading = m_libraryStorage->readAsset(snapshot.workingAsset);
    auto read = await(reading);
    const QByteArray working = co_await read;
    QFuture<QByteArray> removing = m_processor->removePlainBackground(working, stop);
    auto removed = await(removing);
    const QByteArray cutout = co_await removed;
    QFuture<QString> writing = m_libraryStorage->writeAsset(cutout);
    auto written = await(writing);
    snapshot.cutoutAsset = co_await written;
    // The cut-out is shown on transparency whatever background the photo had: the user asked
    // to see the subject without its backdrop.
    snapshot.recipe.background = PhotoBackground::transparent;

    photo->update(snapshot);
    QCoro::Task<> committing = commit(std::move(library), stop);
    co_await committing;
    updateNeedsAttention([&id](QSet<QUuid>& marks) { marks.remove(id); });
}

QCoro::Task<> PhotoStore::applyStroke(BrushStroke stroke, QUuid id, std::stop_token stop)
{
    PhotoLibrary library = m_library;
    PhotoProject* photo = library.project(id);
    if (!photo)
        co_return;
    EditSnapshot snapshot = photo->edit;
    const bool healing = stroke.mode == BrushMode::heal;

    QFuture<QByteArray> readingWorking = m_libraryStorage->readAsset(snapshot.workingAsset);
    auto readWorking = await(readingWorking);
    const QByteArray working = co_await readWorking;
    // Healing paints on the photo itself; erase and restore paint on the cut-out, and the
    // first such stroke on a photo without one starts from the whole working photo.
    const QString target = healing || !snapshot.cutoutAsset ? snapshot.workingAsset : *snapshot.cutoutAsset;
    QFuture<QByteArray> readingTarget = m_libraryStorage->readAsset(target);
    auto readTarget = await(readingTarget);
    const QByteArray image = co_await readTarget;

    QFuture<QByteArray> painting = m_processor->brush(image, working, stroke, stop);
    auto painted = await(painting);
    const QByteArray result = co_await painted;
    QFuture<QString> writing = m_libraryStorage->writeAsset(result);
    auto written = await(writing);
    const QString asset = co_await written;

    if (healing) {
        // The old cut-out shows the unhealed photo, so it goes; when the background needs a
        // cut-out, a fresh one is made of the healed photo.
        snapshot.workingAsset = asset;
        snapshot.cutoutAsset.reset();
        if (needsCutout(snapshot.recipe)) {
            QCoro::Task<EditSnapshot> preparing = preparedEdit(snapshot, snapshot.recipe, std::nullopt, stop);
            snapshot = co_await preparing;
        }
    } else {
        snapshot.cutoutAsset = asset;
        if (snapshot.recipe.background == PhotoBackground::original)
            snapshot.recipe.background = PhotoBackground::transparent;
    }

    photo->update(snapshot);
    QCoro::Task<> committing = commit(std::move(library), stop);
    co_await committing;
    updateNeedsAttention([&id](QSet<QUuid>& marks) { marks.remove(id); });
}

QCoro::Task<> PhotoStore::addOverlay(
    QByteArray data, QUuid id, Overlay overlay, std::optional<EditRecipe> recipe, std::stop_token stop)
{
    PhotoLibrary library = m_library;
    PhotoProject* photo = library.project(id);
    if (!photo)
        co_return;
    const EditSnapshot current = photo->edit;

    QFuture<QByteArray> normalizing = m_processor->normalize(data, stop);
    auto normalized = await(normalizing);
    const QByteArray image = co_await normalized;
    QFuture<QString> writing = m_libraryStorage->writeAsset(image);
    auto written = await(writing);
    const QString asset = co_await written;

    // The editor passes its own recipe, which may hold changes not yet saved.
    EditRecipe changed = recipe.value_or(current.recipe);
    if (overlay == Overlay::logo) {
        changed.logoAsset = asset;
    } else {
        changed.background = PhotoBackground::image;
        changed.backgroundAsset = asset;
    }
    changed.validated();
    QCoro::Task<EditSnapshot> preparing = preparedEdit(current, changed, std::nullopt, stop);
    const EditSnapshot prepared = co_await preparing;

    photo->update(prepared);
    QCoro::Task<> committing = commit(std::move(library), stop);
    co_await committing;
}

} // namespace corvia
