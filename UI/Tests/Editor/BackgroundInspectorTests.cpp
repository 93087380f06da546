// The background inspector over a real photo store and editing session: the swatch row and
// what it shows selected, colours that change only the background and save once, and picked
// photos that become the background through a queued step, with the draft of the moment the
// step starts, even after the inspector has gone.

#include "AISceneView.h"
#include "BackgroundFill.h"
#include "BackgroundInspector.h"
#include "BackgroundSwatches.h"
#include "BackgroundTestSupport.h"
#include "EditorSession.h"
#include "RecipeSlider.h"
#include "RecordingFeedback.h"
#include "SensoryFeedback.h"
#include "SheetButtons.h"
#include "StoreTestSupport.h"
#include "SwatchLabel.h"

#include <QTest>

using namespace corvia;
using namespace corvia::testing;
using Call = GatedStorage::Call;

namespace {

class BackgroundInspectorTest : public BackgroundStoreTest {
protected:
    // Opens the first photo of the library, its recipe showing `background`.
    void open(PhotoBackground background = PhotoBackground::original)
    {
        stored.projects[0].edit.recipe.background = background;
        if (background == PhotoBackground::image)
            stored.projects[0].edit.recipe.backgroundAsset = QStringLiteral("backdrop.png");
        openStoreWithImages();
        id = store->library().projects[0].id;
        // The stored recipe is taken before the session opens, so tests can compare the draft
        // against what the photo had on disk.
        initial = recipe();
        session = EditorSession::create(*store, id);
        inspector = std::make_unique<BackgroundInspector>(session, chooser, playground);
        inspector->resize(420, 240);
        inspector->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(inspector.get()));
    }
    // The inspector is dropped before the session, and the session before the base teardown.
    // Looping tests also call this between cases.
    void TearDown() override
    {
        inspector.reset();
        session.reset();
        BackgroundStoreTest::TearDown();
    }
    EditRecipe recipe() const { return store->project(id)->edit.recipe; }
    // Counts save calls that reached the inner storage, so saves still held by GatedStorage are
    // not yet counted.
    int saves() const { return storage->inner().callCount(Call::save); }
    void drain()
    {
        waitUntil([this] { return !session->isWorking(); });
        settle();
    }
    // Clicks "Photo" and picks `item` in the chooser.
    void pick(const std::shared_ptr<PickedPhoto>& item)
    {
        click(inspector->photoSwatch());
        ASSERT_TRUE(inspector->choosesPhoto());
        ASSERT_TRUE(chooser->isShowing());
        chooser->answer({ item });
        EXPECT_FALSE(inspector->choosesPhoto());
    }
    // The swatches of the row in their order: the colours, then the extras.
    QList<SwatchLabel*> rowSwatches() const
    {
        QList<SwatchLabel*> found;
        for (int index = 0; index < inspector->swatches()->grid()->count(); ++index)
            found << qobject_cast<SwatchLabel*>(inspector->swatches()->grid()->itemAt(index)->widget());
        return found;
    }

    std::shared_ptr<ScriptedChooser> chooser = std::make_shared<ScriptedChooser>();
    std::shared_ptr<ScriptedPlayground> playground = std::make_shared<ScriptedPlayground>();
    QUuid id;
    EditRecipe initial;
    std::shared_ptr<EditorSession> session;
    std::unique_ptr<BackgroundInspector> inspector;
};

} // namespace

TEST_F(BackgroundInspectorTest, ShowsEightSwatchesInTheirOrder)
{
    open();
    EXPECT_EQ(inspector->swatches()->objectName(), QStringLiteral("corvia.backgrounds"));
    const struct {
        const char* title;
        const char* identifier;
        const char* accessibleName;
    } expected[] = {
        { "Original", "corvia.background.original", "Original" },
        { "Transparent", "corvia.background.transparent", "Transparent" },
        { "White", "corvia.background.white", "White" },
        { "Lilac", "corvia.background.lilac", "Lilac" },
        { "Peach", "corvia.background.peach", "Peach" },
        { "Charcoal", "corvia.background.charcoal", "Charcoal" },
        { "Photo", "corvia.background.photo", "Photo background" },
        { "AI Scene", "corvia.background.scene", "AI Scene" },
    };
    const QList<SwatchLabel*> swatches = rowSwatches();
    // Six backgrounds with colour swatches, then Photo and AI Scene. Photo's accessible name,
    // "Photo background", differs from its title.
    ASSERT_EQ(swatches.size(), 8);
    for (int index = 0; index < 8; ++index) {
        SCOPED_TRACE(expected[index].identifier);
        ASSERT_NE(swatches[index], nullptr);
        EXPECT_EQ(swatches[index]->title(), QString::fromUtf8(expected[index].title));
        EXPECT_EQ(swatches[index]->objectName(), QString::fromUtf8(expected[index].identifier));
        EXPECT_EQ(swatches[index]->accessibleName(), QString::fromUtf8(expected[index].accessibleName));
    }
    // The picture background has no colour swatch: "Photo" stands for it.
    EXPECT_EQ(inspector->swatches()->swatch(PhotoBackground::image), nullptr);
    EXPECT_EQ(inspector->shadowSlider()->track()->objectName(), QStringLiteral("corvia.slider.shadow"));
}

TEST_F(BackgroundInspectorTest, SelectsTheDraftsBackgroundAndTurnsTheShadowOffOnlyOnTheOriginal)
{
    // The image background selects the Photo swatch, since it has no swatch of its own. Every
    // other background selects the swatch named after its string form.
    for (const PhotoBackground background : Platform::allCases<PhotoBackground>()) {
        SCOPED_TRACE(Platform::toString(background).toStdString());
        open(background);
        QStringList selected;
        for (SwatchLabel* swatch : rowSwatches()) {
            if (swatch->isSelected())
                selected << swatch->objectName();
        }
        const QString expected = QStringLiteral("corvia.background.")
            + (background == PhotoBackground::image ? QStringLiteral("photo") : Platform::toString(background));
        EXPECT_EQ(selected, QStringList { expected });
        // The shadow slider is disabled only on the original background.
        EXPECT_EQ(inspector->shadowSlider()->isEnabled(), background != PhotoBackground::original);
        TearDown();
    }
}

TEST_F(BackgroundInspectorTest, AColourChangesOnlyTheBackgroundAndCommitsEachTime)
{
    RecordingFeedback feedback;
    stored.projects[0].edit.recipe.shadow = 0.4;
    // A picture kept from earlier stays in the draft under a colour.
    stored.projects[0].edit.recipe.backgroundAsset = QStringLiteral("backdrop.png");
    open(PhotoBackground::peach);
    // Taken after open, so the first click's single save is measured from here.
    const int savesBefore = saves();
    click(inspector->swatches()->swatch(PhotoBackground::white));
    EditRecipe expected = initial;
    expected.background = PhotoBackground::white;
    // Only the background changes: the shadow and the kept backgroundAsset stay as they were.
    EXPECT_EQ(session->draft(), expected);
    EXPECT_TRUE(inspector->swatches()->swatch(PhotoBackground::white)->isSelected());
    EXPECT_FALSE(inspector->swatches()->swatch(PhotoBackground::peach)->isSelected());
    EXPECT_EQ(feedback.selections, 1);
    EXPECT_TRUE(session->isWorking()) << "the choice is committed";
    drain();
    EXPECT_EQ(saves(), savesBefore + 1);
    EXPECT_EQ(recipe(), expected);

    // The same colour again still commits; the session then finds nothing to save.
    click(inspector->swatches()->swatch(PhotoBackground::white));
    // Clicking the already-chosen colour still queues a commit but writes nothing, and plays no
    // second feedback.
    EXPECT_TRUE(session->isWorking());
    drain();
    EXPECT_EQ(saves(), savesBefore + 1);
    EXPECT_EQ(feedback.selections, 1);

    // Back to the original photo turns the shadow off.
    click(inspector->swatches()->swatch(PhotoBackground::original));
    EXPECT_FALSE(inspector->shadowSlider()->isEnabled());
    drain();
    EXPECT_EQ(recipe().background, PhotoBackground::original);
}

TEST_F(BackgroundInspectorTest, APickedPhotoIsImportedWithTheDraftOfTheMomentItsStepStarts)
{
    open(PhotoBackground::white);
    // Another photo's edit, held in its save, keeps the store busy: the picture's step waits.
    storage->hold(Call::save);
    EditRecipe other = store->library().projects[1].edit.recipe;
    other.exposure = 1;
    ASSERT_TRUE(store->edit({ store->library().projects[1].id }, RecipeChange::replace(other)).has_value());
    // Waits until the other edit's save is actually held before picking, so the pick is sure to
    // queue behind it.
    waitUntil([this] { return storage->heldCount(Call::save) == 1; });

    pick(std::make_shared<ScriptedPick>(QByteArray("backdrop")));
    EXPECT_EQ(chooser->requests.value(0).selection, PhotoPickerRequest::Selection::single);
    EXPECT_EQ(chooser->requests.value(0).title, "Choose a Background Photo");
    // The session works from the moment the step is queued.
    waitUntil([this] { return session->isWorking(); });
    // A change made while the step waits and not saved yet, as during a drag of the slider.
    EditRecipe dragging = session->draft();
    dragging.shadow = 0.7;
    session->setDraft(dragging);
    // No import yet, because the held save still blocks the queue.
    EXPECT_EQ(imports(), 0);

    storage->release(Call::save);
    drain();
    EXPECT_EQ(imports(), 1);
    EXPECT_EQ(store->progress(), QStringLiteral("Adding background"));
    const EditRecipe stored = recipe();
    EXPECT_EQ(stored.background, PhotoBackground::image);
    // The stored shadow is 0.7, so the step took the draft as it stood when it started, not when
    // it was queued.
    EXPECT_DOUBLE_EQ(stored.shadow, 0.7);
    ASSERT_TRUE(stored.backgroundAsset.has_value());
    // The imported bytes are stored in their normalised form under the new asset.
    EXPECT_EQ(storage->inner().assets().value(*stored.backgroundAsset), QByteArray("normalized:backdrop"));
    // After the step the draft follows the stored recipe, so "Photo" shows as chosen.
    EXPECT_EQ(session->draft(), stored);
    EXPECT_TRUE(inspector->photoSwatch()->isSelected());
    EXPECT_FALSE(inspector->swatches()->swatch(PhotoBackground::white)->isSelected());
}

TEST_F(BackgroundInspectorTest, PickingTheSamePhotoTwiceImportsItTwice)
{
    open();
    // The undo count before the picks, to show that each import adds its own step.
    const qsizetype steps = store->project(id)->undoHistory.size();
    const auto item = std::make_shared<ScriptedPick>(QByteArray("same"));
    pick(item);
    pick(item);
    // Picking the same item twice is not merged: two imports and two undo steps follow.
    waitUntil([this] { return imports() == 2; });
    drain();
    EXPECT_EQ(imports(), 2);
    EXPECT_EQ(recipe().background, PhotoBackground::image);
    EXPECT_EQ(store->project(id)->undoHistory.size(), steps + 2);
}

TEST_F(BackgroundInspectorTest, APickThatGivesNoPhotoShowsWhyAndQueuesNothing)
{
    const QString unreadable
        = QStringLiteral("This file could not be opened as a photo. Choose a JPEG, PNG, or HEIC image.");
    // With empty data, the store shows the generic unreadable message. When the read fails, the
    // pick's own message is shown exactly as given.
    const struct {
        const char* name;
        std::shared_ptr<PickedPhoto> item;
        QString message;
    } cases[] = {
        { "no data", std::make_shared<ScriptedPick>(QByteArray()), unreadable },
        { "read fails", std::make_shared<ScriptedPick>(QByteArray(), QStringLiteral("Unable to read shoe.heic: gone")),
            QStringLiteral("Unable to read shoe.heic: gone") },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        open(PhotoBackground::peach);
        const int savesBefore = saves();
        pick(c.item);
        waitUntil([this] { return store->errorMessage().has_value(); });
        EXPECT_EQ(store->errorMessage(), c.message);
        // Nothing is queued for a failed pick, so after settling there is no import, no save, and
        // the draft is unchanged.
        EXPECT_FALSE(session->isWorking());
        settle();
        EXPECT_EQ(imports(), 0);
        EXPECT_EQ(saves(), savesBefore);
        EXPECT_EQ(session->draft(), initial);
        TearDown();
    }
}

TEST_F(BackgroundInspectorTest, ClosingThePickerChangesNothing)
{
    open();
    click(inspector->photoSwatch());
    // An empty answer is a closed picker. The inspector leaves its choosing state, and after a
    // short wait nothing is queued, nothing changed and no error is shown.
    chooser->answer({});
    EXPECT_FALSE(inspector->choosesPhoto());
    QTest::qWait(20);
    EXPECT_FALSE(session->isWorking());
    EXPECT_EQ(session->draft(), initial);
    EXPECT_FALSE(store->errorMessage().has_value());
}

TEST_F(BackgroundInspectorTest, AReadStillRunningWhenTheInspectorGoesStillImports)
{
    open();
    // This pick delivers its data only when item->open() is called, which happens after the
    // inspector is destroyed.
    const auto item = std::make_shared<ScriptedPick>(QByteArray("late"), std::nullopt, true);
    pick(item);
    // The read finishes with no inspector left, and the import still runs and sets the image
    // background.
    inspector.reset();
    item->open();
    waitUntil([this] { return imports() == 1; });
    drain();
    EXPECT_EQ(recipe().background, PhotoBackground::image);
}

TEST_F(BackgroundInspectorTest, AISceneOpensTheSheetAndIsNeverSelected)
{
    // Opens on a picture background, yet the AI Scene swatch starts unselected; it only opens the
    // sheet.
    open(PhotoBackground::image);
    EXPECT_FALSE(inspector->sceneSwatch()->isSelected());
    click(inspector->sceneSwatch());
    ASSERT_TRUE(inspector->showsScene());
    AISceneView* sheet = inspector->sceneSheet();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(sheet));
    EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);
    // The sheet opens window-modal at AISceneView::mediumHeight.
    EXPECT_EQ(sheet->height(), AISceneView::mediumHeight);
    // Closing it is the sheet's own business: no change follows.
    click(sheet->doneButton());
    EXPECT_FALSE(inspector->showsScene());
    EXPECT_FALSE(session->isWorking());
    EXPECT_FALSE(inspector->sceneSwatch()->isSelected());
}
