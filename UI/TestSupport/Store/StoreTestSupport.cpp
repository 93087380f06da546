/*
 * Implements the store test fixtures: a storage wrapper that can hold back answers of chosen call
 * kinds, a recording diagnostics sink, sample photos and a sample library, and helpers that spin
 * the event loop. GatedStorage forwards every call to its in-memory storage at once; for a held
 * kind it returns a promise's future instead and queues an answer that completes it when release
 * runs. StoreTest builds fresh collaborators for each store and opens the library through drive.
 * Its TearDown releases held calls and waits for the store to go idle before destroying it.
 */
#include "StoreTestSupport.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QPromise>

namespace corvia::testing {

GatedStorage::GatedStorage(const PhotoLibrary& stored)
    : m_inner(stored)
{
}

void GatedStorage::hold(Call call)
{
    // Only calls made after this are held; futures already handed out are unaffected.
    m_holding[call] = true;
}

void GatedStorage::release(Call call)
{
    m_holding[call] = false;
    // take removes the queue, so each answer runs once, in the order the calls were gated; each
    // answer blocks until its inner call has finished.
    for (const auto& answer : m_held.take(call))
        answer();
}

template <typename T> QFuture<T> GatedStorage::gate(Call call, QFuture<T> served)
{
    // QHash::value gives false for a kind never held, so unheld calls return the inner future
    // unchanged.
    if (!m_holding.value(call))
        return served;
    // Shared so the queued answer and the returned future keep the promise alive; start makes the
    // future read as running until the answer finishes it.
    auto promise = std::make_shared<QPromise<T>>();
    promise->start();
    m_held[call].append([served, promise]() mutable {
        try {
            // A void future has no result to copy, so it only waits; otherwise result() blocks and
            // rethrows an inner failure, which the catch hands to the promise.
            if constexpr (std::is_void_v<T>)
                served.waitForFinished();
            else
                promise->addResult(served.result());
        } catch (...) {
            promise->setException(std::current_exception());
        }
        // Reached after success or failure alike, so a released future always finishes.
        promise->finish();
    });
    return promise->future();
}

QFuture<PhotoLibrary> GatedStorage::load()
{
    return gate(Call::load, m_inner.load());
}

QFuture<void> GatedStorage::save(const PhotoLibrary& library)
{
    return gate(Call::save, m_inner.save(library));
}

QFuture<QString> GatedStorage::writeAsset(const QByteArray& data)
{
    return gate(Call::writeAsset, m_inner.writeAsset(data));
}

QFuture<QByteArray> GatedStorage::readAsset(const QString& name)
{
    return gate(Call::readAsset, m_inner.readAsset(name));
}

QFuture<void> GatedStorage::removeUnusedAssets(const QSet<QString>& keeping)
{
    return gate(Call::removeUnusedAssets, m_inner.removeUnusedAssets(keeping));
}

QFuture<QStringList> GatedStorage::exportPhotos(const QList<ExportedPhoto>& photos, std::stop_token stop)
{
    return gate(Call::exportPhotos, m_inner.exportPhotos(photos, stop));
}

PhotoStorageStatus GatedStorage::status() const
{
    // Status and change notifications are never gated.
    return m_inner.status();
}

std::shared_ptr<PhotoLibraryChanges> GatedStorage::changes()
{
    return m_inner.changes();
}

std::optional<Observability::ObservedOperation> RecordingSink::startOperation(const QString& name)
{
    // The name is recorded even when the sink does not observe, so tests can check the order of
    // starts either way.
    started << name;
    if (!observes)
        return std::nullopt;
    // The outcome callback appends to this sink, so the operation must not outlive it; the second
    // callback always returns none.
    return Observability::ObservedOperation {
        [this](Observability::OperationOutcome outcome) { outcomes << outcome; },
        [] { return std::optional<Observability::ObservedOperation>(); },
    };
}

PhotoProject samplePhoto(const QString& name, QList<double> edits)
{
    const QString original = name + QStringLiteral("-original.png");
    PhotoProject photo(QUuid::createUuid(), name, original, QDateTime::currentDateTimeUtc());
    // Each exposure is a separate update from the current edit, so { 0.2, 0.3 } leaves two undo
    // steps and a recipe at exposure 0.3.
    for (double exposure : edits) {
        EditSnapshot snapshot = photo.edit;
        snapshot.recipe.exposure = exposure;
        photo.update(snapshot);
    }
    return photo;
}

PhotoLibrary sampleLibrary()
{
    PhotoLibrary library;
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const QStringList names { QStringLiteral("Mug"), QStringLiteral("Lamp"), QStringLiteral("Chair") };
    for (qsizetype i = 0; i < names.size(); ++i) {
        PhotoProject photo = samplePhoto(names[i], { 0.5 });
        // Created times step back one second per photo: Mug is now, Lamp one second earlier, Chair
        // two, so Mug is newest.
        photo.created = now.addSecs(-i);
        library.projects.append(photo);
    }
    // The template has the default recipe, so applying it undoes the photos' 0.5 exposure.
    library.templates.append(
        PhotoTemplate { QUuid::createUuid(), QStringLiteral("White"), EditRecipe(), now.addDays(-1) });
    return library;
}

void waitUntil(const std::function<bool()>& condition)
{
    // The deadline is set once, so the ceiling bounds the whole wait, not each round.
    QDeadlineTimer deadline(hangCeilingMilliseconds);
    while (!condition()) {
        if (deadline.hasExpired()) {
            // Reports a non-fatal failure and returns, so the caller goes on with the condition
            // still false.
            ADD_FAILURE() << "condition not met within " << hangCeilingMilliseconds / 1000 << " seconds";
            return;
        }
        // At most 10 ms of event processing per round keeps the condition checked often.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
}

void finish(const std::optional<OperationHandle>& handle)
{
    // ASSERT_TRUE returns only from this helper, so a refused operation skips drive but the
    // calling test continues.
    ASSERT_TRUE(handle.has_value()) << "the store refused the operation";
    drive(handle->finished());
}

void StoreTest::makeStore(
    PermissionKit::PermissionState documents, std::optional<PermissionKit::PermissionState> answer)
{
    // `stored` is read here, so a fixture that adds photos must do so before makeStore, as
    // CommandsTest does.
    storage = std::make_shared<GatedStorage>(stored);
    processor = std::make_shared<InMemoryPhotoProcessor>();
    permissions = std::make_shared<PermissionKit::FixturePermissions>(PermissionKit::FixturePermissions::Entries {
        { PermissionKit::SystemPermission::documentsFolder, { documents, answer } } });
    saver = std::make_shared<InMemoryPhotoSaver>();
    sink = std::make_shared<RecordingSink>();
    store = std::make_unique<PhotoStore>(storage, processor, permissions, saver, sink);
}

void StoreTest::openStore()
{
    makeStore();
    drive(store->load());
    ASSERT_TRUE(store->isReady());
}

void StoreTest::settle()
{
    drive(store->whenIdle());
    // A reload left pending by the operation starts from the event loop after its clean-up.
    QCoreApplication::processEvents();
    // The second wait covers the reload that the processed events started.
    drive(store->whenIdle());
}

QSet<QUuid> StoreTest::photoIds(std::initializer_list<int> indexes) const
{
    QSet<QUuid> ids;
    // Positions index the store's current library, not `stored`.
    for (int index : indexes)
        ids.insert(store->library().projects.at(index).id);
    return ids;
}

void StoreTest::TearDown()
{
    // store is null when the test never built one, and then storage is not touched.
    if (store) {
        // Nothing may be left in flight when the workers go away.
        for (auto call : { GatedStorage::Call::load, GatedStorage::Call::save, GatedStorage::Call::readAsset,
                 GatedStorage::Call::removeUnusedAssets })
            storage->release(call);
        drive(store->whenIdle());
    }
    store.reset();
    // Runs events posted while the store was destroyed, so they do not reach the next test.
    QCoreApplication::processEvents();
}

} // namespace corvia::testing
