// A seller's first session, walked the way the application's windows walk it, over the real
// parts wired as start-up wires them: the library folder in a Documents folder, the image
// processor, the saver that adds exports to Pictures, scripted permissions and no diagnostics.
// The photos are made here as real JPEG and PNG files, and everything the user would look at
// afterwards (the library on disk, the files in Pictures, the originals) is checked on disk.

#include "ApplePhotoSaver.h"
#include "FixturePermissions.h"
#include "LibraryPlacement.h"
#include "NoopObservability.h"
#include "PhotoLibraryFolder.h"
#include "PhotoPasteboard.h"
#include "PhotoProcessor.h"
#include "PhotoStore.h"
#include "RealStoreSupport.h"
#include "ReceivedPhotos.h"
#include "StoreTestSupport.h"
#include "TestFiles.h"
#include "UuidText.h"

#include <QBuffer>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace corvia;
using namespace corvia::testing;
using PermissionKit::PermissionState;
using PermissionKit::SystemPermission;
using Platform::testing::readFile;
using Platform::testing::writeFile;

namespace {

// A product shot against a studio sweep: a backdrop that lightens towards the top, and a
// coloured product in the middle.
QByteArray productOnGradient(const char* format, const QColor& product, QSize size = QSize(640, 480))
{
    QImage image(size, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient sweep(0, 0, 0, size.height());
    sweep.setColorAt(0, QColor(247, 246, 243));
    sweep.setColorAt(1, QColor(212, 210, 204));
    painter.fillRect(image.rect(), sweep);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(product);
    painter.drawEllipse(QRectF(size.width() * 0.3, size.height() * 0.2, size.width() * 0.4, size.height() * 0.6));
    painter.end();
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format, 92);
    return data;
}

QStringList namesOf(const QList<PhotoProject>& photos)
{
    QStringList names;
    for (const PhotoProject& photo : photos)
        names << photo.name;
    return names;
}

// Pixels of a band where a dark caption would sit, darker than anything else the canvas shows.
int darkPixelsInCaptionBand(const QImage& image)
{
    int dark = 0;
    const int baseline = qRound(image.height() * 0.9);
    for (int y = baseline - image.width() / 16; y <= baseline; ++y)
        for (int x = image.width() / 5; x < image.width() * 4 / 5; ++x) {
            const QColor pixel = image.pixelColor(x, y);
            if (pixel.alpha() == 255 && pixel.red() < 80 && pixel.green() < 80 && pixel.blue() < 80)
                ++dark;
        }
    return dark;
}

// What the user sees of a file: its bytes and when it last changed.
struct FileState {
    QByteArray bytes;
    QDateTime modified;
    bool operator==(const FileState&) const = default;
};

FileState stateOf(const QString& path)
{
    return { readFile(path), QFileInfo(path).lastModified() };
}

class TypicalRoadTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        // The inbox of received photos lives in the application's temporary folder; give this
        // run its own, so parallel runs never meet.
        if (qEnvironmentVariableIsSet("XDG_RUNTIME_DIR"))
            m_runtime = qgetenv("XDG_RUNTIME_DIR");
        qputenv("XDG_RUNTIME_DIR", runtime.path().toUtf8());
    }

    void TearDown() override
    {
        if (store)
            drive(store->whenIdle());
        store.reset();
        if (m_runtime.isNull())
            qunsetenv("XDG_RUNTIME_DIR");
        else
            qputenv("XDG_RUNTIME_DIR", m_runtime);
    }

    // The store as start-up builds it. `now` is the library folder's clock.
    void startApplication(PermissionKit::FixturePermissions::Entry documents,
        PhotoLibraryFolder::Clock now = &PhotoLibraryFolder::currentDate)
    {
        PhotoLibraryFolder::Locations locations { placement.library, placement.exports };
        auto folder = std::make_shared<PhotoLibraryFolder>(locations, now);
        permissions = std::make_shared<PermissionKit::FixturePermissions>(
            PermissionKit::FixturePermissions::Entries { { SystemPermission::documentsFolder, documents } });
        store = std::make_unique<PhotoStore>(folder, std::make_shared<PhotoProcessor>(), permissions,
            std::make_shared<ApplePhotoSaver>(home.filePath("Pictures")),
            std::make_shared<Observability::NoopObservability>());
    }

    // Quits the application: the store goes, and its storage with it.
    void quitApplication()
    {
        drive(store->whenIdle());
        store.reset();
        permissions.reset();
    }

    // Starts an operation, records what the progress display shows while it runs, and waits
    // for its end; fails when the store refused it or it ended with an error.
    void perform(const std::function<std::optional<OperationHandle>()>& start)
    {
        titles.clear();
        fractions.clear();
        const auto titled
            = QObject::connect(store.get(), &PhotoStore::progressChanged, [this] { titles << store->progress(); });
        const auto counted = QObject::connect(store.get(), &PhotoStore::fractionChanged, [this] {
            if (store->fraction())
                fractions << *store->fraction();
        });
        const std::optional<OperationHandle> handle = start();
        finish(handle);
        QObject::disconnect(titled);
        QObject::disconnect(counted);
        EXPECT_FALSE(store->isBusy());
        EXPECT_EQ(store->errorMessage(), std::nullopt);
    }

    const PhotoProject& photo(const QUuid& id) const
    {
        static const PhotoProject none;
        if (const PhotoProject* found = store->library().project(id))
            return *found;
        ADD_FAILURE() << "no photo " << qPrintable(id.toString());
        return none;
    }

    QString assetsFolder() const { return placement.library + QStringLiteral("/Assets"); }
    QString picturesAlbum() const { return home.filePath("Pictures/Corvia"); }

    QTemporaryDir home;
    QTemporaryDir runtime;
    // The user's home is the temporary folder: the library goes into its Documents folder.
    const LibraryPlacement placement { QProcessEnvironment(), home.path(), home.filePath("tmp") };
    std::shared_ptr<PermissionKit::FixturePermissions> permissions;
    std::unique_ptr<PhotoStore> store;
    QStringList titles;
    QList<double> fractions;

private:
    QByteArray m_runtime;
};

} // namespace

TEST_F(TypicalRoadTest, ImportEditExportSaveDeleteAndReopen)
{
    // The shoot: products on plain and graded backdrops, a frame of the bare wall, and a file
    // that only claims to be a photo.
    const QString shoot = home.filePath("Shoot");
    const QColor blue(60, 90, 200);
    writeFile(shoot + "/Mug 1.jpg", productPhoto("JPEG", QSize(640, 480), 5));
    writeFile(shoot + "/Mug 2.png", productOnGradient("PNG", blue));
    // Straight from a high-resolution camera: larger than the library keeps.
    writeFile(shoot + "/Mug 10.jpg", productOnGradient("JPEG", QColor(40, 170, 90), QSize(4800, 3600)));
    writeFile(shoot + "/Wall.png", blankWall("PNG", QSize(640, 480)));
    writeFile(shoot + "/Damaged.jpg", "this was never a photo");
    QHash<QString, FileState> originals;
    for (const QString& name : QDir(shoot).entryList(QDir::Files))
        originals.insert(name, stateOf(shoot + "/" + name));
    ASSERT_EQ(originals.size(), 5);

    // --- Opening: access is undecided at launch, and the first attempt to add photos asks.
    ASSERT_EQ(placement.library, home.filePath("Documents/Corvia/Corvia Library.corvialibrary"));
    startApplication({ PermissionState::notDetermined, PermissionState::granted });
    drive(store->load());
    ASSERT_FALSE(store->isReady());
    EXPECT_EQ(store->documentsAccess(), PermissionState::notDetermined);
    EXPECT_TRUE(store->canAddPhotos());
    EXPECT_TRUE(permissions->requests().empty()) << "launching never asks";

    ASSERT_TRUE(drive(store->openLibrary()));
    EXPECT_EQ(permissions->requests(), std::vector<SystemPermission> { SystemPermission::documentsFolder });
    EXPECT_EQ(store->documentsAccess(), PermissionState::granted);
    EXPECT_EQ(store->library(), PhotoLibrary());
    EXPECT_EQ(store->storageStatus().library, placement.library);
    for (const char* folder : { "Photos", "Templates", "Assets" })
        EXPECT_TRUE(QFileInfo(placement.library + "/" + folder).isDir()) << folder;

    // --- A template with a white background, made the template for new photos, and JPEG as
    // the format the export offers first.
    EditRecipe white;
    white.background = PhotoBackground::white;
    perform([&] { return store->saveTemplate("  Studio white\n", white); });
    ASSERT_EQ(store->library().templates.size(), 1);
    const PhotoTemplate studio = store->library().templates[0];
    EXPECT_EQ(studio.name, "Studio white");
    EXPECT_EQ(studio.recipe, white);
    perform([&] {
        return store->updateSettings([&](PhotoSettings& settings) {
            settings.newPhotoTemplate = studio.id;
            settings.exportFormat = PhotoExportFormat::jpeg;
        });
    });
    EXPECT_EQ(store->library().settings, (PhotoSettings { PhotoExportFormat::jpeg, studio.id }));
    EXPECT_EQ(store->library().revision, 2);
    EXPECT_TRUE(QFile::exists(placement.library + "/Settings.json"));
    EXPECT_EQ(QDir(placement.library + "/Templates").entryList(QDir::Files),
        QStringList { Platform::uuidText(studio.id) + ".json" });

    // --- The folder is dropped on the window: copied into the inbox, imported from there.
    const ReceivedPhotos dropped = ReceivedPhotos::fromFolder(shoot);
    ASSERT_EQ(dropped.files.size(), 5);
    QList<PhotoImport> items;
    for (const QString& copy : dropped.files)
        items << PhotoImport::file(copy);
    std::optional<QList<QUuid>> imported;
    const QDateTime beforeImport = QDateTime::currentDateTimeUtc();
    perform([&] { return store->importPhotos(items, std::nullopt, [&](const QList<QUuid>& ids) { imported = ids; }); });
    ReceivedPhotos::Inbox::discard(dropped.files);
    EXPECT_TRUE(QDir(ReceivedPhotos::Inbox::root()).isEmpty());

    EXPECT_EQ(titles,
        QStringList({ "Importing photos", "Importing photo 1 of 5", "Importing photo 2 of 5", "Importing photo 3 of 5",
            "Importing photo 4 of 5", "Importing photo 5 of 5" }));
    EXPECT_EQ(fractions, QList<double>({ 0.0, 0.2, 0.4, 0.6, 0.8 }));
    EXPECT_EQ(store->progress(), "Importing photo 5 of 5") << "the title stays after the work";
    EXPECT_EQ(store->notice(),
        "Imported 4 photos. One file could not be opened (Damaged). One photo needs its "
        "background removed by hand before the template applies. It is marked in the library.");
    const QList<PhotoProject> photos = store->library().projects;
    ASSERT_EQ(namesOf(photos), QStringList({ "Mug 1", "Mug 2", "Mug 10", "Wall" })) << "natural order, first";
    ASSERT_TRUE(imported);
    ASSERT_EQ(imported->size(), 4);
    const QUuid mug1 = (*imported)[0], mug2 = (*imported)[1], mug10 = (*imported)[2], wall = (*imported)[3];
    for (qsizetype i = 0; i < photos.size(); ++i) {
        SCOPED_TRACE(photos[i].name.toStdString());
        EXPECT_EQ(photos[i].id, (*imported)[i]);
        EXPECT_EQ(photos[i].created, photos[0].created.addMSecs(-i));
        EXPECT_TRUE(photos[i].undoHistory.isEmpty() && photos[i].redoHistory.isEmpty());
        // The file is stored exactly as it came; the working image is its decoded PNG form.
        const QString file = shoot + "/" + photos[i].name + (i == 1 || i == 3 ? ".png" : ".jpg");
        EXPECT_EQ(drive(store->assetData(photos[i].originalAsset)), originals.value(QFileInfo(file).fileName()).bytes);
        EXPECT_EQ(readFile(assetsFolder() + "/" + photos[i].originalAsset), readFile(file));
        const QImage working = QImage::fromData(drive(store->assetData(photos[i].edit.workingAsset)), "PNG");
        EXPECT_EQ(working.size(), i == 2 ? QSize(4096, 3072) : QSize(640, 480)) << "at most 4096 pixels";
    }
    EXPECT_GE(photos[0].created, beforeImport.addSecs(-1));
    // The products were cut out for the template; the wall has no subject and keeps a plain edit.
    for (const QUuid& id : { mug1, mug2, mug10 }) {
        SCOPED_TRACE(photo(id).name.toStdString());
        EXPECT_EQ(photo(id).edit.recipe, white);
        ASSERT_TRUE(photo(id).edit.cutoutAsset);
        const QImage cutout = QImage::fromData(drive(store->assetData(*photo(id).edit.cutoutAsset)), "PNG");
        ASSERT_EQ(cutout.size(), id == mug10 ? QSize(4096, 3072) : QSize(640, 480)) << "the working image's size";
        EXPECT_EQ(qAlpha(cutout.pixel(5, 5)), 0) << "backdrop removed";
        EXPECT_EQ(qAlpha(cutout.pixel(cutout.width() - 10, cutout.height() - 10)), 0) << "backdrop removed";
        EXPECT_EQ(qAlpha(cutout.pixel(cutout.width() / 2, cutout.height() / 2)), 255) << "product kept";
    }
    EXPECT_EQ(photo(wall).edit.recipe, EditRecipe());
    EXPECT_FALSE(photo(wall).edit.cutoutAsset);
    EXPECT_EQ(store->needsAttention(), QSet<QUuid> { wall });
    QStringList records;
    for (const PhotoProject& project : photos)
        records << Platform::uuidText(project.id) + ".json";
    records.sort();
    EXPECT_EQ(QDir(placement.library + "/Photos").entryList(QDir::Files, QDir::Name), records);

    // --- Batch edit of the three products from the inspector: warmer, with a caption.
    EditRecipe warm = white;
    warm.warmth = 0.4;
    warm.caption = "Spring sale";
    const QHash<QUuid, EditSnapshot> imports { { mug1, photo(mug1).edit }, { mug2, photo(mug2).edit },
        { mug10, photo(mug10).edit } };
    perform([&] { return store->edit({ mug1, mug2, mug10 }, RecipeChange::changes(white, warm)); });
    EXPECT_EQ(titles.value(0), "Editing photos");
    EXPECT_EQ(store->notice(), "Updated 3 photos. Open each photo to review its edges and placement.");
    for (const QUuid& id : { mug1, mug2, mug10 }) {
        SCOPED_TRACE(photo(id).name.toStdString());
        EXPECT_EQ(photo(id).edit.recipe, warm);
        EXPECT_EQ(photo(id).edit.cutoutAsset, imports[id].cutoutAsset) << "the cut-out is reused";
        EXPECT_EQ(photo(id).undoHistory, QList<EditSnapshot> { imports[id] });
    }
    EXPECT_EQ(photo(wall).undoHistory.size(), 0);
    EXPECT_EQ(store->needsAttention(), QSet<QUuid> { wall });

    // One product goes on transparency in the editor.
    EditRecipe clear = warm;
    clear.background = PhotoBackground::transparent;
    perform([&] { return store->edit({ mug1 }, RecipeChange::replace(clear)); });
    EXPECT_EQ(titles.value(0), "Applying changes") << "the photo already has its cut-out";
    EXPECT_EQ(photo(mug1).edit.recipe, clear);
    EXPECT_EQ(photo(mug1).undoHistory.size(), 2);

    // Undo and redo of one photo; another one is left undone.
    const EditSnapshot warmMug2 = photo(mug2).edit;
    perform([&] { return store->undo(mug2); });
    EXPECT_EQ(photo(mug2).edit, imports[mug2]);
    EXPECT_EQ(photo(mug2).redoHistory, QList<EditSnapshot> { warmMug2 });
    perform([&] { return store->redo(mug2); });
    EXPECT_EQ(photo(mug2).edit, warmMug2);
    EXPECT_EQ(photo(mug2).undoHistory, QList<EditSnapshot> { imports[mug2] });
    EXPECT_TRUE(photo(mug2).redoHistory.isEmpty());
    perform([&] { return store->undo(mug10); });
    EXPECT_EQ(photo(mug10).edit.recipe, white);
    EXPECT_EQ(photo(mug10).redoHistory.size(), 1);
    EXPECT_EQ(store->library().revision, 8);

    // --- Export of every photo as PNG, in library order whatever order they are given in.
    perform([&] { return store->exportPhotos({ wall, mug10, mug2, mug1 }, PhotoExportFormat::png); });
    EXPECT_EQ(titles.value(0), "Preparing export");
    EXPECT_EQ(fractions, QList<double>({ 0.0, 0.25, 0.5, 0.75 }));
    const QStringList pngs = store->exports();
    ASSERT_EQ(pngs.size(), 4);
    QStringList exportNames;
    QSet<QString> exportFolders;
    for (const QString& path : pngs) {
        exportNames << QFileInfo(path).fileName();
        exportFolders << QFileInfo(path).path();
        EXPECT_EQ(QFileInfo(QFileInfo(path).path()).path(), placement.exports);
    }
    EXPECT_EQ(exportNames, QStringList({ "1 Mug 1.png", "2 Mug 2.png", "3 Mug 10.png", "4 Wall.png" }));
    EXPECT_EQ(exportFolders.size(), 4) << "each photo gets its own folder";

    const QImage onClear = QImage::fromData(readFile(pngs[0]), "PNG");
    const QImage onWhite = QImage::fromData(readFile(pngs[1]), "PNG");
    const QImage undone = QImage::fromData(readFile(pngs[2]), "PNG");
    ASSERT_EQ(onClear.size(), QSize(2048, 2048));
    ASSERT_EQ(onWhite.size(), QSize(2048, 2048));
    EXPECT_EQ(qAlpha(onClear.pixel(10, 10)), 0) << "PNG keeps transparency";
    EXPECT_EQ(qAlpha(onClear.pixel(1024, 1024)), 255);
    EXPECT_EQ(onWhite.pixelColor(10, 10), QColor(Qt::white));
    // Warmth moves the blue product towards red.
    const QColor warmed = onWhite.pixelColor(1024, 1024);
    EXPECT_GT(warmed.red() - warmed.blue(), blue.red() - blue.blue() + 10) << qPrintable(warmed.name());
    EXPECT_GT(darkPixelsInCaptionBand(onWhite), 500) << "the caption is drawn";
    EXPECT_EQ(darkPixelsInCaptionBand(undone), 0) << "the undone photo has no caption";

    // --- Saving the exports to Photos adds copies to Pictures and leaves the exports in place.
    int saved = 0;
    perform([&] { return store->saveExportsToPhotos([&] { ++saved; }); });
    EXPECT_EQ(titles.value(0), "Saving to Pictures");
    EXPECT_EQ(saved, 1);
    for (const QString& path : pngs) {
        EXPECT_EQ(readFile(picturesAlbum() + "/" + QFileInfo(path).fileName()), readFile(path));
        EXPECT_TRUE(QFile::exists(path));
    }

    // --- The transparent product as JPEG: one file without a number, white where it was clear.
    perform([&] { return store->exportPhotos({ mug1 }, PhotoExportFormat::jpeg); });
    EXPECT_TRUE(fractions.isEmpty());
    ASSERT_EQ(store->exports().size(), 1);
    const QString jpeg = store->exports()[0];
    EXPECT_EQ(QFileInfo(jpeg).fileName(), "Mug 1.jpg");
    EXPECT_TRUE(readFile(jpeg).startsWith("\xFF\xD8\xFF"));
    const QImage flattened = QImage::fromData(readFile(jpeg), "JPEG");
    ASSERT_EQ(flattened.size(), QSize(2048, 2048));
    for (const QPoint corner : { QPoint(10, 10), QPoint(2037, 10), QPoint(10, 2037), QPoint(2037, 2037) }) {
        const QColor pixel = flattened.pixelColor(corner);
        EXPECT_TRUE(pixel.red() >= 250 && pixel.green() >= 250 && pixel.blue() >= 250) << qPrintable(pixel.name());
    }
    perform([&] { return store->saveExportsToPhotos([&] { ++saved; }); });
    EXPECT_EQ(saved, 2);
    EXPECT_EQ(readFile(picturesAlbum() + "/Mug 1.jpg"), readFile(jpeg));
    EXPECT_EQ(QDir(picturesAlbum()).entryList(QDir::Files).size(), 5);

    // --- Copy and paste of the finished photo makes a new photo of the rendered file.
    drive(store->copyPhotos({ mug2 }));
    EXPECT_EQ(store->errorMessage(), std::nullopt);
    const QList<ReceivedPhotos> pasted = PhotoPasteboard::received();
    ASSERT_EQ(pasted.size(), 1);
    ASSERT_EQ(pasted[0].files.size(), 1);
    const QByteArray copiedFile = readFile(pasted[0].files[0]);
    EXPECT_EQ(QImage::fromData(copiedFile, "PNG"), onWhite) << "the copy is the PNG of the export";
    perform([&] { return store->importPhotos({ PhotoImport::file(pasted[0].files[0]) }); });
    ReceivedPhotos::Inbox::discard(pasted[0].files);
    EXPECT_EQ(namesOf(store->library().projects), QStringList({ "Mug 2", "Mug 1", "Mug 2", "Mug 10", "Wall" }));
    const PhotoProject copy = store->library().projects[0];
    EXPECT_EQ(drive(store->assetData(copy.originalAsset)), copiedFile);
    EXPECT_EQ(copy.edit.recipe, white) << "the template for new photos applies to pasted photos too";
    EXPECT_TRUE(copy.edit.cutoutAsset);
    EXPECT_EQ(store->notice(), std::nullopt);

    // --- Deleting the wall: its mark goes, its record goes, its images wait out the grace
    // period in case another machine still names them.
    const PhotoProject wallPhoto = photo(wall);
    perform([&] { return store->deletePhotos({ wall }); });
    EXPECT_EQ(namesOf(store->library().projects), QStringList({ "Mug 2", "Mug 1", "Mug 2", "Mug 10" }));
    EXPECT_TRUE(store->needsAttention().isEmpty());
    EXPECT_FALSE(QFile::exists(placement.library + "/Photos/" + Platform::uuidText(wall) + ".json"));
    for (const QString& asset : wallPhoto.assets())
        EXPECT_TRUE(QFile::exists(assetsFolder() + "/" + asset)) << qPrintable(asset);

    // --- Next week the application starts again, with access granted, in a new store.
    const PhotoLibrary before = store->library();
    EXPECT_EQ(before.revision, 10);
    quitApplication();
    const QDateTime nextWeek = QDateTime::currentDateTimeUtc().addDays(8);
    startApplication({ PermissionState::granted, std::nullopt }, [nextWeek] { return nextWeek; });
    drive(store->load());
    ASSERT_TRUE(store->isReady());
    EXPECT_TRUE(permissions->requests().empty()) << "granted access is not asked for again";
    PhotoLibrary expected = before;
    expected.revision = 0;
    EXPECT_EQ(store->library(), expected) << "photos, histories, templates and settings survive";
    EXPECT_TRUE(store->needsAttention().isEmpty());

    // The wall's images are swept now; everything the library names is there, and nothing else.
    QStringList assets = before.assets().values();
    assets.sort();
    EXPECT_EQ(QDir(assetsFolder()).entryList(QDir::Files, QDir::Name), assets);
    for (const QString& asset : wallPhoto.assets())
        EXPECT_FALSE(assets.contains(asset));
    // Earlier exports are cleared from the temporary folder; the copies in Pictures stay.
    EXPECT_FALSE(QFileInfo::exists(pngs[0]));
    EXPECT_EQ(QDir(picturesAlbum()).entryList(QDir::Files).size(), 5);

    // The histories work on: the undone edit of the third mug comes back.
    perform([&] { return store->redo(mug10); });
    EXPECT_EQ(photo(mug10).edit.recipe, warm);
    EXPECT_EQ(store->library().revision, 1);

    // The photographer's own files were never touched.
    for (auto it = originals.cbegin(); it != originals.cend(); ++it)
        EXPECT_EQ(stateOf(shoot + "/" + it.key()), it.value()) << qPrintable(it.key());
    EXPECT_EQ(QDir(shoot).entryList(QDir::Files).size(), 5);
}
