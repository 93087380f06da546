#pragma once

#include "ExportedPhoto.h"
#include "PhotoLibrary.h"
#include "PhotoLibraryChanges.h"
#include "PhotoStorageStatus.h"

#include <QByteArray>
#include <QFuture>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <memory>
#include <stop_token>

namespace corvia {

// The photo store's view of the library on disk. Implementations are actors: their work runs
// on their own executor, one call at a time, and every asynchronous call returns a future that
// the store awaits on the GUI thread. Failures arrive as exceptions in the future, normally
// PhotoError; cancellation as Platform::CancellationError. No call hands back partial results.
// Paths are absolute file-system paths.
class PhotoLibraryStorage {
public:
    virtual ~PhotoLibraryStorage() = default;

    // The whole library, ordered (PhotoLibrary::ordered()) and carrying the storage's current
    // revision.
    virtual QFuture<PhotoLibrary> load() = 0;

    // Writes `library`, which the store has already given the next revision. A save whose
    // revision is behind the storage's own returns normally without writing; the store
    // publishes the value all the same.
    virtual QFuture<void> save(const PhotoLibrary& library) = 0;

    // Stores encoded image bytes under a new asset name, never used before, and returns it.
    virtual QFuture<QString> writeAsset(const QByteArray& data) = 0;

    // The exact bytes written under `name`; PhotoError for a missing or malformed name.
    virtual QFuture<QByteArray> readAsset(const QString& name) = 0;

    // Deletes assets no longer referenced; every name in `keeping` survives.
    virtual QFuture<void> removeUnusedAssets(const QSet<QString>& keeping) = 0;

    // Writes each photo as a file and returns one path per photo, in the same order, each
    // naming a file that exists when the future finishes. Checks `stop` before every file; a
    // cancelled or failed export leaves no files behind. ("export" is a C++ keyword.)
    virtual QFuture<QStringList> exportPhotos(const QList<ExportedPhoto>& photos, std::stop_token stop) = 0;

    // Where the library lives; answers at once and never fails, also before the first load
    // (then without a library path).
    virtual PhotoStorageStatus status() const = 0;

    // A new subscription to change signals for changes made outside this process. The caller
    // owns the returned stream; the storage keeps only a weak reference and finishes the
    // stream when it is destroyed.
    virtual std::shared_ptr<PhotoLibraryChanges> changes() = 0;
};

} // namespace corvia
