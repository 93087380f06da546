#include "LibraryCoding.h"
#include "PhotoLibraryFolder.h"

#include "PhotoError.h"

#include "Cancellation.h"
#include "FileError.h"
#include "ScriptedSyncService.h"
#include "TestFiles.h"
#include "UuidText.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QMap>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <condition_variable>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <mutex>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

// Readable failure messages for names and paths.
static void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

using namespace corvia;
using CloudDriveKit::ScriptedSyncService;
using Status = CloudDriveKit::SyncService::DownloadingStatus;
using Platform::testing::writeFile;

namespace {

template <typename T> T get(QFuture<T> future)
{
    if constexpr (std::is_void_v<T>)
        future.waitForFinished();
    else
        return future.result();
}

template <typename T> PhotoError::Kind failure(QFuture<T> future)
{
    try {
        get(std::move(future));
    } catch (const PhotoError& error) {
        return error.kind();
    }
    ADD_FAILURE() << "the call did not fail with a PhotoError";
    return PhotoError::Kind::processing;
}

void setModified(const QString& path, const QDateTime& date)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.setFileTime(date, QFileDevice::FileModificationTime));
}

// Every file under `root` by relative path, with its bytes: two snapshots differ exactly when
// a file was written, added or removed (each save stamps the clock's time into its records).
QMap<QString, QByteArray> snapshot(const QString& root)
{
    QMap<QString, QByteArray> files;
    QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        files.insert(QDir(root).relativeFilePath(path), file.readAll());
    }
    return files;
}

QStringList changedFiles(const QMap<QString, QByteArray>& before, const QMap<QString, QByteArray>& after)
{
    QStringList changed;
    for (auto it = after.begin(); it != after.end(); ++it)
        if (before.value(it.key()) != it.value())
            changed << it.key();
    for (auto it = before.begin(); it != before.end(); ++it)
        if (!after.contains(it.key()))
            changed << it.key();
    return changed;
}

QByteArray recordBytes(const QString& path)
{
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    return file.readAll();
}

// The names of the library's photos in sorted order.
QStringList projectNames(const PhotoLibrary& library)
{
    QStringList names;
    for (const PhotoProject& project : library.projects)
        names.append(project.name);
    names.sort();
    return names;
}

// How long a test waits for something that must happen before it calls it a hang; a slow or
// loaded machine never takes this long.
constexpr int hangCeilingMilliseconds = 120'000;

bool waitFor(const std::function<bool()>& condition, int milliseconds = hangCeilingMilliseconds)
{
    QDeadlineTimer deadline(milliseconds);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    return true;
}

class PhotoLibraryFolderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(temp.isValid());
        library = temp.filePath(QStringLiteral("Documents/Corvia/Corvia Library.corvialibrary"));
        exports = temp.filePath(QStringLiteral("Temporary/Exports"));
        service = std::make_shared<ScriptedSyncService>(temp.filePath(QStringLiteral("Versions")));
        clock = QDateTime::fromSecsSinceEpoch(QDateTime::currentSecsSinceEpoch(), Qt::UTC);
        store = makeStore();
    }

    std::unique_ptr<PhotoLibraryFolder> makeStore(
        PhotoLibraryFolder::Coordination coordination = PhotoLibraryFolder::Coordination::uncoordinated,
        std::shared_ptr<CloudDriveKit::SyncService> sync = nullptr)
    {
        PhotoLibraryFolder::Locations locations { library, exports, coordination,
            [this](const QString&) { return synced; } };
        return std::make_unique<PhotoLibraryFolder>(
            locations, [this] { return clock; }, sync ? std::move(sync) : service);
    }

    QString asset(const QString& name) const { return library + QStringLiteral("/Assets/") + name; }
    QString photoFile(const QUuid& id) const { return library + "/Photos/" + Platform::uuidText(id) + ".json"; }

    // A photo whose files exist: its original and working images are written as assets.
    PhotoProject newPhoto(const QString& name)
    {
        const QString original = get(store->writeAsset("original of " + name.toUtf8()));
        PhotoProject photo(QUuid::createUuid(), name, original, clock.addSecs(-3600));
        photo.edit.workingAsset = get(store->writeAsset("working of " + name.toUtf8()));
        return photo;
    }

    // Loads the library and saves it holding one photo, "Mug"; answers what was saved.
    PhotoLibrary savedWithOnePhoto()
    {
        PhotoLibrary library = get(store->load());
        library.revision = 1;
        library.projects = { newPhoto(QStringLiteral("Mug")) };
        get(store->save(library));
        return library;
    }

    Record<PhotoProject> recordOn(const QUuid& id) const
    {
        QFile file(photoFile(id));
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        return LibraryCoding::decodeRecord<PhotoProject>(file.readAll());
    }

    QTemporaryDir temp;
    QString library;
    QString exports;
    std::shared_ptr<ScriptedSyncService> service;
    bool synced = false;
    QDateTime clock;
    std::unique_ptr<PhotoLibraryFolder> store;
};

} // namespace

TEST_F(PhotoLibraryFolderTest, FirstLoadCreatesTheLibraryAndClearsOldExports)
{
    writeFile(exports + QStringLiteral("/old/1 Mug.png"), "png");
    EXPECT_EQ(store->status(), (PhotoStorageStatus { PhotoLibraryLocation::device, 0, std::nullopt }));

    // Nothing is created by a save that comes before the first load.
    EXPECT_EQ(failure(store->save(PhotoLibrary {})), PhotoError::Kind::unsupportedLibrary);
    EXPECT_EQ(failure(store->writeAsset("x")), PhotoError::Kind::unsupportedLibrary);
    EXPECT_EQ(failure(store->removeUnusedAssets({})), PhotoError::Kind::unsupportedLibrary);
    EXPECT_FALSE(QFileInfo::exists(library));

    const PhotoLibrary loaded = get(store->load());
    EXPECT_EQ(loaded, PhotoLibrary {});
    EXPECT_EQ(loaded.revision, 0);
    for (const char* folder : { "Photos", "Templates", "Assets" })
        EXPECT_TRUE(QFileInfo(library + '/' + folder).isDir()) << folder;
    EXPECT_FALSE(QFileInfo::exists(exports));
    EXPECT_EQ(store->status(), (PhotoStorageStatus { PhotoLibraryLocation::device, 0, library }));
}

TEST_F(PhotoLibraryFolderTest, SavesByRevisionAndReloadsWithTheLastSavedOne)
{
    get(store->load());
    PhotoLibrary library;
    library.revision = 1;
    library.projects = { newPhoto(QStringLiteral("Mug")) };
    get(store->save(library));
    const QUuid id = library.projects[0].id;
    EXPECT_EQ(recordOn(id).value.name, QStringLiteral("Mug"));

    // A save that lost the race with a newer one is dropped without a word.
    PhotoLibrary stale = library;
    stale.revision = 0;
    stale.projects[0].name = QStringLiteral("Stale");
    get(store->save(stale));
    EXPECT_EQ(recordOn(id).value.name, QStringLiteral("Mug"));

    // The same revision again is written.
    PhotoLibrary again = library;
    again.projects[0].name = QStringLiteral("Cup");
    get(store->save(again));
    EXPECT_EQ(recordOn(id).value.name, QStringLiteral("Cup"));

    const PhotoLibrary reloaded = get(store->load());
    EXPECT_EQ(reloaded.revision, 1);
    EXPECT_EQ(reloaded.projects, again.projects);

    // An invalid library is refused before anything is written.
    PhotoLibrary duplicate = again;
    duplicate.projects.append(again.projects[0]);
    duplicate.projects[0].name = QStringLiteral("Never");
    EXPECT_EQ(failure(store->save(duplicate)), PhotoError::Kind::unsupportedLibrary);
    EXPECT_EQ(recordOn(id).value.name, QStringLiteral("Cup"));
}

TEST_F(PhotoLibraryFolderTest, WritesOnlyTheRecordsThatChanged)
{
    PhotoLibrary library = get(store->load());
    library.revision = 1;
    library.projects
        = { newPhoto(QStringLiteral("Mug")), newPhoto(QStringLiteral("Vase")), newPhoto(QStringLiteral("Lamp")) };
    library.templates = { PhotoTemplate { QUuid::createUuid(), QStringLiteral("White"), EditRecipe {}, clock } };
    get(store->save(library));
    EXPECT_FALSE(QFileInfo::exists(this->library + QStringLiteral("/Settings.json")))
        << "default settings need no record";
    library = get(store->load());

    // Later saves run at a later clock time, so any record they rewrote would show it.
    clock = clock.addSecs(60);
    const auto before = snapshot(this->library);
    library.revision = 2;
    get(store->save(library));
    EXPECT_EQ(changedFiles(before, snapshot(this->library)), QStringList());

    library.revision = 3;
    library.projects[1].name = QStringLiteral("Tall vase");
    get(store->save(library));
    const QString renamed = QStringLiteral("Photos/") + Platform::uuidText(library.projects[1].id) + ".json";
    EXPECT_EQ(changedFiles(before, snapshot(this->library)), QStringList { renamed });
    const auto record = recordOn(library.projects[1].id);
    EXPECT_EQ(record.format, 1);
    EXPECT_EQ(record.modified, clock);
    EXPECT_EQ(record.value, library.projects[1]);

    // Removing a photo deletes its record and leaves its images to the sweep; changing the
    // export format creates the settings record.
    const PhotoProject removed = library.projects.takeAt(0);
    const PhotoTemplate removedTemplate = library.templates.takeAt(0);
    ASSERT_TRUE(QFileInfo::exists(LibraryLayout { this->library }.templateFile(removedTemplate.id)));
    library.settings.exportFormat = PhotoExportFormat::jpeg;
    library.revision = 4;
    get(store->save(library));
    EXPECT_FALSE(QFileInfo::exists(photoFile(removed.id)));
    EXPECT_FALSE(QFileInfo::exists(LibraryLayout { this->library }.templateFile(removedTemplate.id)));
    EXPECT_TRUE(QFileInfo::exists(asset(removed.originalAsset)));
    EXPECT_EQ(get(store->load()).settings.exportFormat, PhotoExportFormat::jpeg);
}

TEST_F(PhotoLibraryFolderTest, AMissingAssetFailsTheSaveAndTheNextSaveRepeatsIt)
{
    PhotoLibrary library = get(store->load());
    library.revision = 1;
    library.projects = { newPhoto(QStringLiteral("First")), newPhoto(QStringLiteral("Second")) };
    const QString original = library.projects[1].originalAsset;
    const QByteArray originalBytes = get(store->readAsset(original));
    QFile::remove(asset(original));

    EXPECT_EQ(failure(store->save(library)), PhotoError::Kind::missingAsset);
    // The photo before it is already on disk; the failing one is not.
    EXPECT_TRUE(QFileInfo::exists(photoFile(library.projects[0].id)));
    EXPECT_FALSE(QFileInfo::exists(photoFile(library.projects[1].id)));

    // The failed save changed nothing in memory: the next one writes the first photo again.
    writeFile(asset(original), originalBytes);
    clock = clock.addSecs(5);
    get(store->save(library));
    EXPECT_EQ(recordOn(library.projects[0].id).modified, clock);
    EXPECT_EQ(recordOn(library.projects[1].id).value, library.projects[1]);

    // A record may only name files directly inside Assets.
    library.projects[0].edit.cutoutAsset = QStringLiteral("../Settings.json");
    EXPECT_EQ(failure(store->save(library)), PhotoError::Kind::invalidAssetName);
}

// A save of many records, as an import makes, writes them side by side and still stops at the
// first record naming a missing asset, with every record before it written and none after.
TEST_F(PhotoLibraryFolderTest, ASaveOfManyRecordsStopsAtTheFirstMissingAsset)
{
    PhotoLibrary library = get(store->load());
    library.revision = 1;
    for (int i = 0; i < 48; ++i)
        library.projects.append(newPhoto(QStringLiteral("Photo %1").arg(i)));
    const int failing = 37;
    const QString original = library.projects[failing].originalAsset;
    const QByteArray originalBytes = get(store->readAsset(original));
    QFile::remove(asset(original));

    EXPECT_EQ(failure(store->save(library)), PhotoError::Kind::missingAsset);
    for (int i = 0; i < library.projects.size(); ++i)
        EXPECT_EQ(QFileInfo::exists(photoFile(library.projects[i].id)), i < failing) << i;

    writeFile(asset(original), originalBytes);
    get(store->save(library));
    EXPECT_EQ(projectNames(get(makeStore()->load())), projectNames(library));
}

TEST_F(PhotoLibraryFolderTest, WritesAndReadsAssets)
{
    // A read before the first load opens the folder.
    const QString absent = Platform::uuidText(QUuid::createUuid()) + QStringLiteral(".png");
    EXPECT_EQ(failure(store->readAsset(absent)), PhotoError::Kind::missingAsset);
    EXPECT_EQ(store->status().library, library);

    get(store->load());
    EXPECT_EQ(failure(store->writeAsset({})), PhotoError::Kind::unreadableImage);
    const QString name = get(store->writeAsset("x"));
    EXPECT_EQ(name.size(), 40);
    EXPECT_TRUE(LibraryLayout::isAssetName(name));
    EXPECT_EQ(get(store->readAsset(name)), QByteArray("x"));
    EXPECT_NE(get(store->writeAsset("x")), name) << "every write is a new asset";

    for (const QString& bad : { QStringLiteral("../Settings.json"), QStringLiteral("photo.jpg"),
             QStringLiteral("Assets/") + name, name.toUpper() })
        EXPECT_EQ(failure(store->readAsset(bad)), PhotoError::Kind::invalidAssetName) << bad.toStdString();

    // Several reads at once are served side by side, each with its own bytes.
    QList<QPair<QString, QByteArray>> written;
    for (int i = 0; i < 12; ++i) {
        const QByteArray bytes = QByteArray::number(i).repeated(1000);
        written.append({ get(store->writeAsset(bytes)), bytes });
    }
    QList<QFuture<QByteArray>> reads;
    for (const auto& [asset, bytes] : written)
        reads.append(store->readAsset(asset));
    for (int i = 0; i < reads.size(); ++i)
        EXPECT_EQ(reads[i].result(), written[i].second);
}

// An import's asset writes run side by side: each waits for the disk to flush the file and its
// folder, and none holds the folder while it waits. Each writer here stops once its file is in
// place, before the folder's flush, until the other gets there too; written one after the
// other, or flushed while holding the folder, the first would wait for the second in vain.
TEST_F(PhotoLibraryFolderTest, AssetWritesFlushSideBySide)
{
    using CloudDriveKit::CoordinatedFolder;
    using Step = CoordinatedFolder::ReplaceStep;
    store = makeStore(PhotoLibraryFolder::Coordination::coordinated);
    get(store->load());

    std::mutex mutex;
    std::condition_variable arrived;
    int installed = 0;
    int flushed = 0;
    bool metTheOther = true;
    CoordinatedFolder::setReplaceStepObserver([&](Step step) {
        std::unique_lock lock(mutex);
        if (step == Step::folderFlushed)
            ++flushed;
        if (step != Step::installed)
            return;
        ++installed;
        arrived.notify_all();
        if (!arrived.wait_for(lock, std::chrono::milliseconds(hangCeilingMilliseconds), [&] { return installed >= 2; }))
            metTheOther = false;
    });
    const QByteArray first(300'000, 'a');
    const QByteArray second(200'000, 'b');
    QFuture<QString> writingFirst = store->writeAsset(first);
    QFuture<QString> writingSecond = store->writeAsset(second);
    const QString firstName = get(writingFirst);
    const QString secondName = get(writingSecond);
    {
        // A name is handed out only once its file and folder are flushed.
        std::lock_guard lock(mutex);
        EXPECT_EQ(flushed, 2);
    }
    CoordinatedFolder::setReplaceStepObserver({});

    EXPECT_TRUE(metTheOther) << "the second write never got its file in place while the first waited";
    EXPECT_NE(firstName, secondName);
    EXPECT_EQ(get(store->readAsset(firstName)), first);
    EXPECT_EQ(get(store->readAsset(secondName)), second);
}

// Linux cannot tell whether a sync tool carries the Documents folder to other machines, so
// every library keeps unreferenced assets for the grace period, the device library included.
TEST_F(PhotoLibraryFolderTest, SweepsUnreferencedAssetsAfterTheGracePeriod)
{
    for (const bool isSynced : { false, true }) {
        SCOPED_TRACE(isSynced ? "synced" : "device");
        synced = isSynced;
        store = makeStore();
        PhotoLibrary library = get(store->load());
        EXPECT_EQ(store->status().location, isSynced ? PhotoLibraryLocation::iCloud : PhotoLibraryLocation::device);
        library.revision = 1;
        library.projects = { newPhoto(QStringLiteral("Mug")) };
        get(store->save(library));
        const QString kept = library.projects[0].originalAsset;
        const QString stray = get(store->writeAsset("left by a cancelled import"));
        writeFile(asset(QStringLiteral("notes.txt")), "notes");
        for (const QString& name : { kept, stray, QStringLiteral("notes.txt") })
            setModified(asset(name), clock.addDays(-6));

        get(store->load());
        EXPECT_TRUE(QFileInfo::exists(asset(stray))) << "six days old";
        EXPECT_TRUE(QFileInfo::exists(asset(QStringLiteral("notes.txt"))));

        clock = clock.addDays(2);
        get(store->load());
        EXPECT_FALSE(QFileInfo::exists(asset(stray))) << "eight days old";
        EXPECT_TRUE(QFileInfo::exists(asset(QStringLiteral("notes.txt")))) << "not an asset of ours";
        EXPECT_TRUE(QFileInfo::exists(asset(kept)));

        // An asset an operation has just written and not yet committed survives when kept.
        const QString pending = get(store->writeAsset("new cut-out"));
        const QString unused = get(store->writeAsset("old cut-out"));
        setModified(asset(pending), clock.addDays(-30));
        setModified(asset(unused), clock.addDays(-30));
        get(store->removeUnusedAssets({ pending }));
        EXPECT_TRUE(QFileInfo::exists(asset(pending)));
        EXPECT_FALSE(QFileInfo::exists(asset(unused)));
        ASSERT_TRUE(QDir(this->library).removeRecursively());
    }
}

// The sweep removes only files under the names this library gives its assets. What a sync
// tool, the file manager or the user put into Assets stays, however old: partial downloads,
// the tool's own marks, folders and their contents, other names.
TEST_F(PhotoLibraryFolderTest, StrayEntriesInAssetsSurviveTheSweep)
{
    savedWithOnePhoto();
    const QString id = Platform::uuidText(QUuid::createUuid());
    const QStringList strayFiles = {
        QStringLiteral("notes.txt"),
        QStringLiteral("Thumbs.db"),
        id + QStringLiteral(".PNG"),
        id + QStringLiteral(".png.part"),
        QStringLiteral(".syncthing.") + id + QStringLiteral(".png.tmp"),
        id + QStringLiteral(".sync-conflict-20260301-101500-7Q2XZ4K.png"),
        QStringLiteral("Edited/") + id + QStringLiteral(".png"),
        QStringLiteral(".stfolder/marker"),
    };
    for (const QString& name : strayFiles) {
        writeFile(asset(name), "not the library's");
        setModified(asset(name), clock.addDays(-30));
    }
    // A folder under an asset's name is still no asset file.
    const QString assetNamedFolder = Platform::uuidText(QUuid::createUuid()) + QStringLiteral(".png");
    writeFile(asset(assetNamedFolder + QStringLiteral("/inside.txt")), "kept");
    const QString unused = get(store->writeAsset("left by a cancelled import"));
    setModified(asset(unused), clock.addDays(-30));

    for (const bool explicitly : { false, true }) {
        SCOPED_TRACE(explicitly ? "removeUnusedAssets" : "load");
        if (explicitly)
            get(store->removeUnusedAssets({}));
        else
            get(store->load());
        for (const QString& name : strayFiles)
            EXPECT_TRUE(QFileInfo::exists(asset(name))) << name.toStdString();
        EXPECT_TRUE(QFileInfo::exists(asset(assetNamedFolder + QStringLiteral("/inside.txt"))));
        EXPECT_FALSE(QFileInfo::exists(asset(unused))) << "the library's own unused asset goes";
    }
}

// Settings.json still on its way to this machine is never written over by a settings change:
// the change shows at once, waits for the file, and is written once the file is here unless
// the file that arrived is newer. The last case is the Linux machine's own service seeing
// Syncthing download the file.
TEST_F(PhotoLibraryFolderTest, SettingsStillArrivingAreNotWrittenOver)
{
    const auto local = CloudDriveKit::SyncService::local();
    struct Case {
        const char* name;
        bool useLocalService;
        std::function<void(const LibraryLayout&)> arriving;
        std::function<void(const LibraryLayout&)> arrived;
    };
    const Record<PhotoSettings> older { 1, clock.addSecs(-7200), { PhotoExportFormat::png, {} } };
    const Case cases[] = {
        { "in the cloud only", false,
            [&](const LibraryLayout& layout) { service->setSynced(layout.settings(), Status::notDownloaded); },
            [&](const LibraryLayout& layout) { service->setSynced(layout.settings(), Status::current); } },
        { "a newer one on its way", false,
            [&](const LibraryLayout& layout) {
                writeFile(layout.settings(), LibraryCoding::encodeRecord(older));
                service->setSynced(layout.settings(), Status::downloaded);
            },
            [&](const LibraryLayout& layout) { service->setSynced(layout.settings(), Status::current); } },
        { "Syncthing downloading", true,
            [&](const LibraryLayout& layout) {
                writeFile(layout.url + QStringLiteral("/.syncthing.Settings.json.tmp"), "{\"format\":1,");
            },
            [&](const LibraryLayout& layout) {
                QFile::remove(layout.url + QStringLiteral("/.syncthing.Settings.json.tmp"));
            } },
    };
    int index = 0;
    for (const Case& c : cases) {
        for (const bool arrivedIsNewer : { false, true }) {
            SCOPED_TRACE(std::string(c.name) + (arrivedIsNewer ? ", the arrived file newer" : ", the change newer"));
            library = temp.filePath(QStringLiteral("Case %1/Corvia Library.corvialibrary").arg(index++));
            const LibraryLayout layout { library };
            QDir().mkpath(library);
            service = std::make_shared<ScriptedSyncService>(temp.filePath(QStringLiteral("Versions %1").arg(index)));
            c.arriving(layout);
            const QByteArray before = QFileInfo::exists(layout.settings()) ? recordBytes(layout.settings()) : "<none>";
            store = makeStore(PhotoLibraryFolder::Coordination::uncoordinated, c.useLocalService ? local : nullptr);
            PhotoLibrary loaded = get(store->load());

            loaded.revision = 1;
            loaded.settings.exportFormat = PhotoExportFormat::jpeg;
            get(store->save(loaded));
            const QByteArray unchanged
                = QFileInfo::exists(layout.settings()) ? recordBytes(layout.settings()) : "<none>";
            EXPECT_EQ(unchanged, before) << "written over while arriving";
            EXPECT_EQ(get(store->load()).settings, loaded.settings) << "the change shows while it waits";
            EXPECT_EQ(QFileInfo::exists(layout.settings()) ? recordBytes(layout.settings()) : "<none>", before);

            const Record<PhotoSettings> arrived { 1, clock.addSecs(arrivedIsNewer ? 3600 : -3600),
                { PhotoExportFormat::png, QUuid::createUuid() } };
            writeFile(layout.settings(), LibraryCoding::encodeRecord(arrived));
            c.arrived(layout);
            const PhotoLibrary settled = get(store->load());
            const Record<PhotoSettings> change { 1, clock, loaded.settings };
            const Record<PhotoSettings>& winner = arrivedIsNewer ? arrived : change;
            EXPECT_EQ(settled.settings, winner.value);
            EXPECT_EQ(recordBytes(layout.settings()), LibraryCoding::encodeRecord(winner));
            store = makeStore(PhotoLibraryFolder::Coordination::uncoordinated, c.useLocalService ? local : nullptr);
            EXPECT_EQ(get(store->load()).settings, winner.value) << "the next session reads the winner";
        }
    }
}

// A library large enough that its assets are gathered on several threads keeps every asset
// some photo names, however old, and sweeps only the strays.
TEST_F(PhotoLibraryFolderTest, ALargeLibraryKeepsEveryAssetItsPhotosName)
{
    PhotoLibrary library = get(store->load());
    library.revision = 1;
    for (int i = 0; i < 60; ++i) {
        PhotoProject photo = newPhoto(QStringLiteral("Photo %1").arg(i));
        // An asset named only by an undone step counts too.
        EditSnapshot cutOut = photo.edit;
        cutOut.cutoutAsset = get(store->writeAsset("cut-out"));
        photo.update(cutOut);
        photo.undo();
        library.projects.append(photo);
    }
    get(store->save(library));
    const QStringList strays { get(store->writeAsset("stray")), get(store->writeAsset("stray")) };
    const QStringList all = QDir(asset({})).entryList(QDir::Files);
    ASSERT_EQ(all.size(), 60 * 3 + 2);
    for (const QString& name : all)
        setModified(asset(name), clock.addDays(-30));

    get(store->load());
    QStringList expected = all;
    for (const QString& stray : strays)
        expected.removeAll(stray);
    EXPECT_EQ(QDir(asset({})).entryList(QDir::Files), expected);
}

// A record still downloading or unreadable may name any asset: nothing is swept until it can
// be read.
TEST_F(PhotoLibraryFolderTest, RecordsThatCannotBeReadBlockTheSweep)
{
    for (const bool downloading : { true, false }) {
        SCOPED_TRACE(downloading ? "downloading" : "unreadable");
        store = makeStore();
        get(store->load());
        const QString orphan = get(store->writeAsset("named by the record we cannot read"));
        setModified(asset(orphan), clock.addDays(-30));
        const QString record = photoFile(QUuid::createUuid());
        writeFile(record, downloading ? QByteArray() : QByteArray("{ damaged"));
        if (downloading)
            service->setSynced(record, Status::notDownloaded);

        get(store->load());
        EXPECT_EQ(store->status().downloading, downloading ? 1 : 0);
        get(store->removeUnusedAssets({}));
        EXPECT_TRUE(QFileInfo::exists(asset(orphan)));

        // Once the record is gone the orphan goes too.
        QFile::remove(record);
        get(store->load());
        EXPECT_FALSE(QFileInfo::exists(asset(orphan)));
    }
}

// One asset that cannot be deleted must not keep the user out of the library; the explicit
// clean-up after a deletion still reports the failure.
TEST_F(PhotoLibraryFolderTest, ASweepFailureDoesNotFailTheLoad)
{
    PhotoLibrary library = get(store->load());
    library.revision = 1;
    library.projects = { newPhoto(QStringLiteral("Mug")) };
    get(store->save(library));
    const QString stray = get(store->writeAsset("stray"));
    setModified(asset(stray), clock.addDays(-30));

    // Deletions move the file out through a staging folder beside the library; a file in its
    // place makes every deletion fail, even for root.
    const QString staging = QFileInfo(this->library).absolutePath() + QStringLiteral("/.CoordinatedFolder");
    ASSERT_TRUE(QDir(staging).removeRecursively());
    writeFile(staging, "in the way");

    store = makeStore();
    const PhotoLibrary loaded = get(store->load());
    EXPECT_EQ(loaded.projects, library.projects);
    EXPECT_TRUE(QFileInfo::exists(asset(stray)));
    EXPECT_THROW(get(store->removeUnusedAssets({})), CloudDriveKit::FileError);
}

TEST_F(PhotoLibraryFolderTest, RecognisesRefusedAccessAlsoWhenNested)
{
    using CloudDriveKit::FileError;
    const auto nested = [](const auto& inner) {
        try {
            try {
                throw inner;
            } catch (...) {
                std::throw_with_nested(std::runtime_error("Unable to open the library"));
            }
        } catch (const std::exception& outer) {
            return PhotoLibraryFolder::isAccessDenied(outer);
        }
        return false;
    };
    const FileError denied = FileError::system(EACCES, QStringLiteral("list"), QStringLiteral("/x"));
    EXPECT_TRUE(PhotoLibraryFolder::isAccessDenied(denied));
    EXPECT_TRUE(PhotoLibraryFolder::isAccessDenied(FileError::system(EPERM, "create", "/x")));
    EXPECT_FALSE(PhotoLibraryFolder::isAccessDenied(FileError::system(ENOENT, "list", "/x")));
    EXPECT_FALSE(PhotoLibraryFolder::isAccessDenied(FileError::readUnknown("/x")));
    EXPECT_TRUE(PhotoLibraryFolder::isAccessDenied(
        std::filesystem::filesystem_error("create", std::make_error_code(std::errc::permission_denied))));
    EXPECT_TRUE(nested(denied));
    EXPECT_FALSE(nested(std::runtime_error("disk full")));
}

TEST_F(PhotoLibraryFolderTest, SignalsChangesMadeByOthersOnlyAfterTheFirstLoad)
{
    // Made by an earlier store, so the store under test creates nothing itself.
    get(store->load());
    store = makeStore(PhotoLibraryFolder::Coordination::coordinated);
    const auto changes = store->changes();
    int reports = 0;
    QObject::connect(changes.get(), &PhotoLibraryChanges::changed, [&] { ++reports; });

    // Opens the folder and starts watching it.
    EXPECT_EQ(
        failure(store->readAsset(Platform::uuidText(QUuid::createUuid()) + ".png")), PhotoError::Kind::missingAsset);
    writeFile(library + QStringLiteral("/Photos/notes.json"), "before");
    waitFor([] { return false; }, 300);
    get(store->load());
    waitFor([] { return false; }, 300);
    EXPECT_EQ(reports, 0);

    writeFile(library + QStringLiteral("/Photos/notes.json"), "after");
    EXPECT_TRUE(waitFor([&] { return reports > 0; }));

    // The store's own writes are not reported back to it.
    waitFor([] { return false; }, 300);
    reports = 0;
    PhotoLibrary library;
    library.revision = 1;
    library.projects = { newPhoto(QStringLiteral("Mug")) };
    get(store->save(library));
    waitFor([] { return false; }, 300);
    EXPECT_EQ(reports, 0);

    // Releasing the store ends every stream.
    store.reset();
    EXPECT_TRUE(waitFor([&] { return changes->isFinished(); }));
}

TEST_F(PhotoLibraryFolderTest, ExportFileNames)
{
    get(store->load());
    const auto exported = [&](QList<ExportedPhoto> photos) {
        QStringList names;
        for (const QString& path : get(store->exportPhotos(photos, {}))) {
            EXPECT_TRUE(QFileInfo(path).isFile());
            EXPECT_EQ(QFileInfo(path).absolutePath().section('/', 0, -2), exports);
            names << QFileInfo(path).fileName();
        }
        return names;
    };
    using Format = PhotoExportFormat;
    EXPECT_EQ(exported({ { QStringLiteral("Blue mug (large).JPG"), "jpeg", Format::jpeg } }),
        QStringList { QStringLiteral("Blue mug largeJPG.jpg") });
    EXPECT_EQ(exported({ { QStringLiteral("Mug"), "1", Format::png }, { QStringLiteral("Mug"), "2", Format::png },
                  { QString(), "3", Format::png } }),
        (QStringList {
            QStringLiteral("1 Mug.png"), QStringLiteral("2 Mug.png"), QStringLiteral("3 Product photo.png") }));

    const QList<std::pair<QString, QString>> names {
        { QString(100, QLatin1Char('a')), QString(80, QLatin1Char('a')) },
        { QStringLiteral("  ../../etc/passwd  "), QStringLiteral("etcpasswd") },
        { QStringLiteral("Café crème_2-b"), QStringLiteral("Café crème_2-b") },
        { QStringLiteral("e\u0301clair \U0001F600 水差し"), QStringLiteral("e\u0301clair  水差し") },
        { QStringLiteral("\t!?*"), QStringLiteral("Product photo") },
        { QString(79, QLatin1Char('a')) + QStringLiteral(" b"), QString(79, QLatin1Char('a')) + QLatin1Char(' ') },
        { QString(79, QLatin1Char('a')) + QStringLiteral("e\u0301\u0301x"),
            QString(79, QLatin1Char('a')) + QStringLiteral("e\u0301\u0301") },
    };
    for (const auto& [name, stem] : names)
        EXPECT_EQ(ExportFolder::fileName(name), stem) << name.toStdString();

    // An empty export still has its folder; a cancelled one leaves none.
    ASSERT_TRUE(QDir(exports).removeRecursively());
    EXPECT_EQ(get(store->exportPhotos({}, {})), QStringList());
    EXPECT_EQ(QDir(exports).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(), 1);
    ASSERT_TRUE(QDir(exports).removeRecursively());
    std::stop_source stop;
    stop.request_stop();
    EXPECT_THROW(get(store->exportPhotos({ { QStringLiteral("Mug"), "1", Format::png } }, stop.get_token())),
        Platform::CancellationError);
    EXPECT_TRUE(QDir(exports).isEmpty());
}

// Another tool may have written a record under the lower-case spelling of its UUID. Deleting
// the photo or template must remove that file, or the next load would bring it back.
TEST_F(PhotoLibraryFolderTest, RemovingARecordDeletesItsFileWhateverTheCaseOfItsName)
{
    get(store->load());
    const PhotoProject photo = newPhoto(QStringLiteral("Mug"));
    const PhotoTemplate look { QUuid::createUuid(), QStringLiteral("White"), EditRecipe {}, clock };
    const QString photoPath = library + "/Photos/" + Platform::uuidText(photo.id).toLower() + ".json";
    const QString templatePath = library + "/Templates/" + Platform::uuidText(look.id).toLower() + ".json";
    writeFile(photoPath, LibraryCoding::encodeRecord(Record<PhotoProject> { 1, clock, photo }));
    writeFile(templatePath, LibraryCoding::encodeRecord(Record<PhotoTemplate> { 1, clock, look }));

    PhotoLibrary library = get(store->load());
    ASSERT_EQ(library.projects, QList<PhotoProject> { photo });
    ASSERT_EQ(library.templates, QList<PhotoTemplate> { look });

    library.revision = 1;
    library.projects.clear();
    library.templates.clear();
    get(store->save(library));
    EXPECT_FALSE(QFileInfo::exists(photoPath));
    EXPECT_FALSE(QFileInfo::exists(templatePath));
    const PhotoLibrary reloaded = get(store->load());
    EXPECT_TRUE(reloaded.projects.isEmpty());
    EXPECT_TRUE(reloaded.templates.isEmpty());
}

// Saves killed while they replace a record leave their staging folders beside the library;
// opening it removes them and changes nothing else, neither in the library nor beside it.
TEST_F(PhotoLibraryFolderTest, OpeningRemovesWhatKilledSavesLeftAndNothingElse)
{
    using CloudDriveKit::CoordinatedFolder;
    using Step = CoordinatedFolder::ReplaceStep;
    const PhotoLibrary library = savedWithOnePhoto();
    store.reset();
    const QString parent = QFileInfo(this->library).absolutePath();
    const QString area = parent + QStringLiteral("/.CoordinatedFolder");
    writeFile(area + QStringLiteral("/notes.txt"), "someone else's");
    writeFile(parent + QStringLiteral("/Other/Photos/") + Platform::uuidText(QUuid::createUuid()) + ".json", "{}");

    PhotoProject renamed = library.projects[0];
    renamed.name = QStringLiteral("Cup");
    const QByteArray newBytes = LibraryCoding::encodeRecord(Record<PhotoProject> { 1, clock, renamed });
    for (const Step step : { Step::staged, Step::flushed, Step::installed, Step::folderFlushed }) {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            CoordinatedFolder::setReplaceStepObserver([step](Step reached) {
                if (reached == step)
                    raise(SIGKILL);
            });
            CoordinatedFolder folder(this->library, true, [](const QString&) {});
            folder.replace(photoFile(renamed.id), newBytes);
            _exit(0);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    }
    ASSERT_EQ(QDir(area).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden).size(), 4);
    auto before = snapshot(parent);
    // What the staging folders hold is expected to go.
    before.removeIf([](const auto& file) {
        return file.key().startsWith(QStringLiteral(".CoordinatedFolder/")) && file.key().count('/') > 1;
    });

    store = makeStore(PhotoLibraryFolder::Coordination::coordinated);
    const PhotoLibrary reopened = get(store->load());
    EXPECT_EQ(QDir(area).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
        QStringList { QStringLiteral("notes.txt") });
    EXPECT_EQ(changedFiles(before, snapshot(parent)), QStringList());
    EXPECT_EQ(reopened.projects, QList<PhotoProject> { renamed }) << "the last replacement was installed";
}

// A record file named for one photo that holds another is a copy of the photo it holds: the
// newest of them wins and the strays go, so the photo shows once and the library saves again.
// A stray whose photo has no file of its own loads as it stands, and the next save moves it
// under its own name; one beside a damaged record waits with it.
TEST_F(PhotoLibraryFolderTest, AFileHoldingAnotherPhotoIsACopyOfThatPhoto)
{
    enum class Own { current, none, damaged };
    struct Case {
        const char* name;
        Own own;
        qint64 ownAge; // seconds before the clock
        QList<qint64> strayAges;
        const char* shown; // the name of the photo's version that loads, none when it does not
        bool straysLeftByLoad;
    };
    const Case cases[] = {
        { "stray newer than its photo", Own::current, 20, { 10 }, "stray 0", false },
        { "stray older than its photo", Own::current, 10, { 20 }, "own", false },
        { "stray tied with its photo", Own::current, 10, { 10 }, "own", false },
        { "two strays without a file of the photo", Own::none, 0, { 30, 20 }, "stray 1", false },
        { "lone stray", Own::none, 0, { 10 }, "stray 0", true },
        { "stray of a damaged record", Own::damaged, 0, { 10 }, nullptr, true },
    };
    int index = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        library = temp.filePath(QStringLiteral("Case %1/Corvia Library.corvialibrary").arg(index++));
        store = makeStore();
        PhotoLibrary made = get(store->load());
        const PhotoProject other = newPhoto(QStringLiteral("Other"));
        const PhotoProject photo = newPhoto(QStringLiteral("Photo"));
        made.revision = 1;
        made.projects = { other };
        get(store->save(made));
        const auto version = [&](const QString& name, qint64 age) {
            PhotoProject project = photo;
            project.name = name;
            return LibraryCoding::encodeRecord(Record<PhotoProject> { 1, clock.addSecs(-age), project });
        };
        const QString own = photoFile(photo.id);
        if (c.own == Own::current)
            writeFile(own, version(QStringLiteral("own"), c.ownAge));
        else if (c.own == Own::damaged)
            writeFile(own, "{ damaged");
        const QByteArray ownBefore = QFile::exists(own) ? recordBytes(own) : QByteArray();
        QStringList strays;
        for (qsizetype i = 0; i < c.strayAges.size(); ++i) {
            strays.append(photoFile(QUuid::createUuid()));
            writeFile(strays.last(), version(QStringLiteral("stray %1").arg(i), c.strayAges[i]));
        }

        store = makeStore();
        PhotoLibrary loaded = get(store->load());
        QStringList expected { QStringLiteral("Other") };
        if (c.shown)
            expected.append(QString::fromLatin1(c.shown));
        EXPECT_EQ(projectNames(loaded), expected);
        for (const QString& stray : strays)
            EXPECT_EQ(QFile::exists(stray), c.straysLeftByLoad);
        if (c.shown && !c.straysLeftByLoad) {
            EXPECT_EQ(recordOn(photo.id).value.name, QString::fromLatin1(c.shown));
        }
        if (c.own == Own::damaged) {
            EXPECT_EQ(recordBytes(own), ownBefore);
        }

        // The next save succeeds, and so does the load after it.
        clock = clock.addSecs(60);
        loaded.revision = 2;
        loaded.projects[loaded.projects.indexOf(other)].name = QStringLiteral("Renamed");
        get(store->save(loaded));
        expected[0] = QStringLiteral("Renamed");
        EXPECT_EQ(projectNames(get(store->load())), expected);
        if (c.own == Own::damaged) {
            EXPECT_EQ(recordBytes(own), ownBefore);
            EXPECT_TRUE(QFile::exists(strays[0]));
        } else {
            EXPECT_EQ(recordOn(photo.id).value.name, QString::fromLatin1(c.shown));
            for (const QString& stray : strays)
                EXPECT_FALSE(QFile::exists(stray));
        }
        for (const QString& name : other.assets() + photo.assets())
            EXPECT_TRUE(QFileInfo::exists(asset(name)));
    }
}

// Settings.json of a newer version loads as the defaults and is never written over: changed
// settings last for the session and are logged once. A damaged one is moved aside under a
// dated name before the new settings are written.
TEST_F(PhotoLibraryFolderTest, SettingsThatCannotBeReadAreNeitherOverwrittenNorLost)
{
    static QStringList messages;
    const QtMessageHandler previous = qInstallMessageHandler(
        [](QtMsgType, const QMessageLogContext&, const QString& message) { messages.append(message); });
    const std::pair<const char*, bool> cases[] = {
        { R"({"format":2,"modified":5,"value":{"exportFormat":"jpeg","watermark":true}})", true },
        { R"({"format":3,"modified":5,"value":[1,2]})", true },
        { R"({"format":1,"modif)", false },
        { R"({"format":1,"modified":"yesterday","value":{}})", false },
    };
    int index = 0;
    for (const auto& [text, newer] : cases) {
        SCOPED_TRACE(text);
        messages.clear();
        library = temp.filePath(QStringLiteral("Case %1/Corvia Library.corvialibrary").arg(index++));
        const LibraryLayout layout { library };
        writeFile(layout.settings(), text);
        store = makeStore();
        PhotoLibrary loaded = get(store->load());
        EXPECT_EQ(loaded.settings, PhotoSettings {});

        const QDateTime firstSave = clock;
        loaded.revision = 1;
        loaded.settings.exportFormat = PhotoExportFormat::jpeg;
        get(store->save(loaded));
        EXPECT_EQ(get(store->load()).settings, loaded.settings);
        clock = clock.addSecs(60);
        loaded.revision = 2;
        loaded.settings.newPhotoTemplate = QUuid::createUuid();
        get(store->save(loaded));
        EXPECT_EQ(get(store->load()).settings, loaded.settings);

        const QStringList aside = QDir(library).entryList({ QStringLiteral("Settings (damaged *") }, QDir::Files);
        if (newer) {
            EXPECT_EQ(recordBytes(layout.settings()), QByteArray(text));
            EXPECT_EQ(aside, QStringList());
            EXPECT_EQ(messages.filter(QStringLiteral("newer version")).size(), 1) << messages.join('\n').toStdString();
            // The next session starts from the defaults again.
            store = makeStore();
            EXPECT_EQ(get(store->load()).settings, PhotoSettings {});
            EXPECT_EQ(recordBytes(layout.settings()), QByteArray(text));
        } else {
            EXPECT_EQ(aside, QStringList { QFileInfo(layout.damagedSettings(firstSave, 1)).fileName() });
            EXPECT_EQ(recordBytes(library + QLatin1Char('/') + aside.value(0)), QByteArray(text));
            store = makeStore();
            EXPECT_EQ(get(store->load()).settings, loaded.settings);
        }
    }
    qInstallMessageHandler(previous);
}

// A record file larger or nested deeper than any record can be is refused unread, like a
// damaged one: its photo is not shown, and neither loading nor saving touches the file.
TEST_F(PhotoLibraryFolderTest, RecordsBeyondTheBoundsAreRefusedAndKept)
{
    PhotoLibrary made = get(store->load());
    const PhotoProject photo = newPhoto(QStringLiteral("Mug"));
    const QByteArray record = LibraryCoding::encodeRecord(Record<PhotoProject> { 1, clock, photo });
    const auto padded = [&](qint64 size) { return record + QByteArray(size - record.size(), ' '); };
    const auto withExtra = [&](int depth) {
        // Unknown keys are ignored, so only the nesting of this one can refuse the record.
        const QByteArray extra = ",\"extra\":" + QByteArray(depth, '[') + QByteArray(depth, ']') + "}";
        return record.chopped(1) + extra;
    };
    const struct {
        const char* name;
        QByteArray bytes;
        bool shown;
    } cases[] = {
        { "at the size bound", padded(LibraryCoding::maximumRecordSize), true },
        { "over the size bound", padded(LibraryCoding::maximumRecordSize + 1), false },
        { "nested to the depth bound", withExtra(LibraryCoding::maximumDepth - 1), true },
        { "nested deeper", withExtra(LibraryCoding::maximumDepth), false },
        { "two megabytes of brackets", QByteArray(2'000'000, '['), false },
    };
    made.revision = 1;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(photoFile(photo.id), c.bytes);
        PhotoLibrary loaded = get(store->load());
        EXPECT_EQ(loaded.projects, c.shown ? QList<PhotoProject> { photo } : QList<PhotoProject> {});
        if (c.shown)
            continue;
        loaded.revision = ++made.revision;
        loaded.settings.exportFormat = PhotoExportFormat::jpeg;
        get(store->save(loaded));
        EXPECT_EQ(recordBytes(photoFile(photo.id)), c.bytes);
        for (const QString& name : photo.assets())
            EXPECT_TRUE(QFileInfo::exists(asset(name)));
    }
}

// Links in Assets, even ones that lead in circles or out of the library, neither keep the
// library from loading nor let anything outside it be touched.
TEST_F(PhotoLibraryFolderTest, LinksInAssetsStayInsideTheLibrary)
{
    const PhotoLibrary made = savedWithOnePhoto();
    const QString outside = temp.filePath(QStringLiteral("Outside"));
    writeFile(outside + QStringLiteral("/Folder/kept.png"), "kept");
    writeFile(outside + QStringLiteral("/kept.png"), "kept");
    const QString assets = library + QStringLiteral("/Assets/");
    const QString named = Platform::uuidText(QUuid::createUuid()) + QStringLiteral(".png");
    const std::pair<QString, QString> links[] = {
        { QStringLiteral("loop"), QStringLiteral("loop") },
        { QStringLiteral("up"), QStringLiteral("..") },
        { QStringLiteral("here"), QStringLiteral(".") },
        { QStringLiteral("away"), outside + QStringLiteral("/Folder") },
        { named, outside + QStringLiteral("/kept.png") },
    };
    for (const auto& [name, target] : links) {
        ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(assets + name).constData()), 0);
        // Old enough for the sweep, which must remove the link and never what it leads to.
        const timespec old[2]
            = { { clock.toSecsSinceEpoch() - 30 * 86400, 0 }, { clock.toSecsSinceEpoch() - 30 * 86400, 0 } };
        ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(assets + name).constData(), old, AT_SYMLINK_NOFOLLOW), 0);
    }
    const auto outsideBefore = snapshot(outside);
    const auto recordsBefore = snapshot(library + QStringLiteral("/Photos"));

    store = makeStore(PhotoLibraryFolder::Coordination::coordinated);
    EXPECT_EQ(get(store->load()).projects, made.projects);
    EXPECT_EQ(get(store->readAsset(made.projects[0].originalAsset)), QByteArray("original of Mug"));
    EXPECT_EQ(snapshot(outside), outsideBefore);
    EXPECT_EQ(snapshot(library + QStringLiteral("/Photos")), recordsBefore);
    for (const QString& name : made.projects[0].assets())
        EXPECT_TRUE(QFileInfo(asset(name)).isFile()) << name.toStdString();
    // Only the link under an asset's name is the sweep's to remove; the others are no assets.
    for (const auto& [name, target] : links)
        EXPECT_EQ(QFileInfo(assets + name).isSymLink(), name != named) << name.toStdString();
    EXPECT_EQ(get(store->load()).projects, made.projects);
}
