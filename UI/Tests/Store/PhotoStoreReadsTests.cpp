/*
 * Tests the store's read paths, assetData, previewLayer and preview, which read assets from
 * storage and render them through the in-memory processor. Read errors reach the caller as
 * exceptions without setting the store's error message or busy state. Reads are served while an
 * operation holds a save open. They stop with a cancellation error once the caller's stop token
 * fires. The fixture opens the store and stores three small assets, and reads() counts the
 * readAsset calls so a test can compare the count before and after each call.
 */
#include "StoreTestSupport.h"

#include "Cancellation.h"
#include "PhotoError.h"

#include <functional>

using namespace corvia;
using namespace corvia::testing;
using Call = GatedStorage::Call;

namespace {

// Image background and logo that name assets stored in SetUp, so renders that use the recipe's
// images have bytes to read.
EditRecipe recipeWithImages()
{
    EditRecipe recipe;
    recipe.background = PhotoBackground::image;
    recipe.backgroundAsset = QStringLiteral("backdrop.png");
    recipe.logoAsset = QStringLiteral("logo.png");
    return recipe;
}

} // namespace

class StoreReadsTest : public StoreTest {
protected:
    void SetUp() override
    {
        openStore();
        storage->inner().putAsset(QStringLiteral("subject.png"), "subject");
        storage->inner().putAsset(QStringLiteral("backdrop.png"), "backdrop");
        storage->inner().putAsset(QStringLiteral("logo.png"), "logo");
    }

    // Cumulative readAsset count; tests take differences across a single call.
    int reads() const { return storage->inner().callCount(Call::readAsset); }
};

TEST_F(StoreReadsTest, AssetDataPassesBytesAndErrorsThrough)
{
    EXPECT_EQ(drive(store->assetData(QStringLiteral("logo.png"))), QByteArray("logo"));
    // A name with a parent step and an unknown name both throw PhotoError to the caller.
    EXPECT_THROW(drive(store->assetData(QStringLiteral("../Photos/x.json"))), PhotoError);
    EXPECT_THROW(drive(store->assetData(QStringLiteral("absent.png"))), PhotoError);
    // Those read failures leave the store's error message and busy state untouched.
    EXPECT_EQ(store->errorMessage(), std::nullopt);
    EXPECT_FALSE(store->isBusy());
}

TEST_F(StoreReadsTest, ReadsAreServedWhileAnOperationRuns)
{
    // Holding the save keeps the rename's operation in flight while the reads below run.
    storage->hold(Call::save);
    const auto handle = store->rename(store->library().projects[0].id, "Vase");
    waitUntil([&] { return storage->heldCount(Call::save) == 1; });
    EXPECT_EQ(drive(store->assetData(QStringLiteral("subject.png"))), QByteArray("subject"));
    const QImage layer
        = drive(store->previewLayer(PreviewLayer::subject, QStringLiteral("subject.png"), EditRecipe(), 64));
    EXPECT_FALSE(layer.isNull());
    storage->release(Call::save);
    finish(handle);
}

TEST_F(StoreReadsTest, PreviewLayerReadsTheLogoOnlyForTheOverlay)
{
    struct Case {
        PreviewLayer layer;
        std::optional<QString> subject;
        int reads;
    };
    // The subject layer reads only the subject; the overlay also reads the logo, but neither reads
    // the background image.
    const Case cases[] {
        { PreviewLayer::subject, QStringLiteral("subject.png"), 1 },
        { PreviewLayer::subject, std::nullopt, 0 },
        { PreviewLayer::overlay, QStringLiteral("subject.png"), 2 },
        { PreviewLayer::overlay, std::nullopt, 1 },
    };
    // Expected processor call count, one more per case, since the processor is called even without
    // a subject.
    qsizetype renders = 0;
    for (const Case& item : cases) {
        const int before = reads();
        try {
            const QImage image = drive(store->previewLayer(item.layer, item.subject, recipeWithImages(), 100));
            // The rendered layer fits within the requested 100-pixel bound on its longer side.
            EXPECT_LE(std::max(image.width(), image.height()), 100);
        } catch (const PhotoError& error) {
            // The in-memory processor refuses the empty subject data it is handed without a
            // subject; the real one decides for itself what that draws.
            EXPECT_FALSE(item.subject.has_value()) << error.what();
        }
        EXPECT_EQ(processor->calls().size(), ++renders);
        EXPECT_EQ(reads() - before, item.reads) << int(item.layer) << " " << item.subject.has_value();
    }
}

TEST_F(StoreReadsTest, PreviewLayerStopsAtAMissingSubject)
{
    EXPECT_THROW(
        drive(store->previewLayer(PreviewLayer::overlay, QStringLiteral("absent.png"), recipeWithImages(), 64)),
        PhotoError);
    // The subject read fails first, so the logo is never read and the processor is never called.
    EXPECT_EQ(reads(), 1);
    EXPECT_TRUE(processor->calls().isEmpty());
}

TEST_F(StoreReadsTest, PreviewIsAlwaysPng)
{
    // Setting the export format to JPEG checks that the preview ignores it.
    finish(store->updateSettings([](PhotoSettings& settings) { settings.exportFormat = PhotoExportFormat::jpeg; }));
    EditSnapshot snapshot;
    snapshot.workingAsset = QStringLiteral("working.png");
    snapshot.cutoutAsset = QStringLiteral("subject.png");
    snapshot.recipe = recipeWithImages();
    const int before = reads();
    const QByteArray preview = drive(store->preview(snapshot, 256));
    // The in-memory processor tags what it did: a PNG of the cut-out, bounded to 256 pixels.
    EXPECT_EQ(preview, QByteArray("render:png@256:subject"));
    // Rendering this snapshot takes three asset reads.
    EXPECT_EQ(reads() - before, 3);
}

// A caller that has moved on stops its render: the held render ends in cancellation at once,
// and the processor's one queue is free for the next call while it is still held.
TEST_F(StoreReadsTest, ARenderWhoseCallerStoppedEndsWithoutRunningOn)
{
    EditSnapshot snapshot;
    snapshot.workingAsset = QStringLiteral("subject.png");
    const struct {
        const char* name;
        std::function<QFuture<void>(std::stop_token)> start;
    } reads[] = {
        { "preview layer",
            [&](std::stop_token stop) {
                return QFuture<void>(futureOf(store->previewLayer(
                    PreviewLayer::subject, QStringLiteral("subject.png"), EditRecipe(), 64, std::move(stop))));
            } },
        { "preview",
            [&](std::stop_token stop) {
                return QFuture<void>(futureOf(store->preview(snapshot, 64, std::move(stop))));
            } },
    };
    // A held processor receives calls but never finishes them, so each render stays running until
    // stopped.
    processor->setHeld(true);
    for (const auto& read : reads) {
        SCOPED_TRACE(read.name);
        const qsizetype started = processor->calls().size();
        std::stop_source stop;
        QFuture<void> rendering = read.start(stop.get_token());
        // Waits until the processor has really received this render before stopping it.
        waitUntil([&] { return processor->calls().size() == started + 1; });
        stop.request_stop();
        waitUntil([&] { return rendering.isFinished(); });
        // The stopped render finishes with Platform::CancellationError even though the processor
        // is still held.
        EXPECT_THROW(rendering.waitForFinished(), Platform::CancellationError);
    }
    // The processor is still held here, so the second case could start only because the first
    // freed the queue.
    processor->setHeld(false);
}
