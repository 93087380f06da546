/*
 * Tests PhotoProject's editing history. A new project's edit snapshot starts from its original
 * asset. update pushes the previous edit onto the undo history, which is capped at
 * maximumUndoCount, and clears redo; an update equal to the current edit changes nothing. undo and
 * redo move snapshots between the two histories. assets() gathers every asset named anywhere in
 * the project. subjectAsset chooses between the cutout and the working image according to the
 * recipe's background.
 */
#include "PhotoLibrary.h"

#include <gtest/gtest.h>

using namespace corvia;

namespace {

// Builds a snapshot with a default recipe, changing only exposure, so that two snapshots differ in
// exactly the parts a test sets.
EditSnapshot snapshot(const QString& working, std::optional<QString> cutout = std::nullopt, double exposure = 0)
{
    EditSnapshot result { working, std::move(cutout), EditRecipe() };
    result.recipe.exposure = exposure;
    return result;
}

PhotoProject newPhoto()
{
    return PhotoProject(QUuid::createUuid(), "Mug", "original.png", QDateTime::currentDateTimeUtc());
}

} // namespace

TEST(PhotoProjectTests, NewPhotoStartsFromItsOriginalAndIsUnedited)
{
    PhotoProject photo = newPhoto();
    // A fresh project's edit uses the original file as its working asset, with no cutout and a
    // default recipe.
    EXPECT_EQ(photo.edit, snapshot("original.png"));
    EXPECT_TRUE(photo.isUnedited());

    photo.edit.workingAsset = "normalized.png";
    photo.redoHistory.append(snapshot("x.png"));
    EXPECT_TRUE(photo.isUnedited()) << "the working asset and redo history are not looked at";

    PhotoProject cut = newPhoto();
    cut.edit.cutoutAsset = "cutout.png";
    // Only the cutout and the recipe decide whether a photo counts as edited: adding a cutout, or
    // changing saturation below, is enough.
    EXPECT_FALSE(cut.isUnedited());

    PhotoProject adjusted = newPhoto();
    adjusted.edit.recipe.saturation = 1.2;
    EXPECT_FALSE(adjusted.isUnedited());
}

TEST(PhotoProjectTests, UpdateWithAnEqualSnapshotLeavesBothHistories)
{
    PhotoProject photo = newPhoto();
    photo.update(snapshot("a.png"));
    photo.update(snapshot("b.png"));
    photo.undo();
    ASSERT_EQ(photo.redoHistory.size(), 1);

    const PhotoProject before = photo;
    photo.update(photo.edit);
    // Updating with the current edit is a no-op: both the undo entry and the one redo entry
    // survive.
    EXPECT_EQ(photo, before);
}

TEST(PhotoProjectTests, UndoHistoryKeepsTheNewestThirty)
{
    PhotoProject photo = newPhoto();
    photo.redoHistory.append(snapshot("stale.png"));
    // 31 updates push 31 previous edits, the first being the original; the cap of 30 drops that
    // oldest entry, and the first update also discards the stale redo entry.
    for (int i = 1; i <= 31; ++i)
        photo.update(snapshot(QString("edit-%1.png").arg(i)));

    ASSERT_EQ(photo.undoHistory.size(), PhotoProject::maximumUndoCount);
    EXPECT_EQ(photo.undoHistory.front().workingAsset, "edit-1.png") << "the original state fell off the front";
    EXPECT_EQ(photo.undoHistory.back().workingAsset, "edit-30.png");
    EXPECT_EQ(photo.edit.workingAsset, "edit-31.png");
    EXPECT_TRUE(photo.redoHistory.isEmpty());
}

TEST(PhotoProjectTests, UndoAndRedoMoveSnapshotsBetweenTheHistories)
{
    PhotoProject photo = newPhoto();
    const PhotoProject untouched = photo;
    photo.undo();
    photo.redo();
    // Undo and redo on empty histories leave the project exactly as it was.
    EXPECT_EQ(photo, untouched) << "nothing to undo or redo changes nothing";

    photo.update(snapshot("a.png"));
    photo.update(snapshot("b.png", "b-cut.png", 1));
    const PhotoProject edited = photo;

    photo.undo();
    EXPECT_EQ(photo.edit, snapshot("a.png"));
    // Undo moves the current edit, including its cutout and exposure, to the redo history and
    // restores the previous snapshot.
    EXPECT_EQ(photo.redoHistory, QList { snapshot("b.png", "b-cut.png", 1) });
    photo.undo();
    EXPECT_EQ(photo.edit, snapshot("original.png"));
    EXPECT_TRUE(photo.undoHistory.isEmpty());

    photo.redo();
    photo.redo();
    // Two redos restore the edited state in full, histories included, not only the current
    // snapshot.
    EXPECT_EQ(photo, edited);

    photo.undo();
    photo.update(snapshot("c.png"));
    EXPECT_TRUE(photo.redoHistory.isEmpty()) << "a new edit drops what was undone";
}

TEST(PhotoProjectTests, AssetsCoverEveryHistoryAndTheRecipeAssets)
{
    PhotoProject photo = newPhoto();
    photo.update(snapshot("working.png", "old-cutout.png"));
    EditSnapshot current = snapshot("working.png", "new-cutout.png");
    current.recipe.background = PhotoBackground::image;
    current.recipe.backgroundAsset = "background.png";
    current.recipe.logoAsset = "logo.png";
    photo.update(current);
    photo.update(snapshot("redone.png"));
    // After this undo, the current edit is the recipe snapshot, the undo history holds the
    // original and old-cutout snapshots, and redo holds redone.png, so all of them contribute
    // assets.
    photo.undo();

    EXPECT_EQ(photo.assets(),
        (QSet<QString> { "original.png", "working.png", "old-cutout.png", "new-cutout.png", "background.png",
            "logo.png", "redone.png" }));

    PhotoLibrary library;
    library.projects.append(photo);
    PhotoTemplate look { QUuid::createUuid(), "Look", EditRecipe(), QDateTime::currentDateTimeUtc() };
    look.recipe.logoAsset = "template-logo.png";
    library.templates.append(look);
    EXPECT_TRUE(library.assets().contains("old-cutout.png"));
    EXPECT_TRUE(library.assets().contains("template-logo.png"));
    // 8 is the project's seven names plus the template logo; assets() is a set, so the name shared
    // by two snapshots is counted once.
    EXPECT_EQ(library.assets().size(), 8);
}

TEST(PhotoProjectTests, SubjectAssetFollowsTheRecipeBackground)
{
    EditRecipe white;
    white.background = PhotoBackground::white;
    EXPECT_EQ(snapshot("w.png").subjectAsset(white), "w.png");
    EXPECT_EQ(snapshot("w.png", "c.png").subjectAsset(white), "c.png");
    // With a white background the cutout is preferred when present, otherwise the working asset;
    // the default background returns the working asset even when a cutout exists.
    EXPECT_EQ(snapshot("w.png", "c.png").subjectAsset(EditRecipe()), "w.png")
        << "the original background shows the photo";
}
