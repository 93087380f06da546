/*
 * Implements the store's construction, its property setters, its lookups in the current library,
 * the shared commit step and the dropping of an export. The constructor wires the OperationRunner
 * to the store through callbacks, so the runner decides when busy, progress, fraction, Cancel,
 * notice and error change while the store owns the values. Each setter goes through one
 * compare-then-emit helper. Operations that change the library end in commit, which saves first
 * and publishes only afterwards.
 */
#include "PhotoStore.h"

#include "Cancellation.h"
#include "ObservabilitySink.h"
#include "PermissionsProviding.h"
#include "PhotoExportSaving.h"
#include "PhotoImageProcessing.h"
#include "PhotoLibraryStorage.h"

namespace corvia {

namespace {

// Writes an observed property of `store` and emits its signal only when the value changed.
template <typename T> void assign(PhotoStore& store, T& field, const T& value, void (PhotoStore::*changed)())
{
    // Needs T to support ==; for std::optional two empty values compare equal, so clearing an
    // already empty notice emits nothing.
    if (field == value)
        return;
    field = value;
    emit(store.*changed)();
}

} // namespace

// acceptsOperations also tests m_isBusy, so the opening of the library, which makes the store busy
// without a runner operation, refuses operations too.
PhotoStore::PhotoStore(std::shared_ptr<PhotoLibraryStorage> libraryStorage,
    std::shared_ptr<PhotoImageProcessing> processor, std::shared_ptr<PermissionKit::PermissionsProviding> permissions,
    std::shared_ptr<PhotoExportSaving> photoSaver, std::shared_ptr<Observability::ObservabilitySink> observability,
    QObject* parent)
    : QObject(parent)
    , m_libraryStorage(std::move(libraryStorage))
    , m_processor(std::move(processor))
    , m_permissions(std::move(permissions))
    , m_photoSaver(std::move(photoSaver))
    , m_observability(std::move(observability))
    , m_runner(this,
          OperationRunner::Owner {
              // While the library is being opened the store is busy but has no operation.
              .acceptsOperations = [this] { return m_isReady && !m_isBusy; },
              .operationStarted =
                  [this](const QString& title, bool cancellable) {
                      setIsBusy(true);
                      setProgress(title);
                      // The previous operation's notice and fraction are cleared so the new one
                      // starts without stale text or a stale share; errorMessage is left for views
                      // to clear.
                      setNotice(std::nullopt);
                      setFraction(std::nullopt);
                      setCanCancel(cancellable);
                  },
              // The title stays: it keeps its last value after the work ends.
              .operationEnded =
                  [this] {
                      // Notice and error are left in place here, so a cancellation notice or
                      // failure message set just before stays visible after the work ends.
                      setIsBusy(false);
                      setCanCancel(false);
                      setFraction(std::nullopt);
                  },
              .operationCancelled = [this] { setNotice(cancelledNotice()); },
              .operationFailed = [this](const QString& message) { setErrorMessage(message); },
              .reloadDue = [this] { reload(); },
          },
          m_observability)
{
    // photoSaver is not checked because it may be null where no photo collection exists.
    Q_ASSERT(m_libraryStorage && m_processor && m_permissions && m_observability);
}

PhotoStore::~PhotoStore() = default;

void PhotoStore::setLibrary(const PhotoLibrary& library)
{
    assign(*this, m_library, library, &PhotoStore::libraryChanged);
}

void PhotoStore::setIsReady(bool isReady)
{
    assign(*this, m_isReady, isReady, &PhotoStore::isReadyChanged);
}

void PhotoStore::setDocumentsAccess(std::optional<PermissionKit::PermissionState> access)
{
    assign(*this, m_documentsAccess, access, &PhotoStore::documentsAccessChanged);
}

void PhotoStore::setIsBusy(bool isBusy)
{
    assign(*this, m_isBusy, isBusy, &PhotoStore::isBusyChanged);
}

void PhotoStore::setCanCancel(bool canCancel)
{
    assign(*this, m_canCancel, canCancel, &PhotoStore::canCancelChanged);
}

void PhotoStore::setProgress(const QString& progress)
{
    assign(*this, m_progress, progress, &PhotoStore::progressChanged);
}

void PhotoStore::setFraction(std::optional<double> fraction)
{
    assign(*this, m_fraction, fraction, &PhotoStore::fractionChanged);
}

void PhotoStore::setStorageStatus(const PhotoStorageStatus& status)
{
    assign(*this, m_storageStatus, status, &PhotoStore::storageStatusChanged);
}

void PhotoStore::setErrorMessage(const std::optional<QString>& errorMessage)
{
    assign(*this, m_errorMessage, errorMessage, &PhotoStore::errorMessageChanged);
}

void PhotoStore::setNotice(const std::optional<QString>& notice)
{
    assign(*this, m_notice, notice, &PhotoStore::noticeChanged);
}

void PhotoStore::setExports(const QStringList& exports)
{
    assign(*this, m_exports, exports, &PhotoStore::exportsChanged);
}

void PhotoStore::setCopiedEdits(const std::optional<EditRecipe>& copiedEdits)
{
    assign(*this, m_copiedEdits, copiedEdits, &PhotoStore::copiedEditsChanged);
}

// Emits even when `change` leaves the set as it was, since no copy of the old set is kept to
// compare against.
void PhotoStore::updateNeedsAttention(const std::function<void(QSet<QUuid>&)>& change)
{
    change(m_needsAttention);
    emit needsAttentionChanged();
}

std::optional<PhotoProject> PhotoStore::project(const QUuid& id) const
{
    if (const PhotoProject* found = m_library.project(id))
        return *found;
    return std::nullopt;
}

std::optional<PhotoTemplate> PhotoStore::photoTemplate(const QUuid& id) const
{
    // A linear scan; with duplicate ids the first template in library order wins.
    for (const PhotoTemplate& photoTemplate : m_library.templates)
        if (photoTemplate.id == id)
            return photoTemplate;
    return std::nullopt;
}

QList<PhotoProject> PhotoStore::projects(const QSet<QUuid>& ids) const
{
    QList<PhotoProject> found;
    // Walking the library rather than `ids` keeps library order and skips unknown ids.
    for (const PhotoProject& project : m_library.projects)
        if (ids.contains(project.id))
            found.append(project);
    return found;
}

QCoro::Task<> PhotoStore::commit(PhotoLibrary library, std::stop_token stop)
{
    Platform::checkCancellation(stop);
    // The revision comes from the published library at save time, not from `library`, so a copy
    // taken earlier still gets the next number: current revision 7 saves as 8.
    library.revision = m_library.revision + 1;
    QFuture<void> saving = m_libraryStorage->save(library);
    // If the save fails, co_await rethrows before countAsDone and setLibrary, so the published
    // library stays as it was and the failure reaches the runner.
    auto saved = await(saving);
    co_await saved;
    // Only a save that has finished makes the change done: a storage that gives up with a
    // cancellation has saved nothing, and the user must not be told otherwise.
    m_runner.countAsDone();
    setLibrary(library);
}

void PhotoStore::cancelExport()
{
    // Only an export is stopped; another running operation is left alone, and quiet suppresses the
    // cancellation notice.
    if (m_runner.isRunning(exportObservation()))
        m_runner.cancel(OperationRunner::CancelNotice::quiet);
    // Runs whether or not an export was running, so the sheet always ends with no listed files.
    setExports({});
}

} // namespace corvia
