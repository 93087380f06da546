#pragma once

#include "FixturePermissions.h"
#include "InMemoryPhotoLibraryStorage.h"
#include "InMemoryPhotoProcessor.h"
#include "InMemoryPhotoSaver.h"
#include "ObservabilitySink.h"
#include "PhotoStore.h"

#include <QEventLoop>
#include <QHash>
#include <QList>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <gtest/gtest.h>

#include <exception>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>

namespace corvia::testing {

// The in-memory storage with one extra control: calls of a held kind are served by the storage
// at once but answered only when the test releases them, so a test can decide what happens in
// between (for example a commit landing while a reload waits for its load).
class GatedStorage final : public PhotoLibraryStorage {
public:
    using Call = InMemoryPhotoLibraryStorage::Call;

    explicit GatedStorage(const PhotoLibrary& stored = {});

    InMemoryPhotoLibraryStorage& inner() { return m_inner; }
    // From now on, calls of this kind wait for release(); GUI thread only.
    void hold(Call call);
    // Answers the held calls of this kind in order and stops holding it.
    void release(Call call);
    int heldCount(Call call) const { return m_held.value(call).size(); }

    QFuture<PhotoLibrary> load() override;
    QFuture<void> save(const PhotoLibrary& library) override;
    QFuture<QString> writeAsset(const QByteArray& data) override;
    QFuture<QByteArray> readAsset(const QString& name) override;
    QFuture<void> removeUnusedAssets(const QSet<QString>& keeping) override;
    QFuture<QStringList> exportPhotos(const QList<ExportedPhoto>& photos, std::stop_token stop) override;
    PhotoStorageStatus status() const override;
    std::shared_ptr<PhotoLibraryChanges> changes() override;

private:
    template <typename T> QFuture<T> gate(Call call, QFuture<T> served);

    InMemoryPhotoLibraryStorage m_inner;
    QHash<Call, bool> m_holding;
    QHash<Call, QList<std::function<void()>>> m_held;
};

// A diagnostics sink that records what the store reports.
class RecordingSink final : public Observability::ObservabilitySink {
public:
    void markReady() override { ++readyCount; }
    std::optional<Observability::ObservedOperation> startOperation(const QString& name) override;
    void reportFailure(const QString& name) override { failures << name; }

    // When false, startOperation returns none, as a sink does for unobserved operations.
    bool observes = true;
    int readyCount = 0;
    QStringList started;
    QList<Observability::OperationOutcome> outcomes;
    QStringList failures;
};

// A photo with a default edit; `edits` recipes with these exposures are applied in turn, so
// the photo has that many undo steps.
PhotoProject samplePhoto(const QString& name, QList<double> edits = {});
// A library of three photos, newest first, and one template.
PhotoLibrary sampleLibrary();

// How long a test waits for something that must happen before it calls it a hang. Only a hang
// reaches it: a slow or loaded machine takes longer, never this long.
inline constexpr int hangCeilingMilliseconds = 120'000;

// Waits (running the event loop) until `condition` holds; fails the test at the hang ceiling.
void waitUntil(const std::function<bool()>& condition);

namespace detail {

// The coroutines behind drive(). Plain functions rather than coroutine lambdas, and the awaited
// value kept in a named local: g++ 12 mishandles coroutine lambdas that take parameters by
// value, and temporaries in co_await expressions.
template <typename T>
QCoro::Task<> driveTo(
    QCoro::Task<T> task, std::optional<T>& result, std::exception_ptr& error, bool& done, QEventLoop& loop)
{
    try {
        T value = co_await task;
        result.emplace(std::move(value));
    } catch (...) {
        error = std::current_exception();
    }
    done = true;
    loop.quit();
}

inline QCoro::Task<bool> finishedAsTrue(QCoro::Task<> task)
{
    co_await task;
    co_return true;
}

} // namespace detail

// Runs a coroutine to its end on a nested event loop and returns its result or rethrows its
// exception. (QCoro::waitFor never returns when the coroutine throws.)
template <typename T> T drive(QCoro::Task<T>&& task)
{
    std::optional<T> result;
    std::exception_ptr error;
    bool done = false;
    QEventLoop loop;
    detail::driveTo(std::move(task), result, error, done, loop);
    if (!done)
        loop.exec();
    if (error)
        std::rethrow_exception(error);
    return std::move(*result);
}

inline void drive(QCoro::Task<>&& task)
{
    drive(detail::finishedAsTrue(std::move(task)));
}

// Runs an admitted operation to its end; fails the test when the store refused it.
void finish(const std::optional<OperationHandle>& handle);

// A store over the in-memory workers, the scripted permissions and a recording sink.
class StoreTest : public ::testing::Test {
protected:
    // Builds the store; Documents access reads `documents` and turns into `answer` at the
    // next user action.
    void makeStore(PermissionKit::PermissionState documents = PermissionKit::PermissionState::granted,
        std::optional<PermissionKit::PermissionState> answer = std::nullopt);
    // Builds the store and opens the library.
    void openStore();
    // Waits until the running operation, and a reload it left pending, are over.
    void settle();
    // The ids of the library's photos at these positions.
    QSet<QUuid> photoIds(std::initializer_list<int> indexes) const;

    void TearDown() override;

    PhotoLibrary stored = sampleLibrary();
    std::shared_ptr<GatedStorage> storage;
    std::shared_ptr<InMemoryPhotoProcessor> processor;
    std::shared_ptr<PermissionKit::FixturePermissions> permissions;
    std::shared_ptr<InMemoryPhotoSaver> saver;
    std::shared_ptr<RecordingSink> sink;
    std::unique_ptr<PhotoStore> store;
};

} // namespace corvia::testing

namespace corvia {

class PhotoStoreTestAccess {
public:
    static void markNeedsAttention(PhotoStore& store, const QSet<QUuid>& ids)
    {
        store.updateNeedsAttention([&ids](QSet<QUuid>& marks) { marks.unite(ids); });
    }
};

} // namespace corvia
