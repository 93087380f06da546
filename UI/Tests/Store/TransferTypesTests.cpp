// Photo references, drag data and the file renderer behind drags, copies and shares, over the
// in-memory workers (which tag their output: "render:png:<subject>") and the real folder
// storage where file names matter.

#include "StoreTestSupport.h"
#include "TransferTestSupport.h"

#include "JsonCoding.h"
#include "PhotoError.h"
#include "PhotoItem.h"
#include "PhotoLibraryFolder.h"
#include "PhotoProcessor.h"
#include "PhotoReference.h"
#include "SharedPhoto.h"
#include "UuidText.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>
#include <QUrl>

using namespace corvia;
using namespace corvia::testing;

namespace {

// Four assets hold one-letter contents, so the in-memory processor's tagged output shows which
// asset was rendered. The edit starts with a white background and points at the working and cutout
// assets.
class TransferTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        storage->putAsset(QStringLiteral("working"), "W");
        storage->putAsset(QStringLiteral("cutout"), "C");
        storage->putAsset(QStringLiteral("scene"), "S");
        storage->putAsset(QStringLiteral("logo"), "L");
        edit.workingAsset = QStringLiteral("working");
        edit.cutoutAsset = QStringLiteral("cutout");
        edit.recipe.background = PhotoBackground::white;
    }

    PhotoItem item(const QString& name) const
    {
        // Each call gets a new random id but shares the fixture's edit and renderer.
        return PhotoItem { PhotoReference { QUuid::createUuid() }, name, edit, renderer };
    }
    // Counts readAsset calls on the shared storage, cumulatively over the whole test.
    int reads() const { return storage->callCount(InMemoryPhotoLibraryStorage::Call::readAsset); }

    std::shared_ptr<InMemoryPhotoLibraryStorage> storage = std::make_shared<InMemoryPhotoLibraryStorage>();
    std::shared_ptr<InMemoryPhotoProcessor> processor = std::make_shared<InMemoryPhotoProcessor>();
    PhotoFileRenderer renderer { storage, processor };
    EditSnapshot edit;
};

} // namespace

TEST(PhotoReferenceTest, EncodesExactlyTheIdAndDecodesBack)
{
    const QUuid id = QUuid::fromString(QStringLiteral("{6f9619ff-8b86-d011-b42d-00c04fc964ff}"));
    const PhotoReference reference { id };
    // The lowercase input id comes out in upper case under the single "id" key, with no braces.
    EXPECT_EQ(reference.encoded(), QByteArray(R"({"id":"6F9619FF-8B86-D011-B42D-00C04FC964FF"})"));
    EXPECT_EQ(PhotoReference::decoded(reference.encoded()), reference);
    EXPECT_EQ(PhotoReference::typeIdentifier(), QStringLiteral("com.vexlo.corvia.photo"));
    EXPECT_EQ(PhotoReference::mimeType(), QStringLiteral("application/x-com.vexlo.corvia.photo"));
    // Lower case and extra members are read as the platform's decoder reads them.
    EXPECT_EQ(PhotoReference::decoded(R"({"id":"6f9619ff-8b86-d011-b42d-00c04fc964ff","x":1})").id, id);
}

TEST(PhotoReferenceTest, RefusesDataWithoutAValidId)
{
    // Each payload must be refused: a missing key, a key in the wrong case, a string that is not a
    // UUID, a number, an array, truncated JSON and empty data.
    for (const QByteArray& json : { QByteArray("{}"), QByteArray(R"({"ID":"6F9619FF-8B86-D011-B42D-00C04FC964FF"})"),
             QByteArray(R"({"id":"mug"})"), QByteArray(R"({"id":7})"),
             QByteArray(R"(["6F9619FF-8B86-D011-B42D-00C04FC964FF"])"), QByteArray("{\"id\":"), QByteArray() }) {
        SCOPED_TRACE(json.toStdString());
        EXPECT_THROW(PhotoReference::decoded(json), Platform::DecodingError);
    }
}

TEST_F(TransferTest, RendersTheSubjectAloneOrWithBackgroundAndLogoSubjectFirst)
{
    // With a plain background only the cutout is read (one read). The requested size of 512
    // appears in the tag.
    EXPECT_EQ(drive(renderer.render(edit, PhotoExportFormat::jpeg, 512)), QByteArray("render:jpeg@512:C"));
    EXPECT_EQ(reads(), 1);

    edit.recipe.background = PhotoBackground::image;
    edit.recipe.backgroundAsset = QStringLiteral("scene");
    edit.recipe.logoAsset = QStringLiteral("logo");
    // An image background with a logo reads the cutout, scene and logo, taking the count from 1 to
    // 4. The tag still names only the subject C.
    EXPECT_EQ(drive(renderer.render(edit, PhotoExportFormat::png, std::nullopt)), QByteArray("render:png:C"));
    EXPECT_EQ(reads(), 4);

    // A failed subject read stops before anything else is read, and is thrown unchanged.
    edit.cutoutAsset = QStringLiteral("gone");
    EXPECT_THROW(renderer.renderNow(edit, PhotoExportFormat::png, std::nullopt), PhotoError);
    // The count rises by exactly one, so the failed cutout read stops rendering before the scene
    // or logo is read.
    EXPECT_EQ(reads(), 5);
}

TEST_F(TransferTest, DragOffersTheReferenceFirstAndRendersPngFilesOnEveryRequest)
{
    const PhotoItem mug = item(QStringLiteral("Blue mug"));
    PhotoDragData drag({ mug });
    EXPECT_EQ(drag.formats(), QStringList({ PhotoReference::mimeType(), QStringLiteral("text/uri-list") }));
    EXPECT_EQ(drag.data(PhotoReference::mimeType()), mug.reference.encoded());
    EXPECT_EQ(PhotoDragData::references(drag), QList<PhotoReference>({ mug.reference }));
    // Listing formats, reading the reference data and decoding references triggers no processor
    // calls.
    EXPECT_EQ(processor->calls().size(), 0) << "asking what a drag offers renders nothing";

    const QList<QUrl> first = drag.urls();
    const QList<QUrl> second = drag.urls();
    ASSERT_EQ(first.size(), 1);
    ASSERT_EQ(second.size(), 1);
    EXPECT_EQ(QFileInfo(first[0].toLocalFile()).fileName(), QStringLiteral("Blue mug.png"));
    EXPECT_EQ(readFile(first[0].toLocalFile()), QByteArray("render:png:C"));
    // Each urls() call renders again into its own directory, so two calls give different paths.
    EXPECT_NE(QFileInfo(first[0].toLocalFile()).absolutePath(), QFileInfo(second[0].toLocalFile()).absolutePath());
}

TEST_F(TransferTest, DragOfSeveralPhotosKeepsTheirOrderAndAFailedRenderGivesNoFiles)
{
    const QList<PhotoItem> items { item(QStringLiteral("One")), item(QStringLiteral("Two")) };
    PhotoDragData drag(items);
    EXPECT_EQ(PhotoDragData::references(drag), QList<PhotoReference>({ items[0].reference, items[1].reference }));
    const QList<QUrl> urls = drag.urls();
    ASSERT_EQ(urls.size(), 2);
    EXPECT_EQ(QFileInfo(urls[0].toLocalFile()).fileName(), QStringLiteral("One.png"));
    EXPECT_EQ(QFileInfo(urls[1].toLocalFile()).fileName(), QStringLiteral("Two.png"));

    // Every render now throws noSubject. urls() then returns an empty list instead of throwing.
    processor->setFailure(InMemoryPhotoProcessor::Call::render, std::make_exception_ptr(PhotoError::noSubject()));
    EXPECT_TRUE(drag.urls().isEmpty());

    QMimeData damaged;
    // A valid reference followed by a second, invalid line makes the whole payload decode to
    // nothing, not just the valid part.
    damaged.setData(PhotoReference::mimeType(), items[0].reference.encoded() + "\n{\"id\":\"x\"}");
    EXPECT_TRUE(PhotoDragData::references(damaged).isEmpty());
}

TEST_F(TransferTest, AnExportWithoutAFileIsAnUnreadableImage)
{
    // This storage reports a successful export that produced no paths. file() must turn that into
    // an unreadableImage error.
    class NoFiles final : public InMemoryPhotoLibraryStorage {
    public:
        QFuture<QStringList> exportPhotos(const QList<ExportedPhoto>&, std::stop_token) override
        {
            return QtFuture::makeReadyFuture(QStringList());
        }
    };
    auto empty = std::make_shared<NoFiles>();
    empty->putAsset(QStringLiteral("cutout"), "C");
    const SharedPhoto shared { QStringLiteral("Mug"), edit, PhotoFileRenderer { empty, processor } };
    try {
        drive(shared.file());
        FAIL() << "expected an error";
    } catch (const PhotoError& error) {
        EXPECT_EQ(error.kind(), PhotoError::Kind::unreadableImage);
    }
}

TEST_F(TransferTest, FilesAreNamedInTheStoragesFileFormWhileTheSuggestedNameStaysWhole)
{
    QTemporaryDir temp;
    // The real folder storage, with uncoordinated access and a predicate that returns false for
    // every path.
    PhotoLibraryFolder::Locations locations { temp.filePath(PhotoLibrary::packageName()),
        temp.filePath(QStringLiteral("Exports")), PhotoLibraryFolder::Coordination::uncoordinated,
        [](const QString&) { return false; } };
    auto folder = std::make_shared<PhotoLibraryFolder>(locations);
    // Loading must finish before writeAsset; the name it returns becomes the cutout asset.
    folder->load().waitForFinished();
    edit.cutoutAsset = folder->writeAsset("C").result();
    const SharedPhoto shared { QStringLiteral("Mug: 50% off/now!"), edit, PhotoFileRenderer { folder, processor } };

    const QString path = drive(shared.file());
    // The colon, percent sign, slash and exclamation mark are dropped from the title, so "Mug: 50%
    // off/now!" becomes "Mug 50 offnow.png".
    EXPECT_EQ(QFileInfo(path).fileName(), QStringLiteral("Mug 50 offnow.png"));
    EXPECT_EQ(readFile(path), QByteArray("render:png:C"));
    EXPECT_EQ(shared.suggestedFileName(), QStringLiteral("Mug: 50% off/now!"));
}

// With the real processor: the export format decides an export's encoding, but a drag always
// hands over PNG with its transparency, even for a library that exports JPEG.
TEST_F(TransferTest, ADragOfTheRealRenderIsPngWhateverTheExportFormat)
{
    // A 96×96 fully transparent image with an opaque 32×32 dark blue square covering pixels 32 to
    // 63.
    QImage subject(96, 96, QImage::Format_RGBA8888_Premultiplied);
    subject.fill(Qt::transparent);
    for (int y = 32; y < 64; ++y)
        for (int x = 32; x < 64; ++x)
            subject.setPixelColor(x, y, Qt::darkBlue);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    subject.save(&buffer, "PNG");
    storage->putAsset(QStringLiteral("cutout"), png);
    edit.recipe.background = PhotoBackground::transparent;
    edit.recipe.canvas = PixelSize { 128, 128 };
    const PhotoFileRenderer real { storage, std::make_shared<PhotoProcessor>() };

    // Rendering with the JPEG format gives data that starts with the JPEG start-of-image marker.
    const QByteArray jpeg = drive(real.render(edit, PhotoExportFormat::jpeg, std::nullopt));
    EXPECT_TRUE(jpeg.startsWith("\xFF\xD8\xFF"));

    PhotoDragData drag({ PhotoItem { PhotoReference { QUuid::createUuid() }, QStringLiteral("Mug"), edit, real } });
    const QList<QUrl> urls = drag.urls();
    ASSERT_EQ(urls.size(), 1);
    const QByteArray file = readFile(urls[0].toLocalFile());
    // The dragged file starts with the PNG signature, although the render above asked for JPEG.
    EXPECT_TRUE(file.startsWith("\x89PNG\r\n\x1A\n"));
    const QImage dropped = QImage::fromData(file, "PNG");
    ASSERT_EQ(dropped.size(), QSize(128, 128));
    // The corner lies outside the subject on a transparent canvas, so its alpha must be 0. Pixel
    // (64, 64) falls inside the subject and must be fully opaque.
    EXPECT_EQ(dropped.pixelColor(0, 0).alpha(), 0) << "transparency survives the drag";
    EXPECT_EQ(dropped.pixelColor(64, 64).alpha(), 255);
}
