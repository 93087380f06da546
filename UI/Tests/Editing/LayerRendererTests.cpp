// The layer renderer over a real photo store whose in-memory processor draws each layer as a
// bitmap of the recipe's canvas and can be held, and the subject layer's recipe.

#include "LayerRenderer.h"
#include "StoreTestSupport.h"
#include "SubjectLayer.h"

#include <QSignalSpy>

#include <functional>

using namespace corvia;
using namespace corvia::testing;
using ProcessorCall = InMemoryPhotoProcessor::Call;

namespace {

class LayerRendererTest : public StoreTest {
protected:
    void SetUp() override
    {
        openStore();
        storage->inner().putAsset(QStringLiteral("subject.png"), "S");
        renderer = LayerRenderer::create(PreviewLayer::subject);
    }
    void TearDown() override
    {
        renderer.reset();
        StoreTest::TearDown();
    }
    // A request that differs from the others by its canvas width.
    static LayerRenderer::Request request(int width, std::optional<QString> subject = QStringLiteral("subject.png"))
    {
        EditRecipe recipe;
        recipe.canvas = PixelSize { width, 100 };
        return { std::move(subject), recipe, 512 };
    }
    qsizetype renders() const { return processor->calls().count(ProcessorCall::renderLayer); }
    void waitForRenders(qsizetype count)
    {
        waitUntil([&] { return renders() == count; });
    }
    // Lets the held processor go and runs the event loop until the renderer shows `shown`.
    void finishShowing(const LayerRenderer::Request& shown)
    {
        processor->setHeld(false);
        waitUntil([&] { return renderer->rendered() == shown; });
        QCoreApplication::processEvents();
    }

    std::shared_ptr<LayerRenderer> renderer;
};

} // namespace

TEST_F(LayerRendererTest, RendersAtOnceAndNeverAgainWhatItShows)
{
    QSignalSpy images(renderer.get(), &LayerRenderer::imageChanged);
    renderer->request(request(300), *store);
    finishShowing(request(300));
    EXPECT_EQ(renderer->image().width(), 300);
    EXPECT_EQ(images.count(), 1);
    renderer->request(request(300), *store);
    QCoreApplication::processEvents();
    EXPECT_EQ(renders(), 1);
}

TEST_F(LayerRendererTest, RequestsDuringARenderGiveOneMoreRenderOfTheNewest)
{
    processor->setHeld(true);
    renderer->request(request(100), *store);
    waitForRenders(1);
    renderer->request(request(200), *store);
    renderer->request(request(300), *store);
    renderer->request(request(400), *store);
    finishShowing(request(400));
    EXPECT_EQ(renders(), 2);
    EXPECT_EQ(renderer->image().width(), 400);
    // Idle again: the next request renders at once.
    renderer->request(request(500), *store);
    finishShowing(request(500));
    EXPECT_EQ(renders(), 3);
}

TEST_F(LayerRendererTest, ARenderOfAnotherSizeOrSubjectOrOneStoppedEndsAtOnce)
{
    // Each render below is held by the processor; it can only end by its stop.
    const struct {
        const char* name;
        std::function<void(LayerRenderer&)> supersede;
        std::optional<LayerRenderer::Request> shownAfter;
    } cases[] = {
        { "another size",
            [this](LayerRenderer& layer) {
                LayerRenderer::Request larger = request(300);
                larger.maximumDimension = 1024;
                layer.request(larger, *store);
            },
            [] {
                LayerRenderer::Request larger = request(300);
                larger.maximumDimension = 1024;
                return larger;
            }() },
        { "another subject",
            [this](LayerRenderer& layer) { layer.request(request(300, QStringLiteral("other.png")), *store); },
            request(300, QStringLiteral("other.png")) },
        { "stopped", [](LayerRenderer& layer) { layer.stop(); }, std::nullopt },
    };
    storage->inner().putAsset(QStringLiteral("other.png"), "O");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto layer = LayerRenderer::create(PreviewLayer::subject);
        processor->setHeld(true);
        const qsizetype before = renders();
        layer->request(request(100), *store);
        waitForRenders(before + 1);
        c.supersede(*layer);
        if (c.shownAfter) {
            // The next render starts while the processor still holds: the first one ended.
            waitForRenders(before + 2);
            processor->setHeld(false);
            waitUntil([&] { return layer->rendered() == c.shownAfter; });
        } else {
            const std::weak_ptr<LayerRenderer> held = layer;
            layer.reset();
            waitUntil([&] { return held.expired(); });
            processor->setHeld(false);
        }
        EXPECT_FALSE(layer && layer->failed()) << "a stopped render is no failure";
    }
}

TEST_F(LayerRendererTest, ARequestForTheShownLayerDropsTheWaitingOne)
{
    renderer->request(request(100), *store);
    finishShowing(request(100));
    processor->setHeld(true);
    renderer->request(request(200), *store);
    waitForRenders(2);
    renderer->request(request(300), *store);
    renderer->request(request(100), *store);
    finishShowing(request(200));
    QCoreApplication::processEvents();
    EXPECT_EQ(renders(), 2);
    EXPECT_EQ(renderer->image().width(), 200);
}

TEST_F(LayerRendererTest, AFailedRenderKeepsTheLastImage)
{
    renderer->request(request(100), *store);
    finishShowing(request(100));
    const qint64 shown = renderer->image().cacheKey();
    QSignalSpy images(renderer.get(), &LayerRenderer::imageChanged);
    QSignalSpy failures(renderer.get(), &LayerRenderer::failedChanged);

    // A subject asset the library does not hold.
    renderer->request(request(200, QStringLiteral("missing.png")), *store);
    waitUntil([&] { return renderer->failed(); });
    EXPECT_EQ(renderer->image().cacheKey(), shown);
    EXPECT_EQ(renderer->rendered(), request(100));
    EXPECT_EQ(images.count(), 0);

    // The same request is tried again, since it never was shown; a success clears the flag.
    renderer->request(request(200, QStringLiteral("missing.png")), *store);
    waitUntil([&] { return storage->inner().callCount(GatedStorage::Call::readAsset) == 3; });
    renderer->request(request(300), *store);
    finishShowing(request(300));
    EXPECT_FALSE(renderer->failed());
    EXPECT_EQ(failures.count(), 2);
}

TEST_F(LayerRendererTest, TheLoopKeepsItsRendererAfterItsOwnerDropsIt)
{
    processor->setHeld(true);
    renderer->request(request(100), *store);
    waitForRenders(1);
    const std::weak_ptr<LayerRenderer> held = renderer;
    renderer.reset();
    processor->setHeld(false);
    waitUntil([&] { return held.expired(); });
}

TEST(SubjectLayerTest, FollowsOnlyTheProductsOwnFields)
{
    // A recipe with a white background and a caption: the layer is the product on a clear
    // canvas, without the caption.
    EditRecipe full;
    full.background = PhotoBackground::white;
    full.caption = QStringLiteral("New in");
    full.logoAsset = QStringLiteral("logo.png");
    full.exposure = 0.5;
    const EditRecipe layer = subjectLayer(full);
    EXPECT_EQ(layer.background, PhotoBackground::transparent);
    EXPECT_EQ(layer.caption, QString());
    EXPECT_EQ(layer.logoAsset, std::nullopt);
    EXPECT_EQ(layer.exposure, 0.5);

    // Each change of the full recipe either moves the layer or leaves it as it is, so that the
    // canvas re-renders the product only when the product changes.
    const struct {
        const char* field;
        std::function<void(EditRecipe&)> change;
        bool movesLayer;
    } cases[] {
        { "background to the original", [](EditRecipe& r) { r.background = PhotoBackground::original; }, true },
        { "canvas",
            [](EditRecipe& r) {
                r.canvas = PixelSize { 1080, 1350 };
            },
            true },
        { "scale", [](EditRecipe& r) { r.scale = 0.7; }, true },
        { "position",
            [](EditRecipe& r) {
                r.position = PhotoPoint { 0.4, 0.6 };
            },
            true },
        { "shadow", [](EditRecipe& r) { r.shadow = 0.3; }, true },
        { "exposure", [](EditRecipe& r) { r.exposure = -1; }, true },
        { "saturation", [](EditRecipe& r) { r.saturation = 1.2; }, true },
        { "warmth", [](EditRecipe& r) { r.warmth = -0.2; }, true },
        { "sharpness", [](EditRecipe& r) { r.sharpness = 0.4; }, true },
        { "noise reduction", [](EditRecipe& r) { r.noiseReduction = 0.05; }, true },
        { "background colour", [](EditRecipe& r) { r.background = PhotoBackground::charcoal; }, false },
        { "background picture",
            [](EditRecipe& r) {
                r.background = PhotoBackground::image;
                r.backgroundAsset = QStringLiteral("wall.png");
            },
            false },
        { "preset", [](EditRecipe& r) { r.preset = CanvasPreset::portrait; }, false },
        { "caption", [](EditRecipe& r) { r.caption = QStringLiteral("Sale"); }, false },
        { "caption size", [](EditRecipe& r) { r.captionSize = 0.08; }, false },
        { "caption position",
            [](EditRecipe& r) {
                r.captionPosition = PhotoPoint { 0.3, 0.2 };
            },
            false },
        { "light caption", [](EditRecipe& r) { r.captionIsLight = true; }, false },
        { "logo", [](EditRecipe& r) { r.logoAsset = QStringLiteral("other.png"); }, false },
        { "logo size", [](EditRecipe& r) { r.logoSize = 0.3; }, false },
        { "logo position",
            [](EditRecipe& r) {
                r.logoPosition = PhotoPoint { 0.1, 0.1 };
            },
            false },
    };
    for (const auto& item : cases) {
        SCOPED_TRACE(item.field);
        EditRecipe changed = full;
        item.change(changed);
        EXPECT_EQ(subjectLayer(changed) != layer, item.movesLayer);
    }

    // The original background stays: the layer is then the uncut photo.
    full.background = PhotoBackground::original;
    EXPECT_EQ(subjectLayer(full).background, PhotoBackground::original);
}
