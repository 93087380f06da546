// The import operation over the in-memory workers: limits, names, dates, order, templates,
// progress, summaries and cancellation.

#include "StoreTestSupport.h"

#include "PhotoError.h"
#include "PhotoProcessor.h"

#include <QBuffer>
#include <QImage>
#include <QTest>

using namespace corvia;
using namespace corvia::testing;
using Call = GatedStorage::Call;
using ProcessorCall = InMemoryPhotoProcessor::Call;

namespace {

const QString noneOpened
    = QStringLiteral("None of these files could be opened as photos. Choose JPEG, PNG, or HEIC images.");

QList<PhotoImport> photos(int count, const QByteArray& bytes = "photo")
{
    QList<PhotoImport> items;
    for (int i = 0; i < count; ++i)
        items.append(PhotoImport::data(QStringLiteral("p%1").arg(i), bytes));
    return items;
}

// The bytes of a tiny picture encoded in `format`, whose header is then made to claim `size`:
// enough for the processor to weigh it as a photo of that size, though it holds no such pixels.
QByteArray headerClaiming(const char* format, QSize size)
{
    QImage tiny(8, 8, QImage::Format_RGB32);
    tiny.fill(Qt::gray);
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    tiny.save(&buffer, format);
    const auto putBigEndian = [&data](qsizetype at, quint32 value, int bytes) {
        for (int i = 0; i < bytes; ++i)
            data[at + i] = char(value >> (8 * (bytes - 1 - i)));
    };
    if (qstrcmp(format, "PNG") == 0) {
        // IHDR follows the signature: length, type, width, height, ..., then its CRC.
        putBigEndian(16, quint32(size.width()), 4);
        putBigEndian(20, quint32(size.height()), 4);
        quint32 crc = 0xFFFFFFFF;
        for (qsizetype i = 12; i < 29; ++i) {
            crc ^= quint8(data[i]);
            for (int bit = 0; bit < 8; ++bit)
                crc = (crc >> 1) ^ (0xEDB88320 & (0 - (crc & 1)));
        }
        putBigEndian(29, ~crc, 4);
        return data;
    }
    // A JPEG's segments run up to its frame header, which gives height and then width.
    qsizetype at = 2;
    while (quint8(data[at + 1]) != 0xC0)
        at += 2 + (quint8(data[at + 2]) << 8 | quint8(data[at + 3]));
    putBigEndian(at + 5, quint32(size.height()), 2);
    putBigEndian(at + 7, quint32(size.width()), 2);
    return data;
}

PhotoTemplate templateWith(PhotoBackground background)
{
    EditRecipe recipe;
    recipe.background = background;
    recipe.exposure = 0.4;
    return { QUuid::createUuid(), QStringLiteral("Studio"), recipe, QDateTime::currentDateTimeUtc() };
}

class ImportTest : public StoreTest {
protected:
    // Runs an import to its end and returns the ids handed to the callback (none when it was
    // never called).
    std::optional<QList<QUuid>> import(const QList<PhotoImport>& items, std::optional<QUuid> templateId = {})
    {
        std::optional<QList<QUuid>> received;
        finish(store->importPhotos(items, templateId, [&received](const QList<QUuid>& ids) { received = ids; }));
        return received;
    }
};

} // namespace

TEST_F(ImportTest, NewPhotosComeFirstInItemOrderWithCleanNamesAndStaggeredDates)
{
    openStore();
    const PhotoLibrary before = store->library();
    const QString longName(100, QLatin1Char('n'));
    const QDateTime earliest = QDateTime::currentDateTimeUtc();
    const auto ids = import({ PhotoImport::data("  Blue vase \n", "vase"), PhotoImport::data(" \n\t", "blank"),
        PhotoImport::data(longName, "long") });
    const QDateTime latest = QDateTime::currentDateTimeUtc();

    ASSERT_TRUE(ids);
    ASSERT_EQ(ids->size(), 3);
    const PhotoLibrary& library = store->library();
    ASSERT_EQ(library.projects.size(), 6);
    EXPECT_EQ(library.revision, before.revision + 1);
    EXPECT_EQ(storage->inner().callCount(Call::save), 1);
    EXPECT_EQ(library.projects.mid(3), before.projects);

    const QStringList names { "Blue vase", "Photo", QString(80, QLatin1Char('n')) };
    const QList<QByteArray> bytes { "vase", "blank", "long" };
    const QMap<QString, QByteArray> assets = storage->inner().assets();
    for (int i = 0; i < 3; ++i) {
        const PhotoProject& photo = library.projects[i];
        EXPECT_EQ(photo.id, (*ids)[i]);
        EXPECT_EQ(photo.name, names[i]);
        // The bytes as received and the normalised copy are separate assets.
        EXPECT_EQ(assets.value(photo.originalAsset), bytes[i]);
        EXPECT_EQ(assets.value(photo.edit.workingAsset), "normalized:" + bytes[i]);
        EXPECT_EQ(photo.edit.recipe, EditRecipe());
        EXPECT_FALSE(photo.edit.cutoutAsset);
        EXPECT_TRUE(photo.undoHistory.isEmpty());
    }
    // One start time, one millisecond earlier per position.
    const QDateTime start = library.projects[0].created;
    EXPECT_GE(start, earliest);
    EXPECT_LE(start, latest);
    EXPECT_EQ(library.projects[1].created, start.addMSecs(-1));
    EXPECT_EQ(library.projects[2].created, start.addMSecs(-2));
    EXPECT_EQ(store->notice(), std::nullopt);
    EXPECT_EQ(storage->inner().stored().projects, library.projects);
}

TEST_F(ImportTest, AnEmptyListStartsNothing)
{
    openStore();
    const QString progress = store->progress();
    EXPECT_FALSE(store->importPhotos({}));
    EXPECT_FALSE(store->isBusy());
    EXPECT_EQ(store->progress(), progress);
}

TEST_F(ImportTest, FiveHundredItemsAreAcceptedAndOneMoreIsRefusedBeforeReading)
{
    openStore();
    import(photos(501));
    EXPECT_EQ(store->errorMessage(), "Choose up to 500 photos at a time. Import a smaller group to continue.");
    EXPECT_TRUE(processor->calls().isEmpty());
    EXPECT_EQ(storage->inner().callCount(Call::writeAsset), 0);
    EXPECT_EQ(store->library().projects.size(), 3);

    store->setErrorMessage(std::nullopt);
    const auto ids = import(photos(500));
    ASSERT_TRUE(ids);
    EXPECT_EQ(ids->size(), 500);
    EXPECT_EQ(store->library().projects.size(), 503);
    EXPECT_EQ(store->errorMessage(), std::nullopt);
}

TEST_F(ImportTest, PhotosInMemoryMayTotalExactly240MillionBytes)
{
    openStore();
    // Every decode fails, so the import reads the items but keeps nothing: what matters is
    // which error it ends with. One shared buffer keeps the test's memory small.
    processor->setFailure(ProcessorCall::normalize, std::make_exception_ptr(PhotoError::unreadableImage()));
    const QByteArray third(80'000'000, 'x');
    QList<PhotoImport> exact { PhotoImport::data("a", third), PhotoImport::data("b", third),
        PhotoImport::data("c", third) };
    import(exact);
    EXPECT_EQ(store->errorMessage(), noneOpened);
    EXPECT_EQ(processor->calls().size(), 3);

    exact[2].source = third + "!";
    import(exact);
    EXPECT_EQ(store->errorMessage(), "These photos need more memory than one import supports. Choose a smaller group.");
    EXPECT_EQ(processor->calls().size(), 3);
    EXPECT_EQ(storage->inner().callCount(Call::save), 0);
}

TEST_F(ImportTest, FailedFilesAreListedInOneNoticeAndAllFailedSavesNothing)
{
    openStore();
    // Empty bytes cannot be decoded.
    import({ PhotoImport::data("a", "good"), PhotoImport::data("x.heic", ""), PhotoImport::data("b", "good") });
    EXPECT_EQ(store->notice(), "Imported 2 photos. One file could not be opened (x.heic).");
    EXPECT_EQ(store->library().projects.size(), 5);

    const PhotoLibrary before = store->library();
    const int saves = storage->inner().callCount(Call::save);
    struct Case {
        QList<PhotoImport> items;
        QString error;
    };
    const Case cases[] {
        { { PhotoImport::data("x", "") }, PhotoError::unreadableImage().errorDescription() },
        { { PhotoImport::data("x", ""), PhotoImport::file("/nonexistent/y.png") }, noneOpened },
    };
    for (const Case& item : cases) {
        const auto ids = import(item.items);
        EXPECT_FALSE(ids);
        EXPECT_EQ(store->errorMessage(), item.error);
        EXPECT_EQ(store->notice(), std::nullopt);
        EXPECT_EQ(store->library(), before);
        EXPECT_EQ(storage->inner().callCount(Call::save), saves);
    }
}

TEST_F(ImportTest, ProgressCountsItemsAndFractionsOnlyForSeveral)
{
    openStore();
    QStringList titles;
    QList<std::optional<double>> fractions;
    QObject::connect(store.get(), &PhotoStore::progressChanged, [&] { titles << store->progress(); });
    QObject::connect(store.get(), &PhotoStore::fractionChanged, [&] { fractions << store->fraction(); });

    import(photos(1));
    EXPECT_EQ(titles, QStringList({ "Importing photos", "Importing photo 1 of 1" }));
    EXPECT_TRUE(fractions.isEmpty());

    titles.clear();
    import(photos(4));
    EXPECT_EQ(titles,
        QStringList({ "Importing photos", "Importing photo 1 of 4", "Importing photo 2 of 4", "Importing photo 3 of 4",
            "Importing photo 4 of 4" }));
    EXPECT_EQ(fractions, (QList<std::optional<double>> { 0.0, 0.25, 0.5, 0.75, std::nullopt }));
}

TEST_F(ImportTest, ATemplateThatNeedsACutOutIsAppliedOrTheSubjectIsMarked)
{
    const PhotoTemplate white = templateWith(PhotoBackground::white);
    stored.templates.append(white);
    openStore();

    const auto ids = import(photos(2), white.id);
    ASSERT_TRUE(ids);
    for (const QUuid& id : *ids) {
        const EditSnapshot edit = store->project(id)->edit;
        EXPECT_EQ(edit.recipe, white.recipe);
        ASSERT_TRUE(edit.cutoutAsset);
        EXPECT_EQ(storage->inner().assets().value(*edit.cutoutAsset), "cutout:normalized:photo");
        // The template comes with the photo, not as an edit to undo.
        EXPECT_TRUE(store->project(id)->undoHistory.isEmpty());
    }
    // The cut-out was made from the bytes at hand, without reading the working image back.
    EXPECT_EQ(storage->inner().callCount(Call::readAsset), 0);

    processor->setFailure(ProcessorCall::removeBackground, std::make_exception_ptr(PhotoError::noSubject()));
    const auto marked = import(photos(2), white.id);
    ASSERT_TRUE(marked);
    for (const QUuid& id : *marked) {
        EXPECT_EQ(store->project(id)->edit.recipe, EditRecipe());
        EXPECT_FALSE(store->project(id)->edit.cutoutAsset);
    }
    EXPECT_EQ(store->needsAttention(), QSet<QUuid>(marked->begin(), marked->end()));
    EXPECT_EQ(store->notice(),
        "2 photos need its background removed by hand before the template applies. They are "
        "marked in the library.");
}

TEST_F(ImportTest, TheTemplateIsTheOneGivenOrTheOneForNewPhotos)
{
    const PhotoTemplate plain = templateWith(PhotoBackground::original);
    const PhotoTemplate white = templateWith(PhotoBackground::white);
    stored.templates << plain << white;
    stored.settings.newPhotoTemplate = white.id;
    openStore();
    // The one for new photos needs a cut-out, and none can be made.
    processor->setFailure(ProcessorCall::removeBackground, std::make_exception_ptr(PhotoError::noSubject()));

    // A template that keeps the original background needs no cut-out, so nothing can fail.
    const auto withPlain = import(photos(1), plain.id);
    EXPECT_EQ(store->project((*withPlain)[0])->edit.recipe, plain.recipe);
    EXPECT_TRUE(store->needsAttention().isEmpty());

    // A template that no longer exists means none, not the one for new photos.
    const auto withGone = import(photos(1), QUuid::createUuid());
    EXPECT_EQ(store->project((*withGone)[0])->edit.recipe, EditRecipe());
    EXPECT_TRUE(store->needsAttention().isEmpty());
    EXPECT_EQ(store->notice(), std::nullopt);

    const auto withDefault = import(photos(1));
    EXPECT_EQ(store->needsAttention(), QSet<QUuid> { (*withDefault)[0] });
    EXPECT_EQ(store->notice(),
        "One photo needs its background removed by hand before the template applies. It is "
        "marked in the library.");
    EXPECT_FALSE(processor->calls().contains(ProcessorCall::render));
}

TEST_F(ImportTest, CancellingDuringTheThirdOfFiveSavesNothing)
{
    openStore();
    const PhotoLibrary before = store->library();
    QObject::connect(store.get(), &PhotoStore::progressChanged, [&] {
        if (store->progress() == "Importing photo 3 of 5")
            store->cancel();
    });
    const auto ids = import(photos(5));
    EXPECT_FALSE(ids);
    EXPECT_EQ(store->notice(), PhotoStore::cancelledNotice());
    EXPECT_EQ(store->errorMessage(), std::nullopt);
    EXPECT_EQ(store->library(), before);
    EXPECT_EQ(storage->inner().callCount(Call::save), 0);
    // Items overlap six at a time: two had finished, and the three in flight (the third to
    // the fifth) had been handed over already.
    EXPECT_EQ(processor->calls().count(ProcessorCall::normalize), 5);
}

TEST_F(ImportTest, CancellingALargeImportStartsNoFurtherItems)
{
    openStore();
    const PhotoLibrary before = store->library();
    QObject::connect(store.get(), &PhotoStore::progressChanged, [&] {
        if (store->progress() == "Importing photo 3 of 20")
            store->cancel();
    });
    EXPECT_FALSE(import(photos(20)));
    EXPECT_EQ(store->notice(), PhotoStore::cancelledNotice());
    EXPECT_EQ(store->library(), before);
    EXPECT_EQ(storage->inner().callCount(Call::save), 0);
    // The two finished ones and the five in flight; none is started after the cancel.
    EXPECT_EQ(processor->calls().count(ProcessorCall::normalize), 7);
}

TEST_F(ImportTest, AFailingAssetWriteOrSaveFailsTheWholeImport)
{
    openStore();
    const PhotoLibrary before = store->library();
    for (Call call : { Call::writeAsset, Call::save }) {
        storage->inner().failNext(call, std::make_exception_ptr(PhotoError::processing("The disk is full.")));
        EXPECT_FALSE(import(photos(2)));
        EXPECT_EQ(store->errorMessage(), "The disk is full.");
        EXPECT_EQ(store->library(), before);
    }
}

TEST_F(ImportTest, ItemsOverlapInABoundedWindowAndLandInTheirOrder)
{
    openStore();
    // With asset writes held, every started item gets as far as its first write and waits
    // there: the items in flight at once are the ones whose bytes were normalised.
    storage->hold(Call::writeAsset);
    std::optional<QList<QUuid>> received;
    const auto handle
        = store->importPhotos(photos(9), std::nullopt, [&received](const QList<QUuid>& ids) { received = ids; });
    ASSERT_TRUE(handle);
    waitUntil([&] { return storage->heldCount(Call::writeAsset) == 6; });
    // Give any item beyond the window time to start, were it going to.
    QTest::qWait(50);
    EXPECT_EQ(processor->calls().count(ProcessorCall::normalize), 6);
    EXPECT_EQ(storage->heldCount(Call::writeAsset), 6);

    storage->release(Call::writeAsset);
    finish(handle);
    ASSERT_TRUE(received);
    ASSERT_EQ(received->size(), 9);
    for (int i = 0; i < 9; ++i) {
        const PhotoProject& photo = store->library().projects[i];
        EXPECT_EQ(photo.id, (*received)[i]);
        EXPECT_EQ(photo.name, QStringLiteral("p%1").arg(i));
    }
}

TEST_F(ImportTest, TheWindowHoldsAsManyPhotosAsTheirWorkingMemoryAllows)
{
    openStore();
    // The processor's own judgement of each photo, from its header.
    const auto live = std::make_shared<PhotoProcessor>();
    processor->setNormalizingBytes([live](const QByteArray& data) { return live->normalizingBytes(data); });
    struct Case {
        const char* name;
        QByteArray photo;
        int heldAtOnce;
    };
    const Case cases[] {
        // A camera card's photos fill the window as far as the count allows.
        { "12 MP JPEG", headerClaiming("JPEG", { 4000, 3000 }), 6 },
        { "48 MP JPEG", headerClaiming("JPEG", { 8000, 6000 }), 2 },
        // Decoded whole, more than the budget alone: it still imports, one at a time.
        { "192 MP PNG", headerClaiming("PNG", { 16000, 12000 }), 1 },
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(item.name);
        ASSERT_GT(live->normalizingBytes(item.photo), 0);
        const qsizetype before = processor->calls().count(ProcessorCall::normalize);
        const int count = 8;
        // As in the window test above: the items in flight wait at their first write.
        storage->hold(Call::writeAsset);
        std::optional<QList<QUuid>> received;
        const auto handle = store->importPhotos(
            photos(count, item.photo), std::nullopt, [&received](const QList<QUuid>& ids) { received = ids; });
        ASSERT_TRUE(handle);
        waitUntil([&] { return storage->heldCount(Call::writeAsset) == item.heldAtOnce; });
        QTest::qWait(50);
        EXPECT_EQ(processor->calls().count(ProcessorCall::normalize) - before, item.heldAtOnce);
        EXPECT_EQ(storage->heldCount(Call::writeAsset), item.heldAtOnce);

        storage->release(Call::writeAsset);
        finish(handle);
        ASSERT_TRUE(received);
        ASSERT_EQ(received->size(), count);
        for (int i = 0; i < count; ++i) {
            const PhotoProject& photo = store->library().projects[i];
            EXPECT_EQ(photo.id, (*received)[i]);
            EXPECT_EQ(photo.name, QStringLiteral("p%1").arg(i));
        }
    }
}
