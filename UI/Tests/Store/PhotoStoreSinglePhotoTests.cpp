// Plain-background removal, brush strokes and overlays over the in-memory workers, whose
// results are tagged with what was done ("plain:W", "brush:erase:W", "cutout:...").

#include "StoreTestSupport.h"

#include "PhotoError.h"

using namespace corvia;
using namespace corvia::testing;
using Call = GatedStorage::Call;
using ProcessorCall = InMemoryPhotoProcessor::Call;

namespace {

// Fixture for operations on one photo: remembers its id, the save count and the undo depth after
// opening, so each test checks only what it changed.
class SinglePhotoTest : public StoreTest {
protected:
    // The first sample photo, with its working image "W" stored and the given background and
    // cut-out ("C" when present).
    void openWith(PhotoBackground background, bool withCutout)
    {
        // Changes go into the sample library before the store is opened, so the store reads them
        // as stored.
        PhotoProject& photo = stored.projects[0];
        EditSnapshot snapshot = photo.edit;
        snapshot.recipe.background = background;
        snapshot.cutoutAsset.reset();
        if (withCutout)
            snapshot.cutoutAsset = QStringLiteral("cutout");
        photo.update(snapshot);
        id = photo.id;
        openStore();
        storage->inner().putAsset(photo.edit.workingAsset, "W");
        // The "cutout" asset is stored even when the snapshot does not name it.
        storage->inner().putAsset(QStringLiteral("cutout"), "C");
        // The photo starts marked, so tests can see which operations clear the mark.
        PhotoStoreTestAccess::markNeedsAttention(*store, { id });
        saves = storage->inner().callCount(Call::save);
        undoDepth = store->project(id)->undoHistory.size();
    }
    EditSnapshot edit() const { return store->project(id)->edit; }
    QByteArray asset(const std::optional<QString>& name) const
    {
        // An absent name, or one with no stored asset, gives empty bytes.
        return name ? storage->inner().assets().value(*name) : QByteArray();
    }
    int newSaves() const { return storage->inner().callCount(Call::save) - saves; }
    // One stroke point at the centre with a radius of 0.05, in the given mode.
    static BrushStroke stroke(BrushMode mode) { return BrushStroke { { PhotoPoint { 0.5, 0.5 } }, 0.05, mode }; }

    QUuid id;
    int saves = 0;
    qsizetype undoDepth = 0;
};

} // namespace

TEST_F(SinglePhotoTest, AnUnknownPhotoFinishesWithoutSaving)
{
    openWith(PhotoBackground::white, true);
    const QUuid unknown = QUuid::createUuid();
    // Each operation on an unknown id finishes without a save, an error message or a processor
    // call.
    finish(store->removePlainBackground(unknown));
    finish(store->brush(stroke(BrushMode::heal), unknown));
    finish(store->importOverlay("logo", unknown, PhotoStore::Overlay::logo));
    EXPECT_EQ(newSaves(), 0);
    EXPECT_EQ(store->errorMessage(), std::nullopt);
    EXPECT_TRUE(processor->calls().isEmpty());
}

TEST_F(SinglePhotoTest, TitlesNameWhatIsDone)
{
    openWith(PhotoBackground::white, true);
    const QList<std::pair<std::function<std::optional<OperationHandle>()>, QString>> cases {
        { [&] { return store->brush(stroke(BrushMode::heal), id); }, QStringLiteral("Retouching photo") },
        { [&] { return store->brush(stroke(BrushMode::erase), id); }, QStringLiteral("Refining edges") },
        { [&] { return store->brush(stroke(BrushMode::restore), id); }, QStringLiteral("Refining edges") },
        { [&] { return store->importOverlay("L", id, PhotoStore::Overlay::logo); }, QStringLiteral("Adding logo") },
        { [&] { return store->importOverlay("B", id, PhotoStore::Overlay::background); },
            QStringLiteral("Adding background") },
        { [&] { return store->removePlainBackground(id); }, QStringLiteral("Removing plain background") },
    };
    for (const auto& [start, title] : cases) {
        const auto handle = start();
        // The title is set as soon as the operation starts, and the operation can be cancelled.
        EXPECT_EQ(store->progress(), title);
        EXPECT_TRUE(store->canCancel());
        finish(handle);
    }
}

TEST_F(SinglePhotoTest, PlainBackgroundRemovalShowsTheNewCutoutOnTransparency)
{
    openWith(PhotoBackground::white, false);
    const EditSnapshot before = edit();
    finish(store->removePlainBackground(id));
    const EditSnapshot after = edit();
    EXPECT_EQ(after.workingAsset, before.workingAsset);
    // The new cut-out comes from the working image, as the tag plain:W shows, while the working
    // asset itself is kept.
    EXPECT_EQ(asset(after.cutoutAsset), QByteArray("plain:W"));
    EXPECT_EQ(after.recipe.background, PhotoBackground::transparent);
    // The removal adds one undo step, clears the mark and saves once.
    EXPECT_EQ(store->project(id)->undoHistory.size(), undoDepth + 1);
    EXPECT_FALSE(store->needsAttention().contains(id));
    EXPECT_EQ(newSaves(), 1);
}

TEST_F(SinglePhotoTest, EraseAndRestoreChangeOnlyTheCutout)
{
    // The first stroke on a photo without a cut-out paints on the working photo and turns the
    // original background into transparency.
    openWith(PhotoBackground::original, false);
    finish(store->brush(stroke(BrushMode::erase), id));
    // Without a cut-out the stroke paints on the working image W.
    EXPECT_EQ(asset(edit().cutoutAsset), QByteArray("brush:erase:W"));
    EXPECT_EQ(edit().recipe.background, PhotoBackground::transparent);
    EXPECT_FALSE(store->needsAttention().contains(id));

    // With a cut-out on white, only the cut-out changes.
    PhotoStoreTestAccess::markNeedsAttention(*store, { id });
    const EditSnapshot before = edit();
    finish(store->brush(stroke(BrushMode::restore), id));
    // The restore stroke paints on the existing cut-out, so the tags stack.
    EXPECT_EQ(asset(edit().cutoutAsset), QByteArray("brush:restore:brush:erase:W"));
    EXPECT_EQ(edit().workingAsset, before.workingAsset);
    EXPECT_EQ(edit().recipe, before.recipe);
    EXPECT_FALSE(store->needsAttention().contains(id));
}

TEST_F(SinglePhotoTest, HealingReplacesTheWorkingPhotoAndCutsOutAgainOnlyWhenNeeded)
{
    openWith(PhotoBackground::original, true);
    finish(store->brush(stroke(BrushMode::heal), id));
    EXPECT_EQ(asset(edit().workingAsset), QByteArray("brush:heal:W"));
    // Healing on the original background drops the cut-out and does not cut out again.
    EXPECT_EQ(edit().cutoutAsset, std::nullopt);
    EXPECT_FALSE(processor->calls().contains(ProcessorCall::removeBackground));

    // On transparency the healed photo is cut out again.
    EditRecipe transparent = edit().recipe;
    transparent.background = PhotoBackground::transparent;
    // Switching to transparency first, through a recipe edit, so the next heal has to cut out
    // again.
    finish(store->edit({ id }, RecipeChange::replace(transparent)));
    finish(store->brush(stroke(BrushMode::heal), id));
    EXPECT_EQ(asset(edit().workingAsset), QByteArray("brush:heal:brush:heal:W"));
    // The second heal paints on the first healed image, and the new cut-out is made from the
    // result.
    EXPECT_EQ(asset(edit().cutoutAsset), QByteArray("cutout:brush:heal:brush:heal:W"));
}

TEST_F(SinglePhotoTest, AHealWhoseNewCutoutFailsChangesNothing)
{
    openWith(PhotoBackground::transparent, true);
    const PhotoProject before = *store->project(id);
    // The cut-out that follows the heal fails, so the healed image must not be kept either.
    processor->setFailure(ProcessorCall::removeBackground, std::make_exception_ptr(PhotoError::noSubject()));
    finish(store->brush(stroke(BrushMode::heal), id));
    EXPECT_EQ(store->errorMessage(), QString::fromUtf8(PhotoError::noSubject().what()));
    // The photo is unchanged, the mark is kept and nothing is saved.
    EXPECT_EQ(*store->project(id), before);
    EXPECT_TRUE(store->needsAttention().contains(id));
    EXPECT_EQ(newSaves(), 0);
}

TEST_F(SinglePhotoTest, ALogoNeedsNoCutoutButABackgroundPictureDoes)
{
    openWith(PhotoBackground::original, false);
    finish(store->importOverlay("L", id, PhotoStore::Overlay::logo));
    // The imported logo is stored as the processor's normalized form.
    EXPECT_EQ(asset(edit().recipe.logoAsset), QByteArray("normalized:L"));
    EXPECT_EQ(edit().recipe.background, PhotoBackground::original);
    EXPECT_EQ(edit().cutoutAsset, std::nullopt);
    // A logo keeps the background and adds no cut-out.
    EXPECT_TRUE(store->needsAttention().contains(id)) << "an overlay leaves the marks alone";

    finish(store->importOverlay("B", id, PhotoStore::Overlay::background));
    EXPECT_EQ(edit().recipe.background, PhotoBackground::image);
    EXPECT_EQ(asset(edit().recipe.backgroundAsset), QByteArray("normalized:B"));
    // A background picture needs the subject cut out, so one is made from W, and the logo is kept.
    EXPECT_EQ(asset(edit().cutoutAsset), QByteArray("cutout:W"));
    EXPECT_EQ(asset(edit().recipe.logoAsset), QByteArray("normalized:L"));
    // Two overlays, two undo steps.
    EXPECT_EQ(store->project(id)->undoHistory.size(), undoDepth + 2);
}

TEST_F(SinglePhotoTest, AnOverlayStartsFromThePassedRecipeAndRefusesAnInvalidOne)
{
    openWith(PhotoBackground::white, true);
    EditRecipe draft = edit().recipe;
    draft.exposure = 0.7;
    // The passed draft is the base, so its exposure is kept along with the logo.
    finish(store->importOverlay("L", id, PhotoStore::Overlay::logo, draft));
    EXPECT_EQ(edit().recipe.exposure, 0.7);

    const PhotoProject before = *store->project(id);
    draft.canvas.width = 10;
    // A canvas width of 10 is refused with invalidDimensions.
    finish(store->importOverlay("L", id, PhotoStore::Overlay::logo, draft));
    EXPECT_EQ(store->errorMessage(), QString::fromUtf8(PhotoError::invalidDimensions().what()));
    EXPECT_EQ(*store->project(id), before);
    // The photo is left as it was, and only the first import saved.
    EXPECT_EQ(newSaves(), 1);
}
