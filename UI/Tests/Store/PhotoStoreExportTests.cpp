// Export, saving to the photo collection, share items and copying photos, over the in-memory
// workers (renders read "render:<format>:<subject>") and the test platform's clipboard.

#include "StoreTestSupport.h"
#include "TransferTestSupport.h"

#include "PhotoError.h"

#include <QClipboard>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMimeData>

using namespace corvia;
using namespace corvia::testing;
using Call = GatedStorage::Call;
using ProcessorCall = InMemoryPhotoProcessor::Call;

namespace {

// Reduces each path to its file name, so the tests can compare export names even though each
// exported photo sits in a folder of its own.
QStringList fileNames(const QStringList& paths)
{
    QStringList names;
    for (const QString& path : paths)
        names << QFileInfo(path).fileName();
    return names;
}

class ExportTest : public StoreTest {
protected:
    // The sample library (Mug, Lamp, Chair) with each working image stored as the photo's
    // initial, and a store whose photo saver the test holds (none when `withSaver` is false).
    void open(bool withSaver = true, const QString& missing = {})
    {
        makeStore();
        if (withSaver)
            saver = std::make_shared<InMemoryPhotoSaver>();
        // When `withSaver` is false, `saver` stays an empty pointer and the store gets no photo
        // saver.
        store = std::make_unique<PhotoStore>(storage, processor, permissions, saver, sink);
        // The library is loaded first, because the working-asset keys used below come from the
        // loaded projects.
        drive(store->load());
        ASSERT_TRUE(store->isReady());
        for (const PhotoProject& photo : store->library().projects)
            if (photo.name != missing)
                storage->inner().putAsset(photo.edit.workingAsset, photo.name.left(1).toUtf8());
        // Both signals are recorded in the order they fire, so a test can check the full sequence
        // of fractions and titles.
        QObject::connect(store.get(), &PhotoStore::fractionChanged, [this] { fractions.append(store->fraction()); });
        QObject::connect(store.get(), &PhotoStore::progressChanged, [this] { titles.append(store->progress()); });
    }
    QUuid idOf(const QString& name) const
    {
        for (const PhotoProject& photo : store->library().projects)
            if (photo.name == name)
                return photo.id;
        // An unknown name gives a null id, which matches no photo.
        return {};
    }
    // The set's order does not matter: the tests show that exports follow the library's order,
    // Mug, Lamp, Chair.
    QSet<QUuid> all() const { return { idOf("Chair"), idOf("Mug"), idOf("Lamp") }; }

    std::shared_ptr<InMemoryPhotoSaver> saver;
    QList<std::optional<double>> fractions;
    QStringList titles;
};

} // namespace

TEST_F(ExportTest, SeveralPhotosExportInLibraryOrderNumberedWithProgress)
{
    open();
    finish(store->exportPhotos(all(), PhotoExportFormat::png));
    EXPECT_EQ(fileNames(store->exports()),
        QStringList({ QStringLiteral("1 Mug.png"), QStringLiteral("2 Lamp.png"), QStringLiteral("3 Chair.png") }));
    EXPECT_EQ(readFile(store->exports()[1]), QByteArray("render:png:L"));
    EXPECT_EQ(titles,
        QStringList({ QStringLiteral("Preparing export"), QStringLiteral("Exporting photo 1 of 3"),
            QStringLiteral("Exporting photo 2 of 3"), QStringLiteral("Exporting photo 3 of 3") }));
    // With three photos, the fraction before photo k is (k-1)/3: 0, 1/3 and 2/3. It is cleared to
    // nullopt once the export ends.
    EXPECT_EQ(fractions, QList<std::optional<double>>({ 0.0, 1.0 / 3, 2.0 / 3, std::nullopt }));
    EXPECT_EQ(sink->started, QStringList({ QStringLiteral("photo.export") }));
    EXPECT_EQ(storage->inner().callCount(Call::save), 0) << "an export changes nothing in the library";
    // Each photo has its own folder.
    EXPECT_NE(QFileInfo(store->exports()[0]).path(), QFileInfo(store->exports()[1]).path());
}

TEST_F(ExportTest, OnePhotoKeepsItsNameWithoutNumberOrFraction)
{
    open();
    // The random id matches no photo and is skipped. A single photo gets no number prefix and no
    // fraction.
    finish(store->exportPhotos({ idOf("Lamp"), QUuid::createUuid() }, PhotoExportFormat::jpeg));
    EXPECT_EQ(fileNames(store->exports()), QStringList({ QStringLiteral("Lamp.jpg") }));
    EXPECT_EQ(readFile(store->exports()[0]), QByteArray("render:jpeg:L"));
    EXPECT_TRUE(fractions.isEmpty());

    // When every id is unknown, the export writes nothing and reports no error.
    finish(store->exportPhotos({ QUuid::createUuid() }, PhotoExportFormat::png));
    EXPECT_TRUE(store->exports().isEmpty());
    EXPECT_EQ(store->errorMessage(), std::nullopt);
}

TEST_F(ExportTest, AFailureMidwayPublishesNothing)
{
    // Lamp has no working image, so exporting Mug alone succeeds.
    open(true, QStringLiteral("Lamp"));
    finish(store->exportPhotos({ idOf("Mug") }, PhotoExportFormat::png));
    ASSERT_EQ(store->exports().size(), 1);

    // Lamp comes second in library order. Its failure discards Mug's file from this run, and the
    // earlier single export is no longer listed either.
    finish(store->exportPhotos(all(), PhotoExportFormat::png));
    EXPECT_TRUE(store->exports().isEmpty());
    EXPECT_EQ(store->errorMessage(), QString::fromUtf8(PhotoError::missingAsset().what()));
    // The two writes are Mug's in each run: neither Lamp nor Chair reached the storage.
    EXPECT_EQ(storage->inner().callCount(Call::exportPhotos), 2) << "the photos after the failure are not written";
}

TEST_F(ExportTest, ARefusedExportKeepsTheLastFilesAndCancellingDropsThemQuietly)
{
    open();
    finish(store->exportPhotos({ idOf("Mug") }, PhotoExportFormat::png));
    const QStringList last = store->exports();

    // Holding renders keeps the admitted export running.
    processor->setHeld(true);
    const auto running = store->exportPhotos(all(), PhotoExportFormat::png);
    ASSERT_TRUE(running);
    EXPECT_TRUE(store->exports().isEmpty()) << "an admitted export starts from an empty list";
    // The earlier list is put back, to see whether the refused export below touches it.
    store->setExports(last);
    // While an export runs, a second one is refused with nullopt and leaves the list alone.
    EXPECT_EQ(store->exportPhotos({ idOf("Lamp") }, PhotoExportFormat::png), std::nullopt);
    EXPECT_EQ(store->exports(), last);

    // The cancel comes before renders are released. The run then ends with no files, no notice and
    // no error.
    store->cancelExport();
    processor->setHeld(false);
    finish(running);
    EXPECT_TRUE(store->exports().isEmpty());
    EXPECT_EQ(store->notice(), std::nullopt);
    EXPECT_EQ(store->errorMessage(), std::nullopt);
}

TEST_F(ExportTest, CancellingWhileAFileIsWrittenRendersNoFurtherPhoto)
{
    open();
    // Holding the storage's export answers keeps the first photo inside its file write.
    storage->hold(Call::exportPhotos);
    const auto running = store->exportPhotos(all(), PhotoExportFormat::png);
    ASSERT_TRUE(running);
    waitUntil([this] { return storage->heldCount(Call::exportPhotos) == 1; });
    // The storage serves one call after another: once a later call is done, the first photo's
    // file is written, and only its answer is still held.
    storage->inner().readAsset(store->library().projects[0].edit.workingAsset).waitForFinished();
    // The stop comes after the storage's own check; quitting stops the same way.
    store->cancelExport();
    storage->release(Call::exportPhotos);
    finish(running);
    // Only the first photo was rendered: the cancel stopped Lamp and Chair before their renders.
    EXPECT_EQ(processor->calls().count(ProcessorCall::render), 1);
    EXPECT_TRUE(store->exports().isEmpty());
    EXPECT_EQ(store->errorMessage(), std::nullopt);
}

TEST_F(ExportTest, CancelEndsTheExportWithoutWaitingForTheRender)
{
    open();
    processor->setHeld(true);
    const auto running = store->exportPhotos(all(), PhotoExportFormat::png);
    ASSERT_TRUE(running);
    // The first render has started and is held by the processor.
    waitUntil([this] { return processor->calls().count(ProcessorCall::render) == 1; });
    store->cancelExport();
    // Ends while the processor still holds the render: Cancel waited for nothing.
    finish(running);
    // The store is idle again even though the processor still holds the first render.
    EXPECT_FALSE(store->isBusy());
    EXPECT_TRUE(store->exports().isEmpty());
    EXPECT_EQ(store->notice(), std::nullopt);
    EXPECT_EQ(store->errorMessage(), std::nullopt);

    // The render was told as well and has left the processor's one queue, as a switch of
    // format needs: the next export's render starts there while the processor is still held.
    const auto next = store->exportPhotos({ idOf("Mug") }, PhotoExportFormat::jpeg);
    ASSERT_TRUE(next);
    // The second render starts while renders are still held, so the cancelled render no longer
    // blocks the queue.
    waitUntil([this] { return processor->calls().count(ProcessorCall::render) == 2; });
    processor->setHeld(false);
    finish(next);
    EXPECT_EQ(fileNames(store->exports()), QStringList({ QStringLiteral("Mug.jpg") }));
}

TEST_F(ExportTest, SavingToPhotosHandsOverTheExportsAndThenCallsBack)
{
    open();
    int completions = 0;
    // The callback is not called when nothing was exported.
    EXPECT_EQ(store->saveExportsToPhotos([&completions] { ++completions; }), std::nullopt) << "nothing exported";
    finish(store->exportPhotos({ idOf("Mug"), idOf("Lamp") }, PhotoExportFormat::png));

    const auto saving = store->saveExportsToPhotos([&completions] { ++completions; });
    // Saving shows its own title and cannot be cancelled.
    EXPECT_EQ(store->progress(), QStringLiteral("Saving to Pictures"));
    EXPECT_FALSE(store->canCancel());
    finish(saving);
    // The saver receives the current exports as one batch.
    EXPECT_EQ(saver->savedBatches(), QList<QStringList>({ store->exports() }));
    EXPECT_EQ(completions, 1);

    // A failing saver shows the error's own text, does not call the callback, and keeps both
    // exports.
    saver->setFailure(std::make_exception_ptr(PhotoError::processing(QStringLiteral("No room for photos."))));
    finish(store->saveExportsToPhotos([&completions] { ++completions; }));
    EXPECT_EQ(store->errorMessage(), QStringLiteral("No room for photos."));
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(store->exports().size(), 2);
}

TEST_F(ExportTest, WithoutAPhotoSaverNothingIsSaved)
{
    open(false);
    finish(store->exportPhotos({ idOf("Mug") }, PhotoExportFormat::png));
    bool called = false;
    // Without a saver the call is refused and the callback never runs.
    EXPECT_EQ(store->saveExportsToPhotos([&called] { called = true; }), std::nullopt);
    EXPECT_FALSE(called);
}

TEST_F(ExportTest, SharedPhotosCarryDraftsAndRenderOnlyWhenUsed)
{
    open();
    EditRecipe draft;
    draft.background = PhotoBackground::white;
    draft.exposure = 0.9;
    // Ids are asked in Lamp, Mug order, but the results follow library order. Only Lamp has a
    // draft.
    const QList<SharedPhoto> shared = store->sharedPhotos({ idOf("Lamp"), idOf("Mug") }, { { idOf("Lamp"), draft } });
    ASSERT_EQ(shared.size(), 2);
    EXPECT_EQ(shared[0].name, QStringLiteral("Mug"));
    EXPECT_EQ(shared[0].edit, store->project(idOf("Mug"))->edit);
    EXPECT_EQ(shared[1].name, QStringLiteral("Lamp"));
    // The draft replaces only the recipe; Lamp keeps its stored working image.
    EXPECT_EQ(shared[1].edit.recipe, draft);
    EXPECT_EQ(shared[1].edit.workingAsset, store->project(idOf("Lamp"))->edit.workingAsset);
    // Building share items writes no files and renders nothing.
    EXPECT_EQ(storage->inner().callCount(Call::exportPhotos), 0);
    EXPECT_TRUE(processor->calls().isEmpty());

    // The file is made only when an item's `file()` is driven, and it is named after the photo.
    const QString file = drive(shared[1].file());
    EXPECT_EQ(QFileInfo(file).fileName(), QStringLiteral("Lamp.png"));
    // Unknown ids give no share items.
    EXPECT_TRUE(store->sharedPhotos({ QUuid::createUuid() }).isEmpty());
}

TEST_F(ExportTest, CopyingPhotosPutsTheirFilesOnTheClipboardBesideARunningOperation)
{
    open(true, QStringLiteral("Lamp"));
    processor->setHeld(true);
    // The held render keeps Chair's export running while the copy is made.
    const auto running = store->exportPhotos({ idOf("Chair") }, PhotoExportFormat::png);
    bool copied = false;
    // Copying Mug goes ahead beside the running export.
    markWhenDone(store->copyPhotos({ idOf("Mug") }), copied);
    processor->setHeld(false);
    waitUntil([&copied] { return copied; });
    finish(running);
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    ASSERT_TRUE(data);
    // The clipboard holds both a URI list and the PNG bytes of Mug's render.
    EXPECT_EQ(data->formats(), QStringList({ QStringLiteral("text/uri-list"), QStringLiteral("image/png") }));
    EXPECT_EQ(data->data(QStringLiteral("image/png")), QByteArray("render:png:M"));

    // The second of three fails: nothing is put on the clipboard and the error is shown.
    drive(store->copyPhotos(all()));
    EXPECT_EQ(store->errorMessage(), QString::fromUtf8(PhotoError::missingAsset().what()));
    data = QGuiApplication::clipboard()->mimeData();
    // Mug's earlier clipboard content is gone: there is either no data or data with no formats.
    EXPECT_TRUE(!data || data->formats().isEmpty());
}
