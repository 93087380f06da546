#pragma once

#include "AwaitWhileAlive.h"
#include "BrushStroke.h"
#include "OperationHandle.h"
#include "OperationRunner.h"
#include "PhotoExportFormat.h"
#include "PhotoFileRenderer.h"
#include "PhotoImport.h"
#include "PhotoLibrary.h"
#include "PhotoStorageStatus.h"
#include "PreviewLayer.h"
#include "RecipeChange.h"
#include "SharedPhoto.h"
#include "SystemPermission.h"

#include <QByteArray>
#include <QFuture>
#include <QHash>
#include <QImage>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>
#include <stop_token>

namespace Observability {
class ObservabilitySink;
}

namespace PermissionKit {
class PermissionsProviding;
}

namespace corvia {

class PhotoExportSaving;
class PhotoImageProcessing;
class PhotoLibraryStorage;

// The one object that holds the opened photo library and the state of the work on it, for
// every window. It lives on the GUI thread; views read its properties, connect to their change
// signals and change the library only through its operations.
//
// Every change signal fires only when the property's new value differs from the old one, so
// writing an equal value (the same progress title, an equal library) notifies nobody. The one
// exception is `needsAttention`, whose in-place changes (pruning on reload, marks removed by a
// deletion) always notify.
//
// Operations run one at a time across all windows. Each goes through the store's
// OperationRunner, which admits it only while the library is open and nothing else runs; the
// store shows its title and (when allowed) Cancel, and its end as the error message or a
// notice. An operation that changes the library ends in a commit: revision raised by one,
// saved, then published. A refused operation returns no handle.
//
// The store is created once at start-up and outlives the windows. Work still in flight when it
// is destroyed is never resumed (see AwaitWhileAlive), so nothing touches a destroyed store.
class PhotoStore final : public QObject {
    Q_OBJECT
    Q_PROPERTY(corvia::PhotoLibrary library READ library NOTIFY libraryChanged)
    Q_PROPERTY(bool isReady READ isReady NOTIFY isReadyChanged)
    Q_PROPERTY(std::optional<PermissionKit::PermissionState> documentsAccess READ documentsAccess NOTIFY
            documentsAccessChanged)
    Q_PROPERTY(bool isBusy READ isBusy NOTIFY isBusyChanged)
    Q_PROPERTY(bool canCancel READ canCancel NOTIFY canCancelChanged)
    Q_PROPERTY(QString progress READ progress NOTIFY progressChanged)
    Q_PROPERTY(std::optional<double> fraction READ fraction NOTIFY fractionChanged)
    Q_PROPERTY(std::optional<QString> errorMessage READ errorMessage WRITE setErrorMessage NOTIFY errorMessageChanged)
    Q_PROPERTY(std::optional<QString> notice READ notice WRITE setNotice NOTIFY noticeChanged)
    Q_PROPERTY(QStringList exports READ exports WRITE setExports NOTIFY exportsChanged)
    Q_PROPERTY(corvia::PhotoStorageStatus storageStatus READ storageStatus NOTIFY storageStatusChanged)
    Q_PROPERTY(QSet<QUuid> needsAttention READ needsAttention NOTIFY needsAttentionChanged)
    Q_PROPERTY(
        std::optional<corvia::EditRecipe> copiedEdits READ copiedEdits WRITE setCopiedEdits NOTIFY copiedEditsChanged)

public:
    // The texts the store shows; views compare against them.
    static QString cancelledNotice() { return QStringLiteral("Cancelled. Your saved edits are unchanged."); }
    static QString openingTitle() { return QStringLiteral("Opening your library"); }

    // Sets the initial state; starts nothing and reads nothing. `photoSaver` may be null where
    // no photo collection exists.
    PhotoStore(std::shared_ptr<PhotoLibraryStorage> libraryStorage, std::shared_ptr<PhotoImageProcessing> processor,
        std::shared_ptr<PermissionKit::PermissionsProviding> permissions, std::shared_ptr<PhotoExportSaving> photoSaver,
        std::shared_ptr<Observability::ObservabilitySink> observability, QObject* parent = nullptr);
    ~PhotoStore() override;

    // Observed state.

    // The current library: version 1, revision 0 and empty until opened.
    const PhotoLibrary& library() const { return m_library; }
    // The library has been opened; never returns to false.
    bool isReady() const { return m_isReady; }
    // The last state read of the Documents-folder permission; none until first read.
    std::optional<PermissionKit::PermissionState> documentsAccess() const { return m_documentsAccess; }
    // An operation, or the opening of the library, is under way.
    bool isBusy() const { return m_isBusy; }
    // The running operation accepts Cancel.
    bool canCancel() const { return m_canCancel; }
    // The title of the work under way; it keeps its last value after the work ends.
    const QString& progress() const { return m_progress; }
    // The completed share (0 to 1) of the running operation; none when no share is known.
    std::optional<double> fraction() const { return m_fraction; }
    // The text of the last failure, shown until a view clears it.
    const std::optional<QString>& errorMessage() const { return m_errorMessage; }
    // An informational message, such as an operation's summary or the cancellation notice.
    const std::optional<QString>& notice() const { return m_notice; }
    // The files written by the last export.
    const QStringList& exports() const { return m_exports; }
    // Where the library lives and how many of its items are still downloading.
    const PhotoStorageStatus& storageStatus() const { return m_storageStatus; }
    // Photos whose automatic cut-out failed; kept in memory only.
    const QSet<QUuid>& needsAttention() const { return m_needsAttention; }
    // The recipe held by Copy Edits for Paste Edits; the store itself never reads it.
    const std::optional<EditRecipe>& copiedEdits() const { return m_copiedEdits; }

    // The only properties that code outside the store writes.
    void setErrorMessage(const std::optional<QString>& errorMessage);
    void setNotice(const std::optional<QString>& notice);
    void setExports(const QStringList& exports);
    void setCopiedEdits(const std::optional<EditRecipe>& copiedEdits);

    // Lookups in the current library.

    // The first photo with the id, if any.
    std::optional<PhotoProject> project(const QUuid& id) const;
    // The first template with the id, if any. ("template" is a C++ keyword.)
    std::optional<PhotoTemplate> photoTemplate(const QUuid& id) const;
    // The photos whose ids are in `ids`, in library order; unknown ids are ignored.
    QList<PhotoProject> projects(const QSet<QUuid>& ids) const;

    // The runner's controls.

    // Returns once no operation runs, also when another one was admitted while it waited.
    QCoro::Task<> whenIdle() { return m_runner.whenIdle(); }
    // Cancel of the progress display: stops the running operation when it accepts Cancel.
    void cancel() { m_runner.cancel(); }
    // Used by the export sheet when it must drop a running export: stops it without a notice,
    // and always empties `exports`.
    void cancelExport();

    // Opening, reloading and following the library.

    // Opens the library when Documents access is already granted; otherwise only records the
    // access state. Does nothing while the library is open or the store is busy.
    QCoro::Task<> load();
    // Asks for Documents access when needed and opens the library; true when it is open.
    // While the library is being opened it returns false at once.
    QCoro::Task<bool> openLibrary();
    // Runs `perform` at once when the library is open; otherwise opens it first (asking for
    // access) and then runs `perform`, or `otherwise` when it could not be opened.
    void withLibrary(std::function<void()> perform, std::function<void()> otherwise = {});
    // Reads the library again and publishes it when it changed. Does nothing while the library
    // is closed; asked for while an operation runs, it happens once after that operation. An
    // operation admitted while it loads starts its work once it has published.
    QCoro::Task<> reload();
    // What the library window does on every activation of the application: reload, then read
    // Documents access again so that access granted in the desktop's settings opens the
    // library. Activations that arrive while one is handled are handled once after it.
    QCoro::Task<> applicationActivated();
    // Reads Documents access again after a refusal and opens the library when it is granted.
    QCoro::Task<> refreshDocumentsAccess();
    // Opens the desktop's settings for Documents access.
    void openDocumentsSettings();

    // Adding photos is possible now, or will ask for Documents access first.
    bool canAddPhotos() const;
    // The library is closed because Documents access was refused.
    bool isDocumentsRefused() const;
    // Why photos cannot be added now, for the notice of the library window.
    QString cannotAddNotice() const;

    // Project changes, deletion, templates and settings. Each returns the operation's handle,
    // or none when the store refused it (library closed or another operation running).

    // Steps the photo's edit back or forward one step in its own history.
    std::optional<OperationHandle> undo(const QUuid& id);
    std::optional<OperationHandle> redo(const QUuid& id);
    // Renames the photo; a blank name keeps the current one.
    std::optional<OperationHandle> rename(const QUuid& id, const QString& name);
    // Deletes the photos and then the image files only they used. ("delete" is a C++ keyword.)
    std::optional<OperationHandle> deletePhotos(const QSet<QUuid>& ids);
    // Saves `recipe` as a new template; a blank name becomes "My template".
    std::optional<OperationHandle> saveTemplate(const QString& name, const EditRecipe& recipe);
    std::optional<OperationHandle> renameTemplate(const QUuid& id, const QString& name);
    // Deletes the template, clears it as template for new photos, then removes image files
    // only it used.
    std::optional<OperationHandle> deleteTemplate(const QUuid& id);
    // Applies `change` to the library's settings; saves only when they changed. Not cancellable.
    std::optional<OperationHandle> updateSettings(std::function<void(PhotoSettings&)> change);

    // Import and edits.

    // Imports the items as new photos, first in the library in item order, in one save;
    // returns none for an empty list. At most 500 items, and at most 240,000,000 bytes of
    // photos in memory. A file that cannot be opened is left out and named in the notice. The
    // template `templateId`, else the library's template for new photos, is applied to each
    // photo; a photo whose cut-out the template needs but cannot get keeps its plain edit and
    // is marked as needing attention. `imported` receives the new photos' ids after the save.
    std::optional<OperationHandle> importPhotos(const QList<PhotoImport>& items,
        const std::optional<QUuid>& templateId = std::nullopt, std::function<void(const QList<QUuid>&)> imported = {});
    // Applies `change` to the photos with these ids, cutting out the subject where the new
    // recipe needs it. With one id any failure fails the edit; in a batch the failing photos
    // are left as they were, marked as needing attention and counted in the notice.
    std::optional<OperationHandle> edit(const QSet<QUuid>& ids, const RecipeChange& change);
    // Puts the photo on a transparent background; none when there is no such photo.
    std::optional<OperationHandle> removeBackground(const QUuid& id);

    // Single-photo operations. Each stores its new image as a new asset and records the change
    // as one edit of the photo; an id that names no photo finishes without saving anything.

    // Cuts the subject out of a photo taken against a plain backdrop and shows it on
    // transparency. Takes the photo out of needsAttention.
    std::optional<OperationHandle> removePlainBackground(const QUuid& id);
    // Applies a brush stroke: healing retouches the working photo (and makes a fresh cut-out
    // when the background needs one); erase and restore refine the cut-out, turning the
    // working photo into it at the first stroke. Takes the photo out of needsAttention.
    std::optional<OperationHandle> brush(const BrushStroke& stroke, const QUuid& projectId);
    // Sets an image as the photo's background picture or as its logo, starting from `recipe`
    // when the editor passes its unsaved one, else from the photo's recipe. A background
    // picture first cuts the subject out when the photo has no cut-out.
    enum class Overlay { background, logo };
    std::optional<OperationHandle> importOverlay(const QByteArray& data, const QUuid& projectId, Overlay overlay,
        const std::optional<EditRecipe>& recipe = std::nullopt);

    // Export, sharing and copying.

    // Renders the photos in library order and writes each as a file into its own new folder of
    // the exports area, named from the photo's name (numbered "2 Blue mug" when several go
    // together); publishes the paths in `exports` only when all are written. `exports` is
    // emptied when the export is admitted; a refused export leaves it as it was.
    // ("export" is a C++ keyword.)
    std::optional<OperationHandle> exportPhotos(const QSet<QUuid>& ids, PhotoExportFormat format);
    // Adds the files of the last export to the user's photo collection, then calls
    // `completion`; none (and no call) without a photo saver or without exported files.
    std::optional<OperationHandle> saveExportsToPhotos(std::function<void()> completion);
    // The store was given a photo saver, so saveExportsToPhotos can do something.
    bool hasPhotoSaver() const { return m_photoSaver != nullptr; }
    // Share items for the photos in library order, each rendering its file only when it is
    // used. A photo with a draft in `drafts` is shared with that recipe.
    QList<SharedPhoto> sharedPhotos(const QSet<QUuid>& ids, const QHash<QUuid, EditRecipe>& drafts = {}) const;
    // Puts the photos' rendered files on the clipboard. Not an operation of the runner: it
    // never refuses and may run beside one; a failure becomes `errorMessage`.
    QCoro::Task<> copyPhotos(QSet<QUuid> ids);

    // Reads that bypass the runner: never refused, never change the store's state, and their
    // failures are thrown to the caller. The renders stop at their next band once `stop` is
    // asked to, with Platform::CancellationError: the caller has moved on to another picture.

    // The bytes of one stored asset.
    QCoro::Task<QByteArray> assetData(const QString& name);
    // A PNG preview of a whole edit, its longer side at most `maximumDimension` pixels,
    // whatever the library's export format.
    QCoro::Task<QByteArray> preview(const EditSnapshot& snapshot, int maximumDimension, std::stop_token stop = {});
    // One layer of the editor's live canvas. `subject` names the subject asset (none renders
    // from empty data); the logo is read only for the overlay layer.
    QCoro::Task<QImage> previewLayer(PreviewLayer layer, const std::optional<QString>& subject,
        const EditRecipe& recipe, int maximumDimension, std::stop_token stop = {});

signals:
    void libraryChanged();
    void isReadyChanged();
    void documentsAccessChanged();
    void isBusyChanged();
    void canCancelChanged();
    void progressChanged();
    void fractionChanged();
    void errorMessageChanged();
    void noticeChanged();
    void exportsChanged();
    void storageStatusChanged();
    void needsAttentionChanged();
    void copiedEditsChanged();

private:
    // Lets the store's tests set marks that only later operations (import, edits) make.
    friend class PhotoStoreTestAccess;

    using CancelPolicy = OperationRunner::CancelPolicy;

    static QString processObservation() { return QStringLiteral("photo.process"); }
    static QString exportObservation() { return QStringLiteral("photo.export"); }

    // Admits an operation (see OperationRunner::run).
    std::optional<OperationHandle> run(
        const QString& title, CancelPolicy cancelPolicy, const QString& observation, OperationRunner::Action action)
    {
        return m_runner.run(title, cancelPolicy, observation, std::move(action));
    }
    // Saves `library` with the next revision and publishes it. Checks `stop` first, so a
    // cancelled operation saves nothing; once the save has finished, the operation is no
    // longer cancelled by a later stop.
    QCoro::Task<> commit(PhotoLibrary library, std::stop_token stop);

    QCoro::Task<> open();
    void followStorage();

    QCoro::Task<> changeProject(QUuid id, std::function<void(PhotoProject&)> mutation, std::stop_token stop);
    QCoro::Task<> removePhotos(QSet<QUuid> ids, std::stop_token stop);
    QCoro::Task<> addTemplate(QString name, EditRecipe recipe, std::stop_token stop);
    QCoro::Task<> changeTemplateName(QUuid id, QString name, std::stop_token stop);
    QCoro::Task<> removeTemplate(QUuid id, std::stop_token stop);
    QCoro::Task<> changeSettings(std::function<void(PhotoSettings&)> change, std::stop_token stop);

    enum class EditScope { single, batch };
    // The import's working values and steps (PhotoStoreImport.cpp).
    class ImportRun;
    QCoro::Task<> importItems(QList<PhotoImport> items, std::optional<EditRecipe> templateRecipe,
        std::function<void(const QList<QUuid>&)> imported, std::stop_token stop);
    QCoro::Task<> editPhotos(QSet<QUuid> ids, RecipeChange change, EditScope scope, std::stop_token stop);
    // `snapshot` with `recipe`, and with a cut-out of its working image (`working` when the
    // caller holds those bytes, else read from storage) when the recipe needs one and it has
    // none. Every failure, cancellation included, is passed on unchanged.
    QCoro::Task<EditSnapshot> preparedEdit(
        EditSnapshot snapshot, EditRecipe recipe, std::optional<QByteArray> working, std::stop_token stop);

    QCoro::Task<> removePlainBackgroundFrom(QUuid id, std::stop_token stop);
    QCoro::Task<> applyStroke(BrushStroke stroke, QUuid id, std::stop_token stop);
    QCoro::Task<> addOverlay(
        QByteArray data, QUuid id, Overlay overlay, std::optional<EditRecipe> recipe, std::stop_token stop);
    PhotoFileRenderer fileRenderer() const;
    QCoro::Task<> exportFiles(QSet<QUuid> ids, PhotoExportFormat format, std::stop_token stop);
    QCoro::Task<> saveToPhotos(QStringList files, std::function<void()> completion, std::stop_token stop);

    // Awaits a worker's future; the coroutine resumes only while the store exists.
    template <typename T> AwaitWhileAlive<T> await(QFuture<T> future)
    {
        return awaitWhileAlive(this, std::move(future));
    }
    // The same, or CancellationError as soon as `stop` is asked to, the work left to stop itself.
    template <typename T> AwaitWhileAlive<T> awaitUnlessStopped(QFuture<T> future, std::stop_token stop)
    {
        return AwaitWhileAlive<T>(this, std::move(future), std::move(stop));
    }

    // Each writes an observed property and emits its signal only when the value changed.
    void setLibrary(const PhotoLibrary& library);
    void setIsReady(bool isReady);
    void setDocumentsAccess(std::optional<PermissionKit::PermissionState> access);
    void setIsBusy(bool isBusy);
    void setCanCancel(bool canCancel);
    void setProgress(const QString& progress);
    void setFraction(std::optional<double> fraction);
    void setStorageStatus(const PhotoStorageStatus& status);
    // Changes the needs-attention set in place; observers are always told.
    void updateNeedsAttention(const std::function<void(QSet<QUuid>&)>& change);

    PhotoLibrary m_library;
    bool m_isReady = false;
    std::optional<PermissionKit::PermissionState> m_documentsAccess;
    bool m_isBusy = false;
    bool m_canCancel = false;
    QString m_progress;
    std::optional<double> m_fraction;
    std::optional<QString> m_errorMessage;
    std::optional<QString> m_notice;
    QStringList m_exports;
    PhotoStorageStatus m_storageStatus;
    QSet<QUuid> m_needsAttention;
    std::optional<EditRecipe> m_copiedEdits;

    // The store follows the storage's changes once for its whole life.
    bool m_following = false;
    // An activation is being handled, and another arrived meanwhile.
    bool m_handlingActivation = false;
    bool m_activationPending = false;

    std::shared_ptr<PhotoLibraryStorage> m_libraryStorage;
    std::shared_ptr<PhotoImageProcessing> m_processor;
    std::shared_ptr<PermissionKit::PermissionsProviding> m_permissions;
    std::shared_ptr<PhotoExportSaving> m_photoSaver;
    std::shared_ptr<Observability::ObservabilitySink> m_observability;
    OperationRunner m_runner;
};

} // namespace corvia
