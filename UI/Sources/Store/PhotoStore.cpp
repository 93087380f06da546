#include "PhotoStore.h"

#include "Cancellation.h"
#include "ObservabilitySink.h"
#include "PermissionsProviding.h"
#include "PhotoExportSaving.h"
#include "PhotoImageProcessing.h"
#include "PhotoLibraryStorage.h"

#include <QMetaObject>

namespace corvia {

PhotoStore::PhotoStore(std::shared_ptr<PhotoLibraryStorage> libraryStorage,
                       std::shared_ptr<PhotoImageProcessing> processor,
                       std::shared_ptr<PermissionKit::PermissionsProviding> permissions,
                       std::shared_ptr<PhotoExportSaving> photoSaver,
                       std::shared_ptr<Observability::ObservabilitySink> observability, QObject* parent)
    : QObject(parent)
    , m_libraryStorage(std::move(libraryStorage))
    , m_processor(std::move(processor))
    , m_permissions(std::move(permissions))
    , m_photoSaver(std::move(photoSaver))
    , m_observability(std::move(observability))
{
    Q_ASSERT(m_libraryStorage && m_processor && m_permissions && m_observability);
}

PhotoStore::~PhotoStore() = default;

void PhotoStore::setErrorMessage(const std::optional<QString>& errorMessage)
{
    assign(m_errorMessage, errorMessage, &PhotoStore::errorMessageChanged);
}

void PhotoStore::setNotice(const std::optional<QString>& notice)
{
    assign(m_notice, notice, &PhotoStore::noticeChanged);
}

void PhotoStore::setExports(const QStringList& exports)
{
    assign(m_exports, exports, &PhotoStore::exportsChanged);
}

void PhotoStore::setCopiedEdits(const std::optional<EditRecipe>& copiedEdits)
{
    assign(m_copiedEdits, copiedEdits, &PhotoStore::copiedEditsChanged);
}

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
    for (const PhotoTemplate& photoTemplate : m_library.templates)
        if (photoTemplate.id == id)
            return photoTemplate;
    return std::nullopt;
}

QList<PhotoProject> PhotoStore::projects(const QSet<QUuid>& ids) const
{
    QList<PhotoProject> found;
    for (const PhotoProject& project : m_library.projects)
        if (ids.contains(project.id))
            found.append(project);
    return found;
}

std::optional<OperationHandle> PhotoStore::run(const QString& title, CancelPolicy cancelPolicy,
                                               const QString& observation, Action action)
{
    // Admission reads and sets the busy state in one go on the GUI thread, so two callers from
    // any windows can never both be admitted.
    if (!m_isReady || m_isBusy)
        return std::nullopt;
    setIsBusy(true);
    setProgress(title);
    setNotice(std::nullopt);
    setFraction(std::nullopt);
    setCanCancel(cancelPolicy == CancelPolicy::cancellable);
    m_exporting = observation == exportObservation();
    m_committing = false;
    std::optional<Observability::ObservedOperation> observed = m_observability->startOperation(observation);

    const OperationHandle handle;
    m_operation = handle;
    // The action starts from the event loop, after the caller has its handle back; that way a
    // caller may still cancel before any work is done, and the action never runs inside the
    // caller's own code.
    QMetaObject::invokeMethod(
        this,
        [this, handle, action = std::move(action), observed = std::move(observed)]() mutable {
            perform(handle, std::move(action), std::move(observed));
        },
        Qt::QueuedConnection);
    return handle;
}

QCoro::Task<> PhotoStore::perform(OperationHandle handle, Action action,
                                  std::optional<Observability::ObservedOperation> observed)
{
    using Observability::OperationOutcome;
    auto finish = [&observed](OperationOutcome outcome) {
        if (observed && observed->onFinish)
            observed->onFinish(outcome);
    };
    try {
        // A reload that was under way when this operation was admitted publishes first. The
        // storage has already read what that reload loads, so a commit built on the library
        // it is about to replace would save over changes made elsewhere: the folder storage
        // would delete the records another device had just added. Reloads asked for from now
        // on wait for this operation instead.
        for (;;) {
            m_reloads.removeIf([](const QFuture<void>& reload) { return reload.isFinished(); });
            if (m_reloads.isEmpty())
                break;
            QFuture<void> reloading = m_reloads.first();
            auto reloaded = await(reloading);
            co_await reloaded;
        }
        // An action that throws before its first suspension is caught here as well.
        const std::stop_token stop = handle.stopToken();
        QCoro::Task<> acting = action(stop);
        co_await acting;
        finish(OperationOutcome::success);
    } catch (const Platform::CancellationError&) {
        if (m_committing) {
            // The change was already being saved when the cancellation arrived: what the
            // operation promised is done, and telling the user that nothing changed would be
            // false. Only clean-up after the commit can notice such a late cancellation.
            finish(OperationOutcome::success);
        } else {
            finish(OperationOutcome::cancelled);
            if (!m_quietlyCancelled)
                setNotice(cancelledNotice());
        }
    } catch (const std::exception& error) {
        finish(OperationOutcome::failure);
        setErrorMessage(QString::fromUtf8(error.what()));
    } catch (...) {
        finish(OperationOutcome::failure);
        setErrorMessage(tr("The operation couldn’t be completed."));
    }
    finishOperation(handle);
}

void PhotoStore::finishOperation(const OperationHandle& handle)
{
    setIsBusy(false);
    setCanCancel(false);
    m_operation.reset();
    m_quietlyCancelled = false;
    m_exporting = false;
    m_committing = false;
    setFraction(std::nullopt);
    handle.finish();
    if (m_reloadPending) {
        // reload() clears the flag itself; a new operation admitted before it runs would make
        // it wait again for that one.
        QMetaObject::invokeMethod(this, [this] { reload(); }, Qt::QueuedConnection);
    }
}

QCoro::Task<> PhotoStore::commit(PhotoLibrary library, std::stop_token stop)
{
    Platform::checkCancellation(stop);
    library.revision = m_library.revision + 1;
    m_committing = true;
    QFuture<void> saving = m_libraryStorage->save(library);
    auto saved = await(saving);
    co_await saved;
    setLibrary(library);
}

QCoro::Task<> PhotoStore::whenIdle()
{
    while (m_operation) {
        QFuture<void> completion = m_operation->completion();
        auto completed = await(completion);
        co_await completed;
    }
}

void PhotoStore::cancel()
{
    if (m_canCancel && m_operation)
        m_operation->cancel();
}

void PhotoStore::cancelExport()
{
    if (m_exporting && m_canCancel && m_operation) {
        m_quietlyCancelled = true;
        m_operation->cancel();
    }
    setExports({});
}

} // namespace corvia
