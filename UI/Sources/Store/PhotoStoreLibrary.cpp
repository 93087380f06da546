// Opening the library behind Documents access, reloading it and following changes on disk.

#include "PhotoStore.h"

#include "ObservabilitySink.h"
#include "PermissionsProviding.h"
#include "PhotoError.h"
#include "PhotoLibraryChanges.h"
#include "PhotoLibraryStorage.h"
#include "StoreNotices.h"

#include <QCoroFuture>
#include <QMetaObject>
#include <QPointer>

namespace corvia {

using PermissionKit::PermissionState;
using PermissionKit::SystemPermission;

QCoro::Task<> PhotoStore::load()
{
    if (m_isReady || m_isBusy)
        co_return;
    setDocumentsAccess(m_permissions->state(SystemPermission::documentsFolder));
    if (m_documentsAccess == PermissionState::granted) {
        QCoro::Task<> opening = open();
        co_await opening;
    }
}

QCoro::Task<bool> PhotoStore::openLibrary()
{
    if (m_isReady)
        co_return true;
    if (m_isBusy)
        co_return false;
    // Busy while the system may be asking the user, so that operations, loads and other
    // openings wait for the answer instead of racing it.
    setIsBusy(true);
    setProgress(openingTitle());
    QFuture<PermissionState> requesting = futureOf(m_permissions->request(SystemPermission::documentsFolder));
    auto answered = await(requesting);
    const PermissionState access = co_await answered;
    setDocumentsAccess(access);
    setIsBusy(false);
    if (access != PermissionState::granted)
        co_return false;
    QCoro::Task<> opening = open();
    co_await opening;
    co_return m_isReady;
}

namespace {

// Opens the library, then runs `perform` when it is open and `otherwise` when not. A plain
// coroutine rather than a coroutine lambda: g++ 12 mishandles the by-value parameters of
// those. When the store goes away meanwhile, the opening never resumes and neither runs.
QCoro::Task<> openThen(PhotoStore* store, std::function<void()> perform, std::function<void()> otherwise)
{
    QCoro::Task<bool> opening = store->openLibrary();
    const bool open = co_await opening;
    if (open)
        perform();
    else if (otherwise)
        otherwise();
}

} // namespace

void PhotoStore::withLibrary(std::function<void()> perform, std::function<void()> otherwise)
{
    if (m_isReady) {
        perform();
        return;
    }
    openThen(this, std::move(perform), std::move(otherwise));
}

QCoro::Task<> PhotoStore::open()
{
    setIsBusy(true);
    setProgress(openingTitle());
    std::optional<QString> failure;
    try {
        QFuture<PhotoLibrary> loading = m_libraryStorage->load();
        auto loadedFuture = await(loading);
        const PhotoLibrary loaded = co_await loadedFuture;
        setLibrary(loaded);
        setStorageStatus(m_libraryStorage->status());
        setDocumentsAccess(PermissionState::granted);
        setIsReady(true);
        m_observability->markReady();
        followStorage();
    } catch (const PhotoError& error) {
        if (error.kind() == PhotoError::Kind::documentsAccessDenied) {
            // The folder itself refused us although the permission read granted: treat it as
            // a refusal, which the add-photos notice explains, rather than as a failure.
            setDocumentsAccess(PermissionState::denied);
        } else {
            failure = QString::fromUtf8(error.what());
        }
    } catch (const std::exception& error) {
        failure = QString::fromUtf8(error.what());
    } catch (...) {
        // Whatever else the storage throws still leaves the library closed with a message,
        // and the store free for the next attempt.
        failure = unknownFailure();
    }
    if (failure) {
        setErrorMessage(failure);
        m_observability->reportFailure(QStringLiteral("photo.library_load"));
    }
    setIsBusy(false);
}

QCoro::Task<> PhotoStore::reload()
{
    if (!m_isReady)
        co_return;
    // An operation admitted while this reload is under way starts its work only once the turn
    // ends with this reload's publication, so no commit can land between this load and its
    // publication. While an operation runs, the runner calls for the reload after it.
    const std::optional<OperationRunner::ReloadTurn> turn = m_runner.reloadTurn();
    if (!turn)
        co_return;
    PhotoLibrary loaded;
    try {
        QFuture<PhotoLibrary> loading = m_libraryStorage->load();
        auto read = await(loading);
        loaded = co_await read;
    } catch (const std::exception& error) {
        setErrorMessage(QString::fromUtf8(error.what()));
        co_return;
    } catch (...) {
        // A reload that fails in any other way keeps the library shown as it was, with a message.
        setErrorMessage(unknownFailure());
        co_return;
    }
    setLibrary(loaded);
    setStorageStatus(m_libraryStorage->status());
    QSet<QUuid> present;
    for (const PhotoProject& project : m_library.projects)
        present.insert(project.id);
    updateNeedsAttention([&present](QSet<QUuid>& marks) { marks.intersect(present); });
}

namespace {

QCoro::Task<> followChanges(QPointer<PhotoStore> store, std::shared_ptr<PhotoLibraryChanges> changes)
{
    // Holds the store only weakly: a change that arrives after the store is gone is skipped,
    // and the loop ends when the storage finishes the stream.
    for (;;) {
        QFuture<bool> next = changes->next();
        const bool changed = co_await next;
        if (!changed)
            break;
        if (store) {
            QCoro::Task<> reloading = store->reload();
            co_await reloading;
        }
    }
}

} // namespace

void PhotoStore::followStorage()
{
    if (m_following)
        return;
    m_following = true;
    followChanges(QPointer<PhotoStore>(this), m_libraryStorage->changes());
}

QCoro::Task<> PhotoStore::applicationActivated()
{
    if (m_handlingActivation) {
        m_activationPending = true;
        co_return;
    }
    m_handlingActivation = true;
    do {
        m_activationPending = false;
        QCoro::Task<> reloading = reload();
        co_await reloading;
        QCoro::Task<> refreshing = refreshDocumentsAccess();
        co_await refreshing;
    } while (m_activationPending);
    m_handlingActivation = false;
}

QCoro::Task<> PhotoStore::refreshDocumentsAccess()
{
    if (m_isReady || m_isBusy)
        co_return;
    // Only a refusal is worth reading again: the user may have turned access on in the
    // desktop's settings. Other states change only through a request.
    if (m_documentsAccess != PermissionState::denied)
        co_return;
    setDocumentsAccess(m_permissions->state(SystemPermission::documentsFolder));
    if (m_documentsAccess == PermissionState::granted) {
        QCoro::Task<> opening = open();
        co_await opening;
    }
}

void PhotoStore::openDocumentsSettings()
{
    m_permissions->openSystemSettings(SystemPermission::documentsFolder);
    // The user changes the permission only after the settings have opened; the check that
    // usually catches it is the one on the next activation of the application.
    QMetaObject::invokeMethod(
        this, [this] { refreshDocumentsAccess(); }, Qt::QueuedConnection);
}

bool PhotoStore::canAddPhotos() const
{
    if (m_isBusy)
        return false;
    return m_isReady || m_documentsAccess == PermissionState::notDetermined;
}

bool PhotoStore::isDocumentsRefused() const
{
    return !m_isReady
        && (m_documentsAccess == PermissionState::denied || m_documentsAccess == PermissionState::needsRelaunch);
}

QString PhotoStore::cannotAddNotice() const
{
    if (isDocumentsRefused())
        return tr("To add photos, give your user account access to Documents › Corvia in the file manager.");
    return tr("Finish the current task, then drop the photos again.");
}

} // namespace corvia
