// Photos imported from real files through the real image processor into the real library
// folder: what lands on disk, in what order, and what a failing batch leaves behind.

#include "RealStoreSupport.h"
#include "StoreTestSupport.h"

#include "PhotoError.h"
#include "PhotoLibraryFolder.h"
#include "ReceivedPhotos.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>

using namespace corvia;
using namespace corvia::testing;

namespace {

class FolderImportTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A temporary directory that failed to be created stops the test before anything is
        // written.
        ASSERT_TRUE(temp.isValid());
        // The original XDG_RUNTIME_DIR is saved here and restored in TearDown, so the temporary
        // value does not outlast this test.
        m_runtime = qgetenv("XDG_RUNTIME_DIR");
        qputenv("XDG_RUNTIME_DIR", runtime.path().toUtf8());
        folder = makeFolder();
        store = openStoreWithProcessor(folder);
        ASSERT_TRUE(store->isReady());
    }

    void TearDown() override
    {
        // The store's pending work finishes before the store and the folder are released.
        if (store)
            drive(store->whenIdle());
        store.reset();
        folder.reset();
        qputenv("XDG_RUNTIME_DIR", m_runtime);
    }

    std::shared_ptr<PhotoLibraryFolder> makeFolder() const
    {
        // The locations are the library package and an Exports folder inside the temporary
        // directory, with no coordination, and a predicate that returns false for every path.
        return std::make_shared<PhotoLibraryFolder>(PhotoLibraryFolder::Locations {
            temp.filePath(PhotoLibrary::packageName()), temp.filePath(QStringLiteral("Exports")),
            PhotoLibraryFolder::Coordination::uncoordinated, [](const QString&) { return false; } });
    }

    // What a fresh reader of the library folder finds.
    PhotoLibrary onDisk() const { return makeFolder()->load().result(); }

    QString write(const QString& relative, const QByteArray& data) const
    {
        const QString path = temp.filePath(QStringLiteral("Pictures/") + relative);
        // Parent folders are created first, for nested paths such as ".thumbs/hidden.png" and
        // "drop/photo.jpg".
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        // A file that cannot be opened is recorded as a test failure, and the path is still
        // returned.
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(data);
        return path;
    }

    QTemporaryDir temp;
    QTemporaryDir runtime;
    std::shared_ptr<PhotoLibraryFolder> folder;
    std::unique_ptr<PhotoStore> store;

private:
    QByteArray m_runtime;
};

} // namespace

TEST_F(FolderImportTest, AFolderOfPhotosLandsOnDiskInNaturalOrderWithTheTemplateForNewPhotos)
{
    EditRecipe white;
    white.background = PhotoBackground::white;
    finish(store->saveTemplate("Studio", white));
    const QUuid studio = store->library().templates.last().id;
    // Making Studio the new-photo template means the import below, given no template, applies it.
    finish(store->updateSettings([studio](PhotoSettings& settings) { settings.newPhotoTemplate = studio; }));

    const QByteArray shot1 = productPhoto("JPEG", { 400, 300 }, 1);
    write("Shot 10.jpg", productPhoto("JPEG", { 400, 300 }, 10));
    write("shot 2.png", productPhoto("PNG", { 320, 240 }, 2));
    write("Shot 1.jpg", shot1);
    write("wall.png", blankWall());
    write("broken.jpg", "this is not a picture");
    write("notes.txt", "not offered at all");
    write(".thumbs/hidden.png", productPhoto());
    const QString big = write("Big shot.tif", "x");
    // Being one byte over the limit keeps the file in the list but makes it fail to open.
    ASSERT_TRUE(QFile::resize(big, PhotoImport::maximumFileSize + 1));

    const QList<PhotoImport> items = PhotoImport::files({ temp.filePath("Pictures") });
    QStringList names;
    for (const PhotoImport& item : items)
        names << item.name;
    // The hidden folder and the text file are not listed. Names sort case-insensitively and
    // numerically, so "Shot 10" follows "shot 2".
    ASSERT_EQ(names, QStringList({ "Big shot", "broken", "Shot 1", "shot 2", "Shot 10", "wall" }));

    std::optional<QList<QUuid>> imported;
    finish(store->importPhotos(items, std::nullopt, [&imported](const QList<QUuid>& ids) { imported = ids; }));
    ASSERT_EQ(store->errorMessage(), std::nullopt);
    ASSERT_TRUE(imported);
    ASSERT_EQ(imported->size(), 4);
    EXPECT_EQ(store->notice(),
        "Imported 4 photos. 2 files could not be opened (Big shot, broken). One photo needs its background "
        "removed by hand before the template applies. It is marked in the library.");

    const PhotoLibrary disk = onDisk();
    ASSERT_EQ(disk.projects.size(), 4);
    QStringList stored;
    for (const PhotoProject& photo : disk.projects)
        stored << photo.name;
    // Only the failed files drop out; the order of the other items stays as listed.
    EXPECT_EQ(stored, QStringList({ "Shot 1", "shot 2", "Shot 10", "wall" }));
    // The store's library matches exactly what a fresh reader of the folder finds.
    EXPECT_EQ(disk.projects, store->library().projects);

    // The file is kept exactly as it came; the working image is its decoded PNG form.
    const PhotoProject& first = disk.projects[0];
    EXPECT_EQ(drive(store->assetData(first.originalAsset)), shot1);
    const QImage working = QImage::fromData(drive(store->assetData(first.edit.workingAsset)), "PNG");
    EXPECT_EQ(working.size(), QSize(400, 300));
    // The products were cut out for the template; the bare wall has no subject to cut out.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(disk.projects[i].edit.recipe, white);
        EXPECT_TRUE(disk.projects[i].edit.cutoutAsset);
    }
    EXPECT_EQ(disk.projects[3].edit.recipe, EditRecipe());
    EXPECT_FALSE(disk.projects[3].edit.cutoutAsset);
    EXPECT_EQ(store->needsAttention(), QSet<QUuid> { disk.projects[3].id });
}

TEST_F(FolderImportTest, ReceivedPhotosAreImportedFromTheInboxWhichIsThenEmptied)
{
    const QString source = write("drop/photo.jpg", productPhoto("JPEG"));
    write("other/photo.jpg", productPhoto("JPEG", { 320, 240 }, 40));
    const ReceivedPhotos dropped = ReceivedPhotos::fromFolder(temp.filePath("Pictures"));
    ASSERT_EQ(dropped.files.size(), 2);
    // The copies land in numbered subfolders 0 and 1, so the two files named photo.jpg do not
    // collide.
    EXPECT_TRUE(dropped.files[0].endsWith("/0/photo.jpg"));
    EXPECT_TRUE(dropped.files[1].endsWith("/1/photo.jpg"));

    QList<PhotoImport> items;
    for (const QString& copy : dropped.files)
        items << PhotoImport::file(copy);
    finish(store->importPhotos(items));
    // Only the inbox copies are discarded; the file in drop is left in place.
    ReceivedPhotos::Inbox::discard(dropped.files);

    EXPECT_EQ(onDisk().projects.size(), 2);
    EXPECT_TRUE(QDir(ReceivedPhotos::Inbox::root()).isEmpty());
    EXPECT_TRUE(QFile::exists(source));
}

TEST_F(FolderImportTest, ACancelledImportAndAFailedBatchLeaveTheFolderAsItWas)
{
    write("a.png", productPhoto());
    write("b.png", blankWall());
    write("c.png", blankWall());
    finish(store->importPhotos(PhotoImport::files({ temp.filePath("Pictures") })));
    const PhotoLibrary before = onDisk();
    ASSERT_EQ(before.projects.size(), 3);

    // Cancelled while the second photo is read: nothing new is saved.
    QMetaObject::Connection cancelling = QObject::connect(store.get(), &PhotoStore::progressChanged, [this] {
        if (store->progress() == "Importing photo 2 of 3")
            store->cancel();
    });
    finish(store->importPhotos(PhotoImport::files({ temp.filePath("Pictures") })));
    QObject::disconnect(cancelling);
    EXPECT_EQ(store->notice(), PhotoStore::cancelledNotice());
    // The cancelled import leaves the folder equal to what it held before.
    EXPECT_EQ(onDisk(), before);

    // Neither wall has a subject: the batch fails as a whole and saves nothing.
    EditRecipe peach;
    peach.background = PhotoBackground::peach;
    // A peach background needs a cut-out, and neither wall has a subject to cut out.
    finish(store->edit({ before.projects[1].id, before.projects[2].id }, RecipeChange::replace(peach)));
    EXPECT_EQ(store->errorMessage(),
        "A clear subject could not be found in any of these 2 photos. Try photos with "
        "more separation from their backgrounds, or refine the edges by hand.");
    EXPECT_EQ(onDisk(), before);
}
