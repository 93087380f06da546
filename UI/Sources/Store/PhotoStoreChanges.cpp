// Project changes, deletion, templates and settings: each works on a copy of the library and
// ends in one commit, so a change is saved whole or not at all.

#include "PhotoStore.h"

#include "CleanName.h"
#include "PhotoLibraryStorage.h"

#include <QDateTime>

namespace corvia {

namespace {

// Passed as the operation title to run for undo, redo and rename; the two template-changing
// operations share savingTemplate instead.
const QString savingChanges = QStringLiteral("Saving changes");
const QString savingTemplate = QStringLiteral("Saving template");

} // namespace

std::optional<OperationHandle> PhotoStore::undo(const QUuid& id)
{
    // The mutation only describes the change; changeProject applies it to a copy of the library
    // inside the running operation, so nothing is touched until the operation actually runs.
    return run(savingChanges, CancelPolicy::cancellable, processObservation(), [this, id](std::stop_token stop) {
        return changeProject(
            id, [](PhotoProject& project) { project.undo(); }, stop);
    });
}

std::optional<OperationHandle> PhotoStore::redo(const QUuid& id)
{
    return run(savingChanges, CancelPolicy::cancellable, processObservation(), [this, id](std::stop_token stop) {
        return changeProject(
            id, [](PhotoProject& project) { project.redo(); }, stop);
    });
}

std::optional<OperationHandle> PhotoStore::rename(const QUuid& id, const QString& name)
{
    // Both lambdas capture name by value because they run after rename has returned and its
    // reference argument may no longer exist.
    return run(savingChanges, CancelPolicy::cancellable, processObservation(), [this, id, name](std::stop_token stop) {
        return changeProject(
            id, [name](PhotoProject& project) { project.name = cleanName(name, project.name); }, stop);
    });
}

// Shared by undo, redo and rename: copy the library, apply the mutation to the matching project in
// the copy, then commit the copy.
QCoro::Task<> PhotoStore::changeProject(QUuid id, std::function<void(PhotoProject&)> mutation, std::stop_token stop)
{
    // m_library is only read here; every change goes to this copy and reaches the store only
    // through commit.
    PhotoLibrary library = m_library;
    PhotoProject* found = library.project(id);
    // A photo that is gone (deleted in another window or on another device) is not an error.
    if (!found)
        co_return;
    // found points into the local copy, so the mutation must not keep the reference beyond this
    // call.
    mutation(*found);
    // The copy is moved into commit, which also leaves found dangling; nothing may use it after
    // this line.
    QCoro::Task<> committing = commit(std::move(library), stop);
    co_await committing;
}

std::optional<OperationHandle> PhotoStore::deletePhotos(const QSet<QUuid>& ids)
{
    return run(QStringLiteral("Deleting photos"), CancelPolicy::cancellable, processObservation(),
        [this, ids](std::stop_token stop) { return removePhotos(ids, stop); });
}

QCoro::Task<> PhotoStore::removePhotos(QSet<QUuid> ids, std::stop_token stop)
{
    PhotoLibrary library = m_library;
    // Ids with no matching project are ignored. An empty set still commits an unchanged library.
    library.projects.removeIf([&ids](const PhotoProject& project) { return ids.contains(project.id); });
    // library is passed without std::move because its assets() list is still needed for the sweep
    // below.
    QCoro::Task<> committing = commit(library, stop);
    co_await committing;
    // Runs only after the commit succeeded, so a failed save leaves the attention marks of the
    // photos that were not deleted.
    updateNeedsAttention([&ids](QSet<QUuid>& marks) { marks.subtract(ids); });
    // The deletion is saved: removing the image files only the deleted photos used is clean-up,
    // and a failure here leaves them for a later sweep.
    QFuture<void> sweeping = m_libraryStorage->removeUnusedAssets(library.assets());
    auto swept = await(sweeping);
    co_await swept;
}

std::optional<OperationHandle> PhotoStore::saveTemplate(const QString& name, const EditRecipe& recipe)
{
    return run(savingTemplate, CancelPolicy::cancellable, processObservation(),
        [this, name, recipe](std::stop_token stop) { return addTemplate(name, recipe, stop); });
}

QCoro::Task<> PhotoStore::addTemplate(QString name, EditRecipe recipe, std::stop_token stop)
{
    recipe.validated();
    PhotoLibrary library = m_library;
    library.templates.append(PhotoTemplate {
        QUuid::createUuid(), cleanName(name, QStringLiteral("My template")), recipe, QDateTime::currentDateTimeUtc() });
    QCoro::Task<> committing = commit(std::move(library), stop);
    co_await committing;
}

std::optional<OperationHandle> PhotoStore::renameTemplate(const QUuid& id, const QString& name)
{
    return run(savingTemplate, CancelPolicy::cancellable, processObservation(),
        [this, id, name](std::stop_token stop) { return changeTemplateName(id, name, stop); });
}

QCoro::Task<> PhotoStore::changeTemplateName(QUuid id, QString name, std::stop_token stop)
{
    PhotoLibrary library = m_library;
    const auto found = std::find_if(library.templates.begin(), library.templates.end(),
        [&id](const PhotoTemplate& photoTemplate) { return photoTemplate.id == id; });
    // An unknown id returns without committing, matching how changeProject treats a photo that is
    // gone.
    if (found == library.templates.end())
        co_return;
    found->name = cleanName(name, found->name);
    QCoro::Task<> committing = commit(std::move(library), stop);
    co_await committing;
}

std::optional<OperationHandle> PhotoStore::deleteTemplate(const QUuid& id)
{
    return run(QStringLiteral("Deleting template"), CancelPolicy::cancellable, processObservation(),
        [this, id](std::stop_token stop) { return removeTemplate(id, stop); });
}

QCoro::Task<> PhotoStore::removeTemplate(QUuid id, std::stop_token stop)
{
    PhotoLibrary library = m_library;
    library.templates.removeIf([&id](const PhotoTemplate& photoTemplate) { return photoTemplate.id == id; });
    // New photos must not keep getting a template that no longer exists.
    if (library.settings.newPhotoTemplate == id)
        library.settings.newPhotoTemplate.reset();
    // Not moved, for the same reason as in removePhotos: the asset list feeds the sweep after the
    // commit.
    QCoro::Task<> committing = commit(library, stop);
    co_await committing;
    QFuture<void> sweeping = m_libraryStorage->removeUnusedAssets(library.assets());
    auto swept = await(sweeping);
    co_await swept;
}

std::optional<OperationHandle> PhotoStore::updateSettings(std::function<void(PhotoSettings&)> change)
{
    // Settings saves are not cancellable, yet the stop token is still handed through to commit.
    return run(QStringLiteral("Saving settings"), CancelPolicy::notCancellable, processObservation(),
        [this, change = std::move(change)](std::stop_token stop) { return changeSettings(change, stop); });
}

QCoro::Task<> PhotoStore::changeSettings(std::function<void(PhotoSettings&)> change, std::stop_token stop)
{
    PhotoLibrary library = m_library;
    change(library.settings);
    // A template choice that photoTemplate cannot find is cleared before saving, so a change never
    // stores a dangling template id.
    if (library.settings.newPhotoTemplate && !photoTemplate(*library.settings.newPhotoTemplate))
        library.settings.newPhotoTemplate.reset();
    // Skips the save when nothing differs. For example, choosing a template that was just deleted
    // resets to the old empty value, equals the stored settings, and commits nothing.
    if (library.settings == m_library.settings)
        co_return;
    QCoro::Task<> committing = commit(std::move(library), stop);
    co_await committing;
}

} // namespace corvia
