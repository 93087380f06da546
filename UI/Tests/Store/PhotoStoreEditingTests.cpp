// Edit operations with the real image processor over stored PNG photos: titles, progress,
// recipe changes, cut-outs, batch summaries and failures.

#include "RealStoreSupport.h"
#include "StoreTestSupport.h"

#include "PhotoError.h"

#include <QImage>

using namespace corvia;
using namespace corvia::testing;
using Call = GatedStorage::Call;

namespace {

// Takes the recipe by value, so the caller's copy stays unchanged and the default starts from
// EditRecipe().
EditRecipe withBackground(PhotoBackground background, EditRecipe recipe = {})
{
    recipe.background = background;
    return recipe;
}

class EditTest : public ::testing::Test {
protected:
    // Opens a store whose library holds one photo per image, in this order; a null image
    // makes a photo whose working image is missing from storage.
    void open(const QList<QByteArray>& images)
    {
        PhotoLibrary library;
        const QDateTime now = QDateTime::currentDateTimeUtc();
        QMap<QString, QByteArray> assets;
        for (qsizetype i = 0; i < images.size(); ++i) {
            // Asset names are fresh upper-case UUIDs, so photos never share a working image.
            const QString asset = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() + ".png";
            // For a null image the photo still names its asset, but nothing is stored under it.
            if (!images[i].isNull())
                assets.insert(asset, images[i]);
            // Creation times step back one second per index, so each photo is older than the one
            // before it.
            library.projects.append(
                PhotoProject(QUuid::createUuid(), QStringLiteral("Photo %1").arg(i), asset, now.addSecs(-i)));
        }
        storage = std::make_shared<GatedStorage>(library);
        for (auto it = assets.begin(); it != assets.end(); ++it)
            storage->inner().putAsset(it.key(), it.value());
        store = openStoreWithProcessor(storage);
    }

    // Waiting for idle lets pending work end before the store is destroyed; the reset turns a
    // second call, as after the manual call in the failure test, into a no-op.
    void TearDown() override
    {
        if (store)
            drive(store->whenIdle());
        store.reset();
    }

    // Indexes follow the library's current project order.
    QUuid id(int index) const { return store->library().projects[index].id; }
    QSet<QUuid> ids(std::initializer_list<int> indexes) const
    {
        QSet<QUuid> set;
        for (int index : indexes)
            set.insert(id(index));
        return set;
    }

    std::shared_ptr<GatedStorage> storage;
    std::unique_ptr<PhotoStore> store;
};

} // namespace

TEST_F(EditTest, TheTitleSaysWhetherABackgroundIsRemoved)
{
    open({ productPhoto(), productPhoto() });
    // The second photo is cut out already.
    finish(store->removeBackground(id(1)));
    ASSERT_TRUE(store->project(id(1))->edit.cutoutAsset);

    // A white background on a photo without a cut-out needs one, which is what the "Removing
    // background" title reports.
    const auto white = RecipeChange::replace(withBackground(PhotoBackground::white));
    struct Case {
        QSet<QUuid> ids;
        RecipeChange change;
        QString title;
    };
    // A lone photo that needs a cut-out reads "Removing background"; one already cut out, a change
    // to the original background or an unknown id reads "Applying changes"; several ids or none
    // read "Editing photos".
    const Case cases[] {
        { ids({ 0 }), white, "Removing background" },
        { ids({ 1 }), white, "Applying changes" },
        { ids({ 0 }), RecipeChange::changes(EditRecipe(), withBackground(PhotoBackground::original)),
            "Applying changes" },
        { { QUuid::createUuid() }, white, "Applying changes" },
        { ids({ 0, 1 }), white, "Editing photos" },
        { {}, white, "Editing photos" },
    };
    for (const Case& item : cases) {
        const auto handle = store->edit(item.ids, item.change);
        // Read before finish, so this is the title set when the edit starts.
        EXPECT_EQ(store->progress(), item.title);
        finish(handle);
        EXPECT_EQ(store->errorMessage(), std::nullopt);
    }
    // For an unknown id removeBackground gives a handle that tests false, unlike edit.
    EXPECT_FALSE(store->removeBackground(QUuid::createUuid()));
}

TEST_F(EditTest, ProgressCountsPhotosAndFractionsOnlyForSeveral)
{
    open({ productPhoto(), productPhoto(), productPhoto(), productPhoto() });
    QStringList titles;
    QList<std::optional<double>> fractions;
    QObject::connect(store.get(), &PhotoStore::progressChanged, [&] { titles << store->progress(); });
    QObject::connect(store.get(), &PhotoStore::fractionChanged, [&] { fractions << store->fraction(); });
    EditRecipe brighter;
    brighter.exposure = 0.5;

    finish(store->edit(ids({ 2 }), RecipeChange::replace(brighter)));
    // A single photo shows its own title, then "Editing photo 1 of 1", without any fraction.
    EXPECT_EQ(titles, QStringList({ "Applying changes", "Editing photo 1 of 1" }));
    EXPECT_TRUE(fractions.isEmpty());

    titles.clear();
    finish(store->edit(ids({ 0, 1, 2, 3 }), RecipeChange::replace(brighter)));
    EXPECT_EQ(titles,
        QStringList({ "Editing photos", "Editing photo 1 of 4", "Editing photo 2 of 4", "Editing photo 3 of 4",
            "Editing photo 4 of 4" }));
    // Each fraction is the share done before a photo starts, from 0 of 4 up to 3 of 4, and it is
    // cleared to nullopt at the end.
    EXPECT_EQ(fractions, (QList<std::optional<double>> { 0.0, 0.25, 0.5, 0.75, std::nullopt }));
    EXPECT_EQ(store->notice(), "Updated 4 photos. Open each photo to review its edges and placement.");
}

TEST_F(EditTest, AChangeCarriesOnlyItsFieldsAndAnEqualRecipeAddsNoUndoStep)
{
    open({ productPhoto(), productPhoto(), productPhoto() });
    EditRecipe scaled;
    scaled.scale = 0.5;
    scaled.caption = "Sale";
    finish(store->edit(ids({ 0 }), RecipeChange::replace(scaled)));
    const PhotoLibrary before = store->library();

    EditRecipe brighter;
    brighter.exposure = 0.7;
    // changes(EditRecipe(), brighter) carries only exposure, the field that differs, so photo 0's
    // scale and caption stay.
    finish(store->edit(ids({ 0, 1, 2 }), RecipeChange::changes(EditRecipe(), brighter)));
    for (int i = 0; i < 3; ++i) {
        EditRecipe expected = before.projects[i].edit.recipe;
        expected.exposure = 0.7;
        EXPECT_EQ(store->library().projects[i].edit.recipe, expected);
        // Each changed photo gains exactly one undo step.
        EXPECT_EQ(store->library().projects[i].undoHistory.size(), before.projects[i].undoHistory.size() + 1);
    }

    // The same change again finds nothing to change: no photo gets another undo step.
    const PhotoLibrary brightened = store->library();
    finish(store->edit(ids({ 0, 1, 2 }), RecipeChange::changes(EditRecipe(), brighter)));
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(store->library().projects[i], brightened.projects[i]);
    // Even with no photo changed the edit commits, so the revision rises by one.
    EXPECT_EQ(store->library().revision, brightened.revision + 1);
}

TEST_F(EditTest, ABatchMarksThePhotosWithoutASubjectAndUpdatesTheRest)
{
    // Photo 1 is a blank wall with no subject to cut out; the other two are 320 by 240 product
    // photos.
    open({ productPhoto("PNG", { 320, 240 }, 0), blankWall(), productPhoto("PNG", { 320, 240 }, 30) });
    // Photo 0's old mark must be cleared by its success, while photo 1 gets a new one.
    PhotoStoreTestAccess::markNeedsAttention(*store, { id(0) });
    const PhotoProject blank = store->library().projects[1];

    finish(store->edit(ids({ 0, 1, 2 }), RecipeChange::replace(withBackground(PhotoBackground::white))));
    EXPECT_EQ(store->errorMessage(), std::nullopt);
    EXPECT_EQ(store->notice(),
        "Updated 2 of 3 photos. One photo needs attention, marked in the library. Open it to "
        "refine the edges by hand.");
    EXPECT_EQ(store->needsAttention(), QSet<QUuid> { id(1) });

    for (int i : { 0, 2 }) {
        const EditSnapshot& edit = store->library().projects[i].edit;
        EXPECT_EQ(edit.recipe.background, PhotoBackground::white);
        ASSERT_TRUE(edit.cutoutAsset);
        // The cut-out keeps the product and clears the backdrop.
        const QImage cutout = QImage::fromData(storage->inner().assets().value(*edit.cutoutAsset));
        // (4,4) lies in the backdrop, and (160,120) is the centre of the 320 by 240 image, where
        // the product is.
        EXPECT_EQ(qAlpha(cutout.pixel(4, 4)), 0);
        EXPECT_EQ(qAlpha(cutout.pixel(160, 120)), 255);
    }
    // The photo without a subject is left as it was.
    EXPECT_EQ(store->library().projects[1], blank);

    // Setting the background back to the original keeps the cut-out for later.
    const QString cutout = *store->library().projects[0].edit.cutoutAsset;
    finish(store->edit(ids({ 0 }), RecipeChange::replace(EditRecipe())));
    EXPECT_EQ(store->library().projects[0].edit.cutoutAsset, cutout);
}

// When every photo fails, the library, marks and notice stay as they were, and the error names the
// cause.
TEST_F(EditTest, ABatchWhereEveryPhotoFailsSavesNothingAndSaysWhy)
{
    struct Case {
        const char* what;
        QList<QByteArray> images;
        RecipeChange change;
        // failingWrites arms that many asset-write failures, one for each photo in the case.
        int failingWrites;
        QString error;
    };
    EditRecipe outOfRange;
    outOfRange.exposure = 99;
    const auto white = RecipeChange::replace(withBackground(PhotoBackground::white));
    const Case cases[] {
        { "no subject", { blankWall(), blankWall(), blankWall() }, white, 0,
            "A clear subject could not be found in any of these 3 photos. Try photos with more separation from their "
            "backgrounds, or refine the edges by hand." },
        // Anything else is told in its own words rather than blamed on the subject.
        { "invalid value", { productPhoto(), productPhoto() }, RecipeChange::replace(outOfRange), 0,
            PhotoError::invalidRecipe().errorDescription() },
        { "missing image", { QByteArray(), QByteArray() }, white, 0, PhotoError::missingAsset().errorDescription() },
        { "storage error", { productPhoto(), productPhoto() }, white, 2, "The disk is full." },
    };
    for (const Case& item : cases) {
        // Each case opens a fresh store and storage; the TearDown at the end of the loop drains
        // and drops the previous one first.
        open(item.images);
        for (int i = 0; i < item.failingWrites; ++i)
            storage->inner().failNext(
                Call::writeAsset, std::make_exception_ptr(PhotoError::processing("The disk is full.")));
        // The earlier mark shows that a failed batch neither adds nor removes marks.
        PhotoStoreTestAccess::markNeedsAttention(*store, { id(0) });
        const PhotoLibrary before = store->library();

        QSet<QUuid> all;
        for (const PhotoProject& photo : before.projects)
            all.insert(photo.id);
        finish(store->edit(all, item.change));
        EXPECT_EQ(store->errorMessage(), item.error) << item.what;
        EXPECT_EQ(store->library(), before) << item.what;
        EXPECT_EQ(storage->inner().callCount(Call::save), 0) << item.what;
        EXPECT_EQ(store->needsAttention(), QSet<QUuid> { id(0) }) << item.what;
        EXPECT_EQ(store->notice(), std::nullopt) << item.what;
        TearDown();
    }
}

TEST_F(EditTest, ASingleEditFailsWithTheProcessorsTextAndMarksNothing)
{
    open({ blankWall(), productPhoto() });
    // The blank wall has no subject, so the single edit fails with that error's own text.
    finish(store->removeBackground(id(0)));
    EXPECT_EQ(store->errorMessage(), PhotoError::noSubject().errorDescription());
    EXPECT_TRUE(store->needsAttention().isEmpty());
    EXPECT_EQ(store->notice(), std::nullopt);
    EXPECT_EQ(storage->inner().callCount(Call::save), 0);

    // A successful single edit takes the photo's mark away and leaves the notice alone.
    store->setErrorMessage(std::nullopt);
    PhotoStoreTestAccess::markNeedsAttention(*store, { id(0), id(1) });
    finish(store->removeBackground(id(1)));
    EXPECT_EQ(store->needsAttention(), QSet<QUuid> { id(0) });
    // removeBackground sets a transparent background and stores a cut-out.
    EXPECT_EQ(store->project(id(1))->edit.recipe.background, PhotoBackground::transparent);
    EXPECT_TRUE(store->project(id(1))->edit.cutoutAsset);
    EXPECT_EQ(store->notice(), std::nullopt);
}

TEST_F(EditTest, EditsOfMissingPhotosStillSave)
{
    open({ productPhoto() });
    EditRecipe lighter;
    lighter.exposure = 0.3;
    const auto brighter = RecipeChange::changes(EditRecipe(), lighter);

    // A single unknown id still commits, and no notice is written.
    finish(store->edit({ QUuid::createUuid() }, brighter));
    EXPECT_EQ(store->library().revision, 1);
    EXPECT_EQ(store->notice(), std::nullopt);

    finish(store->edit({ QUuid::createUuid(), QUuid::createUuid() }, brighter));
    EXPECT_EQ(store->library().revision, 2);
    // With several ids the notice counts only the photos found: 0 here, 1 below.
    EXPECT_EQ(store->notice(), "Updated 0 photos. Open each photo to review its edges and placement.");

    finish(store->edit({ QUuid::createUuid(), id(0) }, brighter));
    EXPECT_EQ(store->notice(), "Updated 1 photos. Open each photo to review its edges and placement.");
    EXPECT_EQ(store->project(id(0))->edit.recipe.exposure, 0.3);
}

TEST_F(EditTest, CancellingABatchSavesNothing)
{
    open({ productPhoto(), productPhoto(), productPhoto() });
    const PhotoLibrary before = store->library();
    // Cancelling when the second of three photos starts discards the first photo's result too.
    QObject::connect(store.get(), &PhotoStore::progressChanged, [&] {
        if (store->progress() == "Editing photo 2 of 3")
            store->cancel();
    });
    finish(store->edit(ids({ 0, 1, 2 }), RecipeChange::replace(withBackground(PhotoBackground::peach))));
    // The store's own cancelled notice is shown, and the library and storage are untouched.
    EXPECT_EQ(store->notice(), PhotoStore::cancelledNotice());
    EXPECT_EQ(store->library(), before);
    EXPECT_EQ(storage->inner().callCount(Call::save), 0);
}
