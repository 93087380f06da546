#include "PhotoLibraryFolder.h"

#include "LibraryCoding.h"
#include "ParallelWork.h"
#include "PhotoError.h"

#include "CloudDrive.h"
#include "CoordinatedFolder.h"
#include "FileError.h"
#include "PosixFiles.h"
#include "UnifiedLog.h"
#include "UuidText.h"

#include <QFileInfo>
#include <QPromise>

#include <cerrno>
#include <system_error>

namespace corvia {

using CloudDriveKit::CloudDrive::ItemStatus;
namespace CloudDrive = CloudDriveKit::CloudDrive;
using CloudDriveKit::CoordinatedFolder;
using CloudDriveKit::FileError;
namespace PosixFiles = CloudDriveKit::PosixFiles;

namespace {

// The lines the storage logs: housekeeping that failed while opening or loading, which the
// user never sees because the library opens without it.
const QLoggingCategory& log()
{
    return Platform::logCategory(QStringLiteral("com.vexlo.corvia"), QStringLiteral("library"));
}

QSet<QString> recordAssets(const PhotoProject& project)
{
    return project.assets();
}

QSet<QString> recordAssets(const PhotoTemplate& photoTemplate)
{
    return photoTemplate.recipe.assets();
}

// The files in a records folder that are the main file of `id`, whatever the letter case of
// their digits: the canonical name our saves write and any twin another tool wrote. Copies
// under other names ("<UUID> 2.json") are not among them.
QStringList mainFileSpellings(const LibraryLayout::RecordFiles& found, const QString& folder, const QUuid& id)
{
    QStringList paths { LibraryLayout::mainFile(folder, id) };
    if (const auto file = found.files.find(id); file != found.files.end() && !paths.contains(file->second))
        paths.append(file->second);
    if (const auto copies = found.copies.find(id); copies != found.copies.end())
        for (const QString& copy : copies->second)
            if (LibraryLayout::uuid(QFileInfo(copy).completeBaseName()))
                paths.append(copy);
    return paths;
}

} // namespace

PhotoLibraryFolder::PhotoLibraryFolder(Locations locations, Clock now, std::shared_ptr<CloudDriveKit::SyncService> sync)
    : m_locations(std::move(locations))
    , m_exports(m_locations.exports)
    , m_now(std::move(now))
    , m_sync(std::move(sync))
    , m_anchor(std::make_shared<Anchor>())
{
    m_anchor->store = this;
}

PhotoLibraryFolder::~PhotoLibraryFolder()
{
    {
        // From here on change reports no longer reach the store.
        std::lock_guard lock(m_anchor->mutex);
        m_anchor->store = nullptr;
    }
    m_queue.waitForDone();
    if (m_folder)
        m_folder->coordinated()->stop();
    m_reads.waitForDone();
    m_writes.waitForDone();
    std::vector<std::weak_ptr<PhotoLibraryChanges>> subscribers;
    {
        std::lock_guard lock(m_mutex);
        subscribers.swap(m_subscribers);
    }
    for (const auto& subscriber : subscribers)
        if (auto changes = subscriber.lock())
            changes->finish();
}

std::unique_ptr<PhotoLibraryFolder> PhotoLibraryFolder::live(const QString& library, const QString& exports)
{
    return std::make_unique<PhotoLibraryFolder>(Locations { library, exports, Coordination::coordinated });
}

bool PhotoLibraryFolder::isInICloudDrive(const QString& path, const std::shared_ptr<CloudDriveKit::SyncService>& sync)
{
    const auto values = sync->resourceValues(path);
    return values && values->isUbiquitousItem.value_or(false);
}

bool PhotoLibraryFolder::isAccessDenied(const std::exception& error)
{
    const auto denied = [](int number) { return number == EACCES || number == EPERM; };
    if (const auto* file = dynamic_cast<const FileError*>(&error); file && denied(file->errorNumber()))
        return true;
    // Covers std::filesystem errors too; comparing with the portable conditions matches
    // the system's and the generic categories alike.
    if (const auto* system = dynamic_cast<const std::system_error*>(&error); system
        && (system->code() == std::errc::permission_denied || system->code() == std::errc::operation_not_permitted))
        return true;
    try {
        std::rethrow_if_nested(error);
    } catch (const std::exception& underlying) {
        return isAccessDenied(underlying);
    } catch (...) {
    }
    return false;
}

// Opening proves that the folder can be read before anything relies on it. A refusal of
// access becomes documentsAccessDenied, which the store turns into the request for access;
// nothing is kept, so the next call tries again once the user has granted it.
const LibraryFolder& PhotoLibraryFolder::open()
{
    if (m_folder)
        return *m_folder;
    const QString& library = m_locations.library;
    try {
        if (!QFileInfo::exists(library))
            PosixFiles::createFolders(library);
        // Linux shows a folder's extension whatever we ask, so there is no extension to hide.
        PosixFiles::listFolder(library);
    } catch (const std::exception& error) {
        if (isAccessDenied(error))
            throw PhotoError::documentsAccessDenied();
        throw;
    }
    const bool coordinates = m_locations.coordination == Coordination::coordinated;
    auto coordinated = std::make_shared<CoordinatedFolder>(
        library, coordinates, [anchor = std::weak_ptr<Anchor>(m_anchor)](const QString&) {
            if (const auto held = anchor.lock()) {
                std::lock_guard lock(held->mutex);
                if (held->store)
                    held->store->changeReported();
            }
        });
    // Housekeeping like the asset sweep: a staging area we cannot clear must not keep the user
    // out of the library.
    try {
        coordinated->removeAbandonedStaging();
    } catch (const std::exception& error) {
        qCWarning(log()) << "Unable to remove abandoned staging folders:" << error.what();
    }
    coordinated->start();
    m_folder.emplace(LibraryLayout { library }, std::move(coordinated), m_sync);
    publishStatus();
    return *m_folder;
}

void PhotoLibraryFolder::changeReported()
{
    // Called on the coordinated folder's queue: the store's state is touched only on its own.
    m_queue.run([this] {
        if (m_loaded)
            notify();
    });
}

QFuture<PhotoLibrary> PhotoLibraryFolder::load()
{
    return m_queue.run([this] { return loadOnQueue(); });
}

PhotoLibrary PhotoLibraryFolder::loadOnQueue()
{
    const LibraryFolder& folder = open();
    m_synced = m_locations.isSynced(m_locations.library);
    folder.prepare();
    m_known = folder.read();
    // Settings that a newer version's file keeps us from writing live on for the session.
    if (m_known.settingsProblem == RecordProblem::newerFormat && m_sessionSettings)
        m_known.settings = m_sessionSettings;
    else
        m_sessionSettings.reset();
    if (m_waitingSettings)
        settleWaitingSettings();

    PhotoLibrary library;
    for (const auto& [id, record] : m_known.photos)
        library.projects.append(record.value);
    for (const auto& [id, record] : m_known.templates)
        library.templates.append(record.value);
    if (m_known.settings)
        library.settings = m_known.settings->value;
    library = library.ordered(m_now());

    if (m_revision < 0) {
        m_revision = 0;
        // Exports are handed out for the life of one store; the next store's first load clears them.
        m_exports.clear();
    }
    library.revision = m_revision;
    m_loaded = true;
    publishStatus();

    // One asset that cannot be deleted (a read-only mount, a file of another owner) must not
    // keep the user out of the whole library: the sweep is housekeeping and tries again next time.
    try {
        sweepAssets(folder, m_known, {});
    } catch (const std::exception& error) {
        qCWarning(log()) << "Unable to remove unused assets:" << error.what();
    }
    return library;
}

QFuture<void> PhotoLibraryFolder::save(const PhotoLibrary& library)
{
    return m_queue.run([this, library] { saveOnQueue(library); });
}

template <typename Value>
Record<Value> PhotoLibraryFolder::writeRecord(const QString& path, const Value& value, const QDateTime& modified)
{
    Record<Value> record { Record<Value>::currentFormat, modified, value };
    m_folder->coordinated()->replace(path, LibraryCoding::encodeRecord(record));
    return record;
}

// Writes the records of `values` that differ from `known` into `folder` and deletes the records
// of `known` whose values are gone, keeping `working` in step with the disk.
template <typename Value>
void PhotoLibraryFolder::saveRecords(const QList<Value>& values, const std::map<QUuid, Record<Value>>& known,
    std::map<QUuid, Record<Value>>& working, const QString& folder, const QDateTime& modified)
{
    // The changed records are written side by side, since each waits for the disk to flush it
    // and its folder, and an import saves hundreds at once. A record naming an asset that is
    // not there still stops the save at that record, with the ones before it written.
    std::vector<std::pair<QString, Record<Value>>> changed;
    const auto writeChanged = [&] {
        ParallelWork::forEachIndex(changed.size(), [&](std::size_t index) {
            m_folder->coordinated()->replace(changed[index].first, LibraryCoding::encodeRecord(changed[index].second));
        });
        for (auto& [path, record] : changed)
            working.insert_or_assign(record.value.id, std::move(record));
        changed.clear();
    };
    QSet<QUuid> ids;
    for (const Value& value : values) {
        ids.insert(value.id);
        const auto old = known.find(value.id);
        if (old != known.end() && old->second.value == value)
            continue;
        try {
            requireAssets(recordAssets(value), m_folder->layout());
        } catch (...) {
            writeChanged();
            throw;
        }
        changed.emplace_back(
            LibraryLayout::mainFile(folder, value.id), Record<Value> { Record<Value>::currentFormat, modified, value });
    }
    writeChanged();
    // Only records this store has read can be removed: one still downloading or unreadable was
    // never known, so it is never deleted here. Their assets are left to the sweep. The record
    // may have been read from a main file spelled in another letter case, which this file
    // system keeps apart from ours; left behind, it would bring the record back at the next load.
    std::optional<LibraryLayout::RecordFiles> found;
    for (const auto& [id, record] : known) {
        if (ids.contains(id))
            continue;
        if (!found)
            found = LibraryLayout::records(folder);
        for (const QString& path : mainFileSpellings(*found, folder, id))
            m_folder->coordinated()->remove(path);
        working.erase(id);
    }
}

void PhotoLibraryFolder::saveOnQueue(const PhotoLibrary& library)
{
    if (!m_loaded || !m_folder)
        throw PhotoError::unsupportedLibrary();
    if (library.revision < m_revision)
        return;
    library.validated();

    const LibraryLayout& layout = m_folder->layout();
    const QDateTime modified = m_now();
    LibraryContents working = m_known;

    saveRecords(library.projects, m_known.photos, working.photos, layout.photos(), modified);
    saveRecords(library.templates, m_known.templates, working.templates, layout.templates(), modified);

    const PhotoSettings oldSettings = m_known.settings ? m_known.settings->value : PhotoSettings {};
    if (library.settings != oldSettings)
        working.settings = saveSettings(library.settings, modified, working);

    m_known = std::move(working);
    m_revision = library.revision;
}

// Writes Settings.json, minding a file there that could not be read. One from a newer version
// is never written over: the settings are kept in memory for the rest of the session and the
// newer version keeps its file. A damaged one is moved aside under a dated name first, so
// nothing of it is lost.
Record<PhotoSettings> PhotoLibraryFolder::saveSettings(
    const PhotoSettings& settings, const QDateTime& modified, LibraryContents& working)
{
    if (m_known.settingsProblem == RecordProblem::newerFormat) {
        if (!m_sessionSettings)
            qCWarning(log()) << "Settings.json comes from a newer version; settings changes are kept in memory only";
        m_sessionSettings = Record<PhotoSettings> { Record<PhotoSettings>::currentFormat, modified, settings };
        return *m_sessionSettings;
    }
    const LibraryLayout& layout = m_folder->layout();
    // A Settings.json the sync service is still bringing would be written over by its download,
    // or would write over ours: the change waits for the file, like a record still arriving.
    if (settingsArriving(layout)) {
        m_waitingSettings = Record<PhotoSettings> { Record<PhotoSettings>::currentFormat, modified, settings };
        return *m_waitingSettings;
    }
    m_waitingSettings.reset();
    // An earlier save may have moved it aside already and then failed to write the new one.
    if (m_known.settingsProblem == RecordProblem::damaged && PosixFiles::exists(layout.settings())) {
        for (int number = 1;; ++number) {
            try {
                m_folder->coordinated()->move(layout.settings(), layout.damagedSettings(modified, number));
                break;
            } catch (const FileError& error) {
                if (error.errorNumber() != EEXIST)
                    throw;
            }
        }
    }
    auto record = writeRecord(layout.settings(), settings, modified);
    working.settingsProblem.reset();
    return record;
}

// Whether Settings.json is on its way to this machine: its content is not here yet (its
// download is asked for), or a newer one than the copy here is coming.
bool PhotoLibraryFolder::settingsArriving(const LibraryLayout& layout) const
{
    const QString path = layout.settings();
    if (CloudDrive::status(path, CloudDrive::Download::start, m_sync) == ItemStatus::downloading)
        return true;
    const auto values = m_sync->resourceValues(path);
    return values && values->isUbiquitousItem.value_or(false)
        && values->downloadingStatus == CloudDriveKit::SyncService::DownloadingStatus::downloaded;
}

// After a load: settings saved while Settings.json was arriving are written once it is here,
// unless what arrived is as new or newer (the file on disk wins a tie, as in every merge).
void PhotoLibraryFolder::settleWaitingSettings()
{
    const Record<PhotoSettings> waiting = *m_waitingSettings;
    if (settingsArriving(m_folder->layout())) {
        m_known.settings = waiting;
        return;
    }
    m_waitingSettings.reset();
    if (m_known.settings && m_known.settings->modified >= waiting.modified)
        return;
    try {
        m_known.settings = saveSettings(waiting.value, waiting.modified, m_known);
    } catch (const std::exception& error) {
        // Kept for the next load; the user's change is not lost for a failed write.
        qCWarning(log()) << "Unable to write the settings that waited for Settings.json:" << error.what();
        m_waitingSettings = waiting;
        m_known.settings = waiting;
    }
}

// A record must never be saved naming an image that is not there; a file still in the cloud
// counts as there, and saving does not start its download.
void PhotoLibraryFolder::requireAssets(const QSet<QString>& names, const LibraryLayout& layout) const
{
    for (const QString& name : names) {
        if (!LibraryLayout::isAssetName(name))
            throw PhotoError::invalidAssetName();
        if (CloudDrive::status(layout.assetFile(name), CloudDrive::Download::leave, m_sync) == ItemStatus::missing)
            throw PhotoError::missingAsset();
    }
}

// The checks of an asset call run on the store's queue, where the folder and the load state
// live; the file access itself (`access`, given the coordinated folder) then runs on `lane`,
// so the store serves other calls while bytes go to or come off the disk.
template <typename T, typename Check, typename Access>
QFuture<T> PhotoLibraryFolder::offQueue(Platform::SerialQueue& lane, Check check, Access access)
{
    auto promise = std::make_shared<QPromise<T>>();
    QFuture<T> future = promise->future();
    promise->start();
    const auto fail = [promise](std::exception_ptr error) {
        promise->setException(error);
        promise->finish();
    };
    m_queue.run([this, &lane, promise, fail, check = std::move(check), access = std::move(access)] {
        std::shared_ptr<CoordinatedFolder> coordinated;
        try {
            coordinated = check();
        } catch (...) {
            fail(std::current_exception());
            return;
        }
        lane.run([promise, fail, coordinated, access] {
            try {
                promise->addResult(access(*coordinated));
                promise->finish();
            } catch (...) {
                fail(std::current_exception());
            }
        });
    });
    return future;
}

QFuture<QString> PhotoLibraryFolder::writeAsset(const QByteArray& data)
{
    // An import writes two assets per photo, each flushed to the disk with its folder: side by
    // side the flushes overlap instead of queueing one behind the other. The name is handed out
    // only once the file is durable in its folder, so no record can name it earlier.
    const QString name = Platform::uuidText(QUuid::createUuid()) + QStringLiteral(".png");
    auto path = std::make_shared<QString>();
    return offQueue<QString>(
        m_writes,
        [this, data, name, path] {
            if (!m_loaded || !m_folder)
                throw PhotoError::unsupportedLibrary();
            if (data.isEmpty())
                throw PhotoError::unreadableImage();
            if (!LibraryLayout::isAssetName(name))
                throw PhotoError::invalidAssetName();
            *path = m_folder->layout().assetFile(name);
            return m_folder->coordinated();
        },
        [data, name, path](CoordinatedFolder& coordinated) {
            coordinated.replace(*path, data);
            return name;
        });
}

QFuture<QByteArray> PhotoLibraryFolder::readAsset(const QString& name)
{
    auto path = std::make_shared<QString>();
    return offQueue<QByteArray>(
        m_reads,
        [this, name, path] {
            const LibraryFolder& folder = open();
            if (!LibraryLayout::isAssetName(name))
                throw PhotoError::invalidAssetName();
            *path = folder.layout().assetFile(name);
            if (CloudDrive::status(*path, CloudDrive::Download::start, m_sync) == ItemStatus::missing)
                throw PhotoError::missingAsset();
            return folder.coordinated();
        },
        [path](CoordinatedFolder& coordinated) {
            return coordinated.read(*path, [](const QString& location) { return PosixFiles::readWholeFile(location); });
        });
}

QFuture<void> PhotoLibraryFolder::removeUnusedAssets(const QSet<QString>& keeping)
{
    return m_queue.run([this, keeping] {
        if (!m_loaded || !m_folder)
            throw PhotoError::unsupportedLibrary();
        // A fresh read: another machine may have added records naming assets we do not know.
        sweepAssets(*m_folder, m_folder->read(), keeping);
    });
}

// Deletes the asset files nothing refers to. Every library gets the grace period of a synced
// one: Linux cannot tell whether another tool syncs the Documents folder, and deleting at once
// an asset whose record has not arrived yet would let the sync tool carry the deletion to the
// other machine, where the record does name it. Only names this library gives its assets are
// swept: what a sync tool or the user keeps in Assets (partial downloads, the tool's own marks,
// folders, notes) is not ours to delete.
void PhotoLibraryFolder::sweepAssets(
    const LibraryFolder& folder, const LibraryContents& contents, const QSet<QString>& keeping)
{
    // Records we cannot see may name any asset.
    if (contents.downloading != 0 || contents.unreadable != 0)
        return;
    // Joined into the larger set: a large library's names are not hashed a second time.
    QSet<QString> keep = contents.assets();
    keep.unite(keeping);
    // At a load the two are the same, and collecting every asset of a large library is not free.
    if (&contents != &m_known)
        keep.unite(m_known.assets());
    const QDateTime cutoff = m_now().addSecs(-assetGraceSeconds);
    const LibraryLayout& layout = folder.layout();
    for (const QString& name : PosixFiles::listFolder(layout.assets())) {
        if (keep.contains(name) || !LibraryLayout::isAssetName(name))
            continue;
        const QString path = layout.assetFile(name);
        if (const QFileInfo item(path); item.isDir() && !item.isSymLink())
            continue;
        // An item whose age cannot be told is treated as brand new.
        const auto modified = PosixFiles::modificationDate(path);
        if (!modified || *modified >= cutoff)
            continue;
        folder.coordinated()->remove(path);
    }
}

QFuture<QStringList> PhotoLibraryFolder::exportPhotos(const QList<ExportedPhoto>& photos, std::stop_token stop)
{
    return m_queue.run([this, photos, stop] { return m_exports.write(photos, stop); });
}

PhotoStorageStatus PhotoLibraryFolder::status() const
{
    std::lock_guard lock(m_mutex);
    return m_status;
}

void PhotoLibraryFolder::publishStatus()
{
    PhotoStorageStatus status;
    status.location = m_synced ? PhotoLibraryLocation::iCloud : PhotoLibraryLocation::device;
    status.downloading = m_known.downloading;
    if (m_folder)
        status.library = m_folder->layout().url;
    std::lock_guard lock(m_mutex);
    m_status = status;
}

std::shared_ptr<PhotoLibraryChanges> PhotoLibraryFolder::changes()
{
    auto changes = PhotoLibraryChanges::create();
    std::lock_guard lock(m_mutex);
    // A consumer that stopped listening dropped its stream; its entry goes with the next caller.
    std::erase_if(m_subscribers, [](const auto& subscriber) { return subscriber.expired(); });
    m_subscribers.push_back(changes);
    return changes;
}

void PhotoLibraryFolder::notify()
{
    std::vector<std::shared_ptr<PhotoLibraryChanges>> live;
    {
        std::lock_guard lock(m_mutex);
        std::erase_if(m_subscribers, [](const auto& subscriber) { return subscriber.expired(); });
        for (const auto& subscriber : m_subscribers)
            if (auto changes = subscriber.lock())
                live.push_back(std::move(changes));
    }
    for (const auto& changes : live)
        changes->yield();
}

} // namespace corvia
