/*
 * Tests CloudDrive::status and Conflicts against ScriptedSyncService and against the machine's
 * local service. Each test gets a temporary folder holding an existing "{}" file, and a scripted
 * service whose conflict versions live in a Versions folder inside it. The status test runs a
 * table of scripted situations with a new service per case, so one case's script cannot leak into
 * the next. The conflict tests check how far resolve gets when a removal fails, and whether
 * resolving an empty list touches the folder lock.
 */
#include "CloudDrive.h"
#include "Conflicts.h"
#include "CoordinatedFolder.h"
#include "ScriptedSyncService.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace CloudDriveKit;
using Status = SyncService::DownloadingStatus;

namespace {

class CloudDriveTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(temp.isValid());
        existing = temp.filePath(QStringLiteral("here.json"));
        QFile file(existing);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("{}");
    }

    QTemporaryDir temp;
    QString existing;
    // Lies under a folder that does not exist, so nothing can ever be at this path.
    QString absent = QStringLiteral("/nonexistent/away.json");
    // Declared after temp, so the temporary folder already exists when its path is taken.
    std::shared_ptr<ScriptedSyncService> service = std::make_shared<ScriptedSyncService>(temp.filePath("Versions"));
};

} // namespace

TEST_F(CloudDriveTest, StatusFollowsTheSyncServiceAndFallsBackToExistence)
{
    // Each case gives a script run on the path, whether the file is on disk, whether status is
    // asked to start a download, the expected status and the number of download requests the
    // service must record.
    struct Case {
        const char* name;
        std::function<void(const QString&)> script;
        bool onDisk;
        bool startingDownload;
        CloudDrive::ItemStatus expected;
        int downloadRequests;
    };
    const Case cases[] = {
        { "local file", [](const QString&) {}, true, true, CloudDrive::ItemStatus::current, 0 },
        { "nothing there", [](const QString&) {}, false, true, CloudDrive::ItemStatus::missing, 0 },
        { "in the cloud only, fetch", [&](const QString& p) { service->setSynced(p, Status::notDownloaded); }, false,
            true, CloudDrive::ItemStatus::downloading, 1 },
        { "in the cloud only, just ask", [&](const QString& p) { service->setSynced(p, Status::notDownloaded); }, false,
            false, CloudDrive::ItemStatus::downloading, 0 },
        { "downloaded, newer on its way", [&](const QString& p) { service->setSynced(p, Status::downloaded); }, true,
            true, CloudDrive::ItemStatus::current, 0 },
        { "synced and current", [&](const QString& p) { service->setSynced(p, Status::current); }, true, true,
            CloudDrive::ItemStatus::current, 0 },
        { "request fails, file there", [&](const QString& p) { service->setRequestFails(p); }, true, true,
            CloudDrive::ItemStatus::current, 0 },
        { "request fails, nothing there", [&](const QString& p) { service->setRequestFails(p); }, false, true,
            CloudDrive::ItemStatus::missing, 0 },
        { "download request fails",
            [&](const QString& p) {
                service->setSynced(p, Status::notDownloaded);
                service->setDownloadRequestsFail(true);
            },
            false, true, CloudDrive::ItemStatus::downloading, 1 },
    };
    int index = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The case lambdas capture service by reference, so they script this new instance.
        service = std::make_shared<ScriptedSyncService>(temp.filePath("Versions"));
        // index advances only for absent cases, giving gone0.json, gone1.json and so on, so no
        // case sees another's file.
        const QString path = c.onDisk ? existing : temp.filePath(QStringLiteral("gone%1.json").arg(index++));
        c.script(path);
        const auto download = c.startingDownload ? CloudDrive::Download::start : CloudDrive::Download::leave;
        EXPECT_EQ(CloudDrive::status(path, download, service), c.expected);
        // Only cloud-only files asked to start a download expect one request. A failing download
        // request is still counted and still answers downloading.
        EXPECT_EQ(service->downloadRequests().size(), c.downloadRequests);
    }
    // The service of this machine syncs nothing.
    EXPECT_EQ(CloudDrive::status(existing, CloudDrive::Download::start), CloudDrive::ItemStatus::current);
    EXPECT_EQ(CloudDrive::status(absent, CloudDrive::Download::start), CloudDrive::ItemStatus::missing);
    EXPECT_TRUE(Conflicts::versions(existing).empty());
    EXPECT_TRUE(Conflicts::versions(absent, service).empty());

    // Except for what Syncthing is seen downloading: its partial file beside the place.
    const QString arriving = temp.filePath(QStringLiteral("arriving.json"));
    // Creates the empty files ".syncthing.here.json.tmp" and ".syncthing.arriving.json.tmp";
    // existing is on disk while arriving is not.
    for (const QString& path : { existing, arriving }) {
        QFile partial(
            temp.filePath(QStringLiteral(".syncthing.") + QFileInfo(path).fileName() + QStringLiteral(".tmp")));
        ASSERT_TRUE(partial.open(QIODevice::WriteOnly));
    }
    const auto local = SyncService::local();
    EXPECT_EQ(CloudDrive::status(arriving, CloudDrive::Download::start), CloudDrive::ItemStatus::downloading);
    EXPECT_EQ(local->resourceValues(arriving)->downloadingStatus, Status::notDownloaded);
    EXPECT_EQ(CloudDrive::status(existing, CloudDrive::Download::start), CloudDrive::ItemStatus::current);
    EXPECT_EQ(local->resourceValues(existing)->downloadingStatus, Status::downloaded) << "a newer one on its way";
    // absent has no partial file beside it, so the local service answers empty values and
    // isUbiquitousItem falls back to false.
    EXPECT_FALSE(local->resourceValues(absent)->isUbiquitousItem.value_or(false));
}

TEST_F(CloudDriveTest, ResolvingStopsAtTheFirstFailedRemoval)
{
    // Coordinated, so resolve takes the lock of the temporary folder.
    CoordinatedFolder folder(temp.path(), true, [](const QString&) {});
    const auto first = service->addVersion(existing, "1");
    const auto second = service->addVersion(existing, "2");
    const auto third = service->addVersion(existing, "3");
    service->setRemovalFails(second, EACCES);
    // All three versions are unresolved, so they come back in the order they were added.
    const auto versions = Conflicts::versions(existing, service);
    ASSERT_EQ(versions.size(), 3u);
    try {
        // first is removed. second is marked resolved, but its removal throws EACCES and ends the
        // loop. third is never reached.
        Conflicts::resolve(versions, existing, folder);
        ADD_FAILURE() << "resolve succeeded";
    } catch (const FileError& error) {
        EXPECT_EQ(error.errorNumber(), EACCES);
    }
    EXPECT_FALSE(QFile::exists(first->url()));
    EXPECT_TRUE(second->isResolved());
    EXPECT_TRUE(QFile::exists(second->url()));
    EXPECT_FALSE(third->isResolved());
    // second is still present because its file stayed, but it no longer counts as unresolved once
    // resolved, which leaves only third.
    EXPECT_EQ(service->presentVersions(existing), (std::vector { second, third }));
    EXPECT_EQ(Conflicts::versions(existing, service), (std::vector { third }));
}

TEST_F(CloudDriveTest, ResolvingNothingDoesNotCoordinate)
{
    // A folder that cannot be locked shows whether coordination was attempted.
    CoordinatedFolder broken(QStringLiteral("/dev/null/Library"), true, [](const QString&) {});
    // An empty list returns without locking, so the unlockable folder raises nothing. With one
    // version, resolve tries the lock and fails.
    EXPECT_NO_THROW(Conflicts::resolve({}, existing, broken));
    EXPECT_THROW(Conflicts::resolve({ service->addVersion(existing, "1") }, existing, broken), FileError);

    // With coordination off, the same unlockable path does not stop resolve, which marks the
    // version resolved and deletes its file.
    CoordinatedFolder direct(QStringLiteral("/dev/null/Library"), false, [](const QString&) {});
    const auto version = service->addVersion(existing, "2");
    Conflicts::resolve({ version }, existing, direct);
    EXPECT_TRUE(version->isResolved());
    EXPECT_FALSE(QFile::exists(version->url()));
}
