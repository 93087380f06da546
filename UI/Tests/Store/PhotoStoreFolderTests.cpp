// The store on the real library folder in a temporary directory: what it commits is on disk,
// and what another process writes there reaches it.

#include "StoreTestSupport.h"

#include "PhotoLibraryFolder.h"

#include <QBuffer>
#include <QImage>
#include <QTemporaryDir>

using namespace corvia;
using namespace corvia::testing;

namespace {

QByteArray pngBytes()
{
    QImage image(8, 8, QImage::Format_RGBA8888_Premultiplied);
    image.fill(Qt::red);
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return data;
}

class StoreOnFolderTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(temp.isValid()); }

    std::shared_ptr<PhotoLibraryFolder> makeFolder(PhotoLibraryFolder::Coordination coordination) const
    {
        PhotoLibraryFolder::Locations locations { temp.filePath(PhotoLibrary::packageName()),
            temp.filePath(QStringLiteral("Exports")), coordination, [](const QString&) { return false; } };
        return std::make_shared<PhotoLibraryFolder>(locations);
    }

    // What a fresh reader of the folder finds.
    PhotoLibrary onDisk() const { return makeFolder(PhotoLibraryFolder::Coordination::uncoordinated)->load().result(); }

    QTemporaryDir temp;
};

} // namespace

TEST_F(StoreOnFolderTest, CommitsReachTheFolderAndOutsideChangesReachTheStore)
{
    // Another run of the application left one photo in the library.
    PhotoProject photo;
    {
        auto seeding = makeFolder(PhotoLibraryFolder::Coordination::uncoordinated);
        PhotoLibrary library = seeding->load().result();
        const QString asset = seeding->writeAsset(pngBytes()).result();
        photo = PhotoProject(QUuid::createUuid(), QStringLiteral("Mug"), asset, QDateTime::currentDateTimeUtc());
        library.projects.append(photo);
        library.revision = 1;
        seeding->save(library).waitForFinished();
    }

    auto folder = makeFolder(PhotoLibraryFolder::Coordination::coordinated);
    auto permissions = std::make_shared<PermissionKit::FixturePermissions>(
        std::map<PermissionKit::SystemPermission, PermissionKit::PermissionState> {});
    auto sink = std::make_shared<RecordingSink>();
    auto store
        = std::make_unique<PhotoStore>(folder, std::make_shared<InMemoryPhotoProcessor>(), permissions, nullptr, sink);
    drive(store->load());
    ASSERT_TRUE(store->isReady());
    ASSERT_EQ(store->library().projects.size(), 1);
    EXPECT_EQ(store->storageStatus().library, temp.filePath(PhotoLibrary::packageName()));
    EXPECT_EQ(drive(store->assetData(photo.originalAsset)), pngBytes());

    // Commits are on disk.
    auto handle = store->rename(photo.id, "  Blue mug ");
    ASSERT_TRUE(handle);
    drive(handle->finished());
    handle = store->saveTemplate("Studio", EditRecipe());
    ASSERT_TRUE(handle);
    drive(handle->finished());
    EXPECT_EQ(store->errorMessage(), std::nullopt);
    PhotoLibrary disk = onDisk();
    ASSERT_EQ(disk.projects.size(), 1);
    EXPECT_EQ(disk.projects[0].name, QStringLiteral("Blue mug"));
    ASSERT_EQ(disk.templates.size(), 1);
    EXPECT_EQ(disk.templates[0].name, QStringLiteral("Studio"));

    // Another process adds a template; the folder's change signal makes the store reload.
    {
        auto other = makeFolder(PhotoLibraryFolder::Coordination::uncoordinated);
        PhotoLibrary library = other->load().result();
        library.templates.append(PhotoTemplate {
            QUuid::createUuid(), QStringLiteral("Outdoor"), EditRecipe(), QDateTime::currentDateTimeUtc() });
        library.revision += 1;
        other->save(library).waitForFinished();
    }
    waitUntil([&] { return store->library().templates.size() == 2; });

    // A deletion after the reload keeps what the other process wrote.
    handle = store->deletePhotos({ photo.id });
    ASSERT_TRUE(handle);
    drive(handle->finished());
    EXPECT_EQ(store->errorMessage(), std::nullopt);
    disk = onDisk();
    EXPECT_TRUE(disk.projects.isEmpty());
    EXPECT_EQ(disk.templates.size(), 2);

    drive(store->whenIdle());
    store.reset();
}
