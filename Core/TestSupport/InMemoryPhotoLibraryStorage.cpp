/*
 * Serves the storage interface from memory as a test double. The library, its revision, its assets
 * and the subscribers live in fields guarded by one mutex, and each interface call runs as a task
 * on m_queue. Tests script it from outside: they queue failures per call, read call counts,
 * replace stored state and fire change signals by hand. Save and the status path only work after a
 * load, and change signals are only sent after one. Exports are written as real files under the
 * m_exports folder.
 */
#include "InMemoryPhotoLibraryStorage.h"

#include "Cancellation.h"
#include "PhotoError.h"
#include "UuidText.h"

#include <QDir>
#include <QSaveFile>

namespace corvia {

InMemoryPhotoLibraryStorage::InMemoryPhotoLibraryStorage(const PhotoLibrary& stored)
    : m_stored(stored)
{
    // The package path sits beside the export folder: an export folder "/tmp/x" gives "/tmp/"
    // followed by the package name. status() hides it until a load.
    m_status.library = QDir::cleanPath(m_exports.path() + QStringLiteral("/../") + PhotoLibrary::packageName());
}

InMemoryPhotoLibraryStorage::~InMemoryPhotoLibraryStorage()
{
    // Queued tasks capture this, so they must finish first. Then every stream still held by a
    // caller is finished.
    m_queue.waitForDone();
    for (const auto& subscriber : m_subscribers)
        if (auto changes = subscriber.lock())
            changes->finish();
}

template <typename F> auto InMemoryPhotoLibraryStorage::perform(Call call, F&& work)
{
    {
        std::lock_guard lock(m_mutex);
        // Counted when the call is made, not when its task runs, so a call that fails still
        // counts.
        ++m_calls[call];
    }
    return m_queue.run([this, call, work = std::forward<F>(work)]() mutable {
        // Runs inside the task, so a scripted failure reaches the caller through the future. Each
        // call consumes at most one queued failure.
        throwIfFailing(call);
        return work();
    });
}

void InMemoryPhotoLibraryStorage::throwIfFailing(Call call)
{
    std::exception_ptr error;
    {
        std::lock_guard lock(m_mutex);
        auto& queued = m_failures[call];
        if (queued.empty())
            return;
        error = queued.front();
        // First in, first out: two failNext calls for load make the next two loads fail, in that
        // order.
        queued.erase(queued.begin());
    }
    // Rethrown only after the lock's scope has ended.
    std::rethrow_exception(error);
}

QFuture<PhotoLibrary> InMemoryPhotoLibraryStorage::load()
{
    return perform(Call::load, [this] {
        std::lock_guard lock(m_mutex);
        // A negative revision becomes 0 on load. Later loads keep whatever saves have set.
        if (m_revision < 0)
            m_revision = 0;
        // Marks the library as opened, which enables save, the status path and notifyChange.
        m_loaded = true;
        PhotoLibrary library = m_stored.ordered();
        library.revision = m_revision;
        return library;
    });
}

QFuture<void> InMemoryPhotoLibraryStorage::save(const PhotoLibrary& library)
{
    return perform(Call::save, [this, library] {
        // Validated outside the lock. The validated copy is what gets stored, not the caller's
        // value.
        const PhotoLibrary valid = library.validated();
        std::lock_guard lock(m_mutex);
        if (!m_loaded)
            throw PhotoError::processing(QStringLiteral("Unable to save the library: it has not been opened"));
        // With a stored revision of 5, a save carrying 4 returns normally and writes nothing. A
        // save with an equal revision does write.
        if (valid.revision < m_revision)
            return;
        m_stored = valid;
        m_revision = valid.revision;
    });
}

QFuture<QString> InMemoryPhotoLibraryStorage::writeAsset(const QByteArray& data)
{
    return perform(Call::writeAsset, [this, data] {
        // Each write gets a new random UUID as its name. The extension is always .png, whatever
        // the bytes are.
        const QString name = Platform::uuidText(QUuid::createUuid()) + QStringLiteral(".png");
        std::lock_guard lock(m_mutex);
        m_assets.insert(name, data);
        return name;
    });
}

QFuture<QByteArray> InMemoryPhotoLibraryStorage::readAsset(const QString& name)
{
    return perform(Call::readAsset, [this, name] {
        // Empty names, names containing a slash and names starting with a dot are rejected before
        // any lookup.
        if (name.isEmpty() || name.contains(QLatin1Char('/')) || name.startsWith(QLatin1Char('.')))
            throw PhotoError::invalidAssetName();
        std::lock_guard lock(m_mutex);
        const auto it = m_assets.constFind(name);
        if (it == m_assets.constEnd())
            throw PhotoError::missingAsset();
        return *it;
    });
}

QFuture<void> InMemoryPhotoLibraryStorage::removeUnusedAssets(const QSet<QString>& keeping)
{
    return perform(Call::removeUnusedAssets, [this, keeping] {
        std::lock_guard lock(m_mutex);
        // Every asset not in keeping is dropped, so an empty set clears them all.
        m_assets.removeIf([&](const auto& item) { return !keeping.contains(item.key()); });
    });
}

QFuture<QStringList> InMemoryPhotoLibraryStorage::exportPhotos(const QList<ExportedPhoto>& photos, std::stop_token stop)
{
    return perform(Call::exportPhotos, [this, photos, stop] {
        QDir folder(m_exports.path());
        // Each export gets its own folder named by a new UUID, so cleanup on failure touches only
        // this batch's files.
        const QString batch = Platform::uuidText(QUuid::createUuid());
        if (!folder.mkpath(batch) || !folder.cd(batch))
            throw PhotoError::processing(QStringLiteral("Unable to create the export folder"));
        QStringList files;
        try {
            for (qsizetype i = 0; i < photos.size(); ++i) {
                // Checked before each file, so a stop between files aborts the batch and the catch
                // below removes the files already written.
                Platform::checkCancellation(stop);
                QString name = photos[i].name;
                // A slash would create a subfolder, so it becomes a dash.
                name.replace(QLatin1Char('/'), QLatin1Char('-'));
                // Numbering applies only to batches of two or more. The second of three photos
                // named Beach becomes "2 Beach" plus its extension.
                if (photos.size() > 1)
                    name = QString::number(i + 1) + QLatin1Char(' ') + name;
                const QString path = folder.filePath(name + QLatin1Char('.') + fileExtension(photos[i].format));
                QSaveFile file(path);
                // QSaveFile replaces the target only on commit, so a short or failed write leaves
                // no partial file at that path.
                if (!file.open(QIODevice::WriteOnly) || file.write(photos[i].data) != photos[i].data.size()
                    || !file.commit())
                    throw PhotoError::processing(QStringLiteral("Unable to write the export file ") + path);
                files << path;
            }
        } catch (...) {
            // Any failure, including cancellation, deletes the whole batch folder before
            // rethrowing.
            folder.removeRecursively();
            throw;
        }
        return files;
    });
}

PhotoStorageStatus InMemoryPhotoLibraryStorage::status() const
{
    std::lock_guard lock(m_mutex);
    // Before the first load the library path is withheld, though the location is still reported.
    if (!m_loaded)
        return PhotoStorageStatus { m_status.location, 0, std::nullopt };
    return m_status;
}

std::shared_ptr<PhotoLibraryChanges> InMemoryPhotoLibraryStorage::changes()
{
    auto changes = PhotoLibraryChanges::create();
    std::lock_guard lock(m_mutex);
    // Prunes streams their callers have released, so the list does not grow with every
    // subscription.
    std::erase_if(m_subscribers, [](const auto& subscriber) { return subscriber.expired(); });
    m_subscribers.push_back(changes);
    return changes;
}

void InMemoryPhotoLibraryStorage::failNext(Call call, std::exception_ptr error)
{
    std::lock_guard lock(m_mutex);
    m_failures[call].push_back(std::move(error));
}

int InMemoryPhotoLibraryStorage::callCount(Call call) const
{
    std::lock_guard lock(m_mutex);
    // A call that was never made counts as 0.
    return m_calls.value(call);
}

PhotoLibrary InMemoryPhotoLibraryStorage::stored() const
{
    std::lock_guard lock(m_mutex);
    return m_stored;
}

void InMemoryPhotoLibraryStorage::setStored(const PhotoLibrary& library)
{
    std::lock_guard lock(m_mutex);
    // The revision is left alone, so the next load reports the old revision with the new contents.
    m_stored = library;
}

QMap<QString, QByteArray> InMemoryPhotoLibraryStorage::assets() const
{
    std::lock_guard lock(m_mutex);
    return m_assets;
}

void InMemoryPhotoLibraryStorage::putAsset(const QString& name, const QByteArray& data)
{
    std::lock_guard lock(m_mutex);
    m_assets.insert(name, data);
}

void InMemoryPhotoLibraryStorage::notifyChange()
{
    // Strong references are taken under the lock, so each stream stays alive while it is
    // signalled.
    std::vector<std::shared_ptr<PhotoLibraryChanges>> live;
    {
        std::lock_guard lock(m_mutex);
        // No signals are sent before the first load.
        if (!m_loaded)
            return;
        for (const auto& subscriber : m_subscribers)
            if (auto changes = subscriber.lock())
                live.push_back(std::move(changes));
    }
    // yield runs after the lock is released, so nothing it triggers runs with the mutex held.
    for (const auto& changes : live)
        changes->yield();
}

void InMemoryPhotoLibraryStorage::setStatus(const PhotoStorageStatus& status)
{
    std::lock_guard lock(m_mutex);
    // Paths set here reach status() only after a load.
    m_status = status;
}

} // namespace corvia
