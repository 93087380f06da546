#pragma once

#include "ExportFolder.h"
#include "LibraryContents.h"
#include "LibraryFolder.h"
#include "PhotoLibraryStorage.h"

#include "SerialQueue.h"
#include "SyncService.h"

#include <QDateTime>
#include <QString>

#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace corvia {

// The one object that reads and writes the photo library on disk: a library folder of record
// files (one per photo and template), a settings record and a folder of PNG assets. It loads
// the whole library, saves a changed library by rewriting only the records that changed,
// writes, reads and sweeps assets, writes export files, reports where the library lives and
// tells subscribers when the folder changes on disk.
//
// An actor: every call runs on its own serial queue "com.vexlo.corvia.library", one at a
// time. Asset reads and writes only check the call there and then read or write the file on
// a queue of up to four ("com.vexlo.corvia.library.assets" and
// "com.vexlo.corvia.library.asset-writes"), so a preview never waits behind a save and an
// import's writes are flushed to the disk side by side.
//
// The revision lives in memory only: the first load hands out 0, each successful save adopts
// the saved revision, and a save older than the last one is dropped without a word.
class PhotoLibraryFolder final : public PhotoLibraryStorage {
public:
    using Clock = std::function<QDateTime()>;

    // Whether the folder is watched for changes and file access is coordinated with other
    // processes.
    enum class Coordination { coordinated, uncoordinated };

    struct Locations {
        // The library folder itself.
        QString library;
        // The folder under which each export gets a subfolder of its own.
        QString exports;
        Coordination coordination = Coordination::coordinated;
        // Whether a folder lies in cloud-synced storage; asked again at every load.
        std::function<bool(const QString&)> isSynced = [](const QString& path) { return isInICloudDrive(path); };
    };

    // How long an unreferenced asset is kept: records naming it may still be on their way from
    // another machine.
    static constexpr qint64 assetGraceSeconds = 7 * 24 * 60 * 60;

    // Nothing is touched on disk until the first load or asset read. `sync` answers for files
    // the system's sync service holds (ScriptedSyncService in tests and the simulated cloud
    // drive of the interface-test mode).
    explicit PhotoLibraryFolder(Locations locations, Clock now = &PhotoLibraryFolder::currentDate,
        std::shared_ptr<CloudDriveKit::SyncService> sync = CloudDriveKit::SyncService::local());
    // Waits for running calls, stops watching the folder and finishes every change stream.
    ~PhotoLibraryFolder() override;

    PhotoLibraryFolder(const PhotoLibraryFolder&) = delete;
    PhotoLibraryFolder& operator=(const PhotoLibraryFolder&) = delete;

    // The application's store: coordinated, with the synced test of this machine.
    static std::unique_ptr<PhotoLibraryFolder> live(const QString& library, const QString& exports);

    // Opens the folder (creating it when missing, and removing the staging folders that
    // writers killed part-way left beside it), creates Photos, Templates and Assets, reads and
    // merges every record and sweeps unreferenced assets. The first load sets the revision to
    // 0 and deletes the exports folder with every earlier export in it.
    QFuture<PhotoLibrary> load() override;

    // Writes the records of `library` that differ from what was last loaded or saved, deletes
    // the records of removed photos and templates, and writes Settings.json when the settings
    // changed. A Settings.json from a newer version is not written over: changed settings live
    // on in this store's loads instead. A damaged one is first moved aside (see
    // LibraryLayout::damagedSettings). Fails with unsupportedLibrary before the first load,
    // with the validation error of an invalid library, and with missingAsset or
    // invalidAssetName when a record to write names an asset that is not there. A save that
    // fails part-way leaves what it wrote on disk and changes nothing in memory, so the next
    // save writes those records again.
    QFuture<void> save(const PhotoLibrary& library) override;

    // Writes the bytes as a new asset named by a fresh UUID and returns the name once the file
    // and its folder are flushed to the disk. Assets are never rewritten. Fails with unsupportedLibrary before the
    // first load and with unreadableImage for empty bytes.
    QFuture<QString> writeAsset(const QByteArray& data) override;

    // The bytes of the asset `name`; opens the folder when nothing has yet. Fails with
    // invalidAssetName for a name that is not a UUID followed by ".png" (never a path), and
    // with missingAsset when no such file exists. A file still in the cloud is asked for and
    // then read.
    QFuture<QByteArray> readAsset(const QString& name) override;

    // Reads the folder afresh and deletes the asset files no record names and `keeping` does
    // not hold, once they are older than the grace period. Nothing is deleted while any
    // record is still downloading or unreadable.
    QFuture<void> removeUnusedAssets(const QSet<QString>& keeping) override;

    // Writes each photo into a new folder of its own under the exports folder (see
    // ExportFolder::write). A cancelled or failed export removes its folder.
    QFuture<QStringList> exportPhotos(const QList<ExportedPhoto>& photos, std::stop_token stop) override;

    PhotoStorageStatus status() const override;
    std::shared_ptr<PhotoLibraryChanges> changes() override;

    // Whether `error`, or any error nested inside it, is a refusal of access (EACCES, EPERM).
    static bool isAccessDenied(const std::exception& error);

    // Whether the sync service holds the item at `path`.
    static bool isInICloudDrive(const QString& path,
        const std::shared_ptr<CloudDriveKit::SyncService>& sync = CloudDriveKit::SyncService::local());

    static QDateTime currentDate() { return QDateTime::currentDateTimeUtc(); }

private:
    // The one path from the coordinated folder's change reports into the store. The report
    // arrives on the folder's own queue and may still be on its way while the store is being
    // destroyed; the anchor lets it find the store only while the store is alive.
    struct Anchor {
        std::mutex mutex;
        PhotoLibraryFolder* store = nullptr;
    };

    const LibraryFolder& open();
    template <typename T, typename Check, typename Access>
    QFuture<T> offQueue(Platform::SerialQueue& lane, Check check, Access access);
    PhotoLibrary loadOnQueue();
    void saveOnQueue(const PhotoLibrary& library);
    template <typename Value>
    void saveRecords(const QList<Value>& values, const std::map<QUuid, Record<Value>>& known,
        std::map<QUuid, Record<Value>>& working, const QString& folder, const QDateTime& modified);
    Record<PhotoSettings> saveSettings(
        const PhotoSettings& settings, const QDateTime& modified, LibraryContents& working);
    bool settingsArriving(const LibraryLayout& layout) const;
    void settleWaitingSettings();
    void requireAssets(const QSet<QString>& names, const LibraryLayout& layout) const;
    template <typename Value>
    Record<Value> writeRecord(const QString& path, const Value& value, const QDateTime& modified);
    void sweepAssets(const LibraryFolder& folder, const LibraryContents& contents, const QSet<QString>& keeping);
    void changeReported();
    void notify();
    void publishStatus();

    Locations m_locations;
    ExportFolder m_exports;
    Clock m_now;
    std::shared_ptr<CloudDriveKit::SyncService> m_sync;

    // Touched only on m_queue.
    std::optional<LibraryFolder> m_folder;
    bool m_synced = false;
    bool m_loaded = false;
    qint64 m_revision = -1;
    LibraryContents m_known;
    // Settings saved while Settings.json comes from a newer version, which is not written over.
    std::optional<Record<PhotoSettings>> m_sessionSettings;
    // Settings saved while the sync service was still bringing Settings.json to this machine; the
    // first load that finds the file current writes them, unless the file that arrived is newer.
    std::optional<Record<PhotoSettings>> m_waitingSettings;

    // Read from any thread: status() and changes() answer at once, even during a long save.
    mutable std::mutex m_mutex;
    PhotoStorageStatus m_status;
    std::vector<std::weak_ptr<PhotoLibraryChanges>> m_subscribers;

    std::shared_ptr<Anchor> m_anchor;
    Platform::SerialQueue m_reads { QStringLiteral("com.vexlo.corvia.library.assets"), 4 };
    Platform::SerialQueue m_writes { QStringLiteral("com.vexlo.corvia.library.asset-writes"), 4 };
    // Declared last so it is destroyed first: queued work still finds every other member.
    Platform::SerialQueue m_queue { QStringLiteral("com.vexlo.corvia.library") };
};

} // namespace corvia
