#pragma once

#include "PhotoLibraryStorage.h"
#include "SerialQueue.h"

#include <QHash>
#include <QMap>
#include <QTemporaryDir>

#include <exception>
#include <mutex>
#include <vector>

namespace corvia {

// A library storage for tests of the store and other callers: the library and its assets live
// in memory, exports are real files in a private temporary folder. It keeps the rules callers
// rely on: loads come ordered with the storage's revision (0 from the first load), saves behind
// that revision are dropped silently, asset names are new UUID names, change signals reach
// subscribers only after the first load, and every call completes on a worker thread.
class InMemoryPhotoLibraryStorage : public PhotoLibraryStorage {
public:
    enum class Call { load, save, writeAsset, readAsset, removeUnusedAssets, exportPhotos };

    // `stored` is what "disk" holds before the first load.
    explicit InMemoryPhotoLibraryStorage(const PhotoLibrary& stored = {});
    ~InMemoryPhotoLibraryStorage() override;

    QFuture<PhotoLibrary> load() override;
    QFuture<void> save(const PhotoLibrary& library) override;
    QFuture<QString> writeAsset(const QByteArray& data) override;
    QFuture<QByteArray> readAsset(const QString& name) override;
    QFuture<void> removeUnusedAssets(const QSet<QString>& keeping) override;
    QFuture<QStringList> exportPhotos(const QList<ExportedPhoto>& photos, std::stop_token stop) override;
    PhotoStorageStatus status() const override;
    std::shared_ptr<PhotoLibraryChanges> changes() override;

    // Test controls; all thread-safe.

    // The next call of that kind fails with `error` (queued: several calls fail in turn).
    void failNext(Call call, std::exception_ptr error);
    int callCount(Call call) const;
    // What the last accepted save wrote (or the initial library).
    PhotoLibrary stored() const;
    // Replaces the stored library as another process would, without signalling.
    void setStored(const PhotoLibrary& library);
    QMap<QString, QByteArray> assets() const;
    // Adds an asset under a chosen name, for libraries set up by hand.
    void putAsset(const QString& name, const QByteArray& data);
    // Signals every live subscriber, as a change on disk would; ignored before the first load.
    void notifyChange();
    // The status reported once the library has been loaded (device, no library path before).
    void setStatus(const PhotoStorageStatus& status);
    QString exportsFolder() const { return m_exports.path(); }

private:
    template <typename F> auto perform(Call call, F&& work);
    void throwIfFailing(Call call);

    mutable std::mutex m_mutex;
    PhotoLibrary m_stored;
    qint64 m_revision = -1;
    bool m_loaded = false;
    QMap<QString, QByteArray> m_assets;
    QHash<Call, std::vector<std::exception_ptr>> m_failures;
    QHash<Call, int> m_calls;
    PhotoStorageStatus m_status;
    std::vector<std::weak_ptr<PhotoLibraryChanges>> m_subscribers;
    QTemporaryDir m_exports;
    Platform::SerialQueue m_queue { QStringLiteral("com.vexlo.corvia.library.test") };
};

} // namespace corvia
