/*
 * Store change operations are tested on the shared StoreTest fixture: cleanName's trimming,
 * fallback and length limit, renaming photos and templates, undo and redo, deleting photos and
 * templates, saving templates and updating settings. Each operation's handle is passed to finish
 * before the checks. Results are then read both from store->library() and from the wrapped
 * storage's saved library, assets and call counts. The revision counts commits, so it shows which
 * calls saved. Calls on ids the library lacks leave it at 0 and never reach save, and failures are
 * read from errorMessage rather than caught.
 */
#include "StoreTestSupport.h"

#include "CleanName.h"
#include "PhotoError.h"

#include <QSignalSpy>

using namespace corvia;
using namespace corvia::testing;
using Call = GatedStorage::Call;

TEST(CleanNameTest, TrimsFallsBackAndLimitsTo80Characters)
{
    // Each string is one visible character built from several code points: the joined family
    // emoji, and "e" followed by a combining accent.
    const QString family = QStringLiteral("👨‍👩‍👧");
    const QString accented = QStringLiteral("e\u0301");
    struct Case {
        QString name;
        QString expected;
    };
    // The limit counts visible characters, so 81 families become 80 and 90 accented letters become
    // 80 without splitting one; null or whitespace-only names fall back to "Old", and exactly 80
    // is kept whole.
    const Case cases[] {
        { QString(), QStringLiteral("Old") },
        { QStringLiteral(" \n\t \r\n"), QStringLiteral("Old") },
        { QStringLiteral("  Blue vase \n"), QStringLiteral("Blue vase") },
        { QString(100, QLatin1Char('a')), QString(80, QLatin1Char('a')) },
        { QString(80, QLatin1Char('b')), QString(80, QLatin1Char('b')) },
        { family.repeated(81), family.repeated(80) },
        { accented.repeated(90), accented.repeated(80) },
    };
    for (const Case& item : cases)
        EXPECT_EQ(cleanName(item.name, QStringLiteral("Old")), item.expected) << item.name.toStdString();
}

TEST_F(StoreTest, RenameCleansTheNameAndKeepsItWhenBlank)
{
    openStore();
    const QUuid id = store->library().projects[0].id;
    finish(store->rename(id, "  Blue vase  "));
    EXPECT_EQ(store->project(id)->name, QStringLiteral("Blue vase"));
    // A blank name keeps the earlier one, both in the store and in what storage saved.
    finish(store->rename(id, " \n "));
    EXPECT_EQ(store->project(id)->name, QStringLiteral("Blue vase"));
    EXPECT_EQ(storage->inner().stored().projects[0].name, QStringLiteral("Blue vase"));
}

TEST_F(StoreTest, UndoAndRedoMoveThroughThePhotosHistory)
{
    openStore();
    const PhotoProject photo = store->library().projects[1];
    // Undo takes the second photo's last step: its exposure returns to 0.0 and that step moves to
    // the redo history.
    finish(store->undo(photo.id));
    EXPECT_EQ(store->project(photo.id)->edit.recipe.exposure, 0.0);
    EXPECT_EQ(store->project(photo.id)->redoHistory.size(), 1);
    // The other photos are untouched.
    EXPECT_EQ(store->library().projects[0], storage->inner().stored().projects[0]);
    finish(store->redo(photo.id));
    EXPECT_EQ(store->project(photo.id)->edit, photo.edit);
    // Undo and redo each commit, so the revision reaches 2.
    EXPECT_EQ(store->library().revision, 2);

    // Nothing left to redo: the unchanged photo is committed all the same.
    finish(store->redo(photo.id));
    EXPECT_EQ(store->library().revision, 3);
}

TEST_F(StoreTest, ChangesToAMissingPhotoOrTemplateSaveNothing)
{
    openStore();
    const QUuid missing = QUuid::createUuid();
    // None of these calls finds its id, so nothing commits, nothing is saved and no error is
    // shown.
    finish(store->undo(missing));
    finish(store->rename(missing, "Vase"));
    finish(store->renameTemplate(missing, "Bright"));
    EXPECT_EQ(store->library().revision, 0);
    EXPECT_EQ(storage->inner().callCount(Call::save), 0);
    EXPECT_EQ(store->errorMessage(), std::nullopt);
}

TEST_F(StoreTest, DeleteRemovesPhotosTheirMarksAndTheirAssets)
{
    openStore();
    const PhotoLibrary before = store->library();
    // Storing every asset the library names lets the test see which ones the sweep removes.
    for (const QString& asset : before.assets())
        storage->inner().putAsset(asset, "bytes");
    // Photos 0 and 2 are marked; deleting photo 0 must drop only its own mark.
    PhotoStoreTestAccess::markNeedsAttention(*store, { before.projects[0].id, before.projects[2].id });
    QSignalSpy marks(store.get(), &PhotoStore::needsAttentionChanged);

    // The unknown id is ignored; the deletion still happens and the marks change once.
    finish(store->deletePhotos({ before.projects[0].id, QUuid::createUuid() }));
    EXPECT_EQ(store->library().projects, before.projects.mid(1));
    EXPECT_EQ(store->needsAttention(), QSet<QUuid> { before.projects[2].id });
    EXPECT_EQ(marks.count(), 1);
    EXPECT_FALSE(storage->inner().assets().contains(before.projects[0].originalAsset));
    EXPECT_TRUE(storage->inner().assets().contains(before.projects[1].originalAsset));
}

TEST_F(StoreTest, AFailedAssetSweepAfterADeletionKeepsTheDeletion)
{
    openStore();
    const QUuid id = store->library().projects[0].id;
    // The sweep runs after the deletion is saved, so its failure is shown as an error while the
    // deletion stays, in memory and in storage, where 3 photos become 2.
    storage->inner().failNext(
        Call::removeUnusedAssets, std::make_exception_ptr(PhotoError::processing(QStringLiteral("Sweep failed."))));
    finish(store->deletePhotos({ id }));
    EXPECT_FALSE(store->project(id).has_value());
    EXPECT_EQ(storage->inner().stored().projects.size(), 2);
    EXPECT_EQ(store->errorMessage(), QStringLiteral("Sweep failed."));
}

TEST_F(StoreTest, SaveTemplateValidatesAndNamesTheTemplate)
{
    openStore();
    EditRecipe recipe;
    recipe.exposure = 1;
    // A blank name falls back to "My template", and the new template gets a fresh id.
    finish(store->saveTemplate(" \n", recipe));
    ASSERT_EQ(store->library().templates.size(), 2);
    const PhotoTemplate saved = store->library().templates.last();
    EXPECT_EQ(saved.name, QStringLiteral("My template"));
    EXPECT_EQ(saved.recipe, recipe);
    EXPECT_FALSE(saved.id.isNull());
    EXPECT_EQ(store->photoTemplate(saved.id), saved);

    // An exposure of 100 fails validation: the template is not added and the invalid-recipe text
    // becomes the error.
    recipe.exposure = 100;
    finish(store->saveTemplate("Too bright", recipe));
    EXPECT_EQ(store->library().templates.size(), 2);
    EXPECT_EQ(store->errorMessage(), QString::fromUtf8(PhotoError::invalidRecipe().what()));
}

TEST_F(StoreTest, RenameTemplateCleansTheName)
{
    openStore();
    const QUuid id = store->library().templates[0].id;
    finish(store->renameTemplate(id, QString(90, QLatin1Char('x'))));
    EXPECT_EQ(store->photoTemplate(id)->name, QString(80, QLatin1Char('x')));
    // The empty name keeps the 80 x's yet still commits, so the revision reaches 2.
    finish(store->renameTemplate(id, ""));
    EXPECT_EQ(store->photoTemplate(id)->name, QString(80, QLatin1Char('x')));
    EXPECT_EQ(store->library().revision, 2);
}

TEST_F(StoreTest, DeletingTheTemplateForNewPhotosClearsItInTheSameCommit)
{
    // Changing stored before openStore shapes the library the store opens: the template uses an
    // image background and is the one chosen for new photos.
    stored.templates[0].recipe.background = PhotoBackground::image;
    stored.templates[0].recipe.backgroundAsset = QStringLiteral("backdrop.png");
    stored.settings.newPhotoTemplate = stored.templates[0].id;
    openStore();
    storage->inner().putAsset(QStringLiteral("backdrop.png"), "bytes");
    // A single commit removes the template, clears the setting and lets the backdrop asset be
    // swept.
    finish(store->deleteTemplate(stored.templates[0].id));
    EXPECT_TRUE(store->library().templates.isEmpty());
    EXPECT_EQ(store->library().settings.newPhotoTemplate, std::nullopt);
    EXPECT_EQ(store->library().revision, 1);
    EXPECT_FALSE(storage->inner().assets().contains(QStringLiteral("backdrop.png")));
}

TEST_F(StoreTest, UpdateSettingsSavesOnlyARealChange)
{
    openStore();
    const QUuid existing = store->library().templates[0].id;
    // Pointing at an unknown template is not a real change, so nothing is saved.
    finish(store->updateSettings([](PhotoSettings& settings) { settings.newPhotoTemplate = QUuid::createUuid(); }));
    EXPECT_EQ(store->library().revision, 0);
    EXPECT_EQ(storage->inner().callCount(Call::save), 0);

    finish(store->updateSettings([&](PhotoSettings& settings) { settings.newPhotoTemplate = existing; }));
    EXPECT_EQ(store->library().settings.newPhotoTemplate, existing);
    EXPECT_EQ(store->library().revision, 1);
    EXPECT_EQ(store->progress(), QStringLiteral("Saving settings"));
}
