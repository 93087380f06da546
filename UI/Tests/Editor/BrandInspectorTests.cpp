// The brand inspector over a real photo store and editing session: the caption is shown while
// typed and saved only when the field is left, never holds more than 160 characters, and the
// logo is added through a queued step with the draft of its turn, removed without losing its
// size and place, and reported when the pick gives nothing.

#include "BrandInspector.h"
#include "Graphemes.h"
#include "PositionMenu.h"
#include "SegmentedPicker.h"
#include "SessionInspectorTest.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

using namespace corvia;
using namespace corvia::testing;
using Call = GatedStorage::Call;

namespace {

// Fixture for the brand inspector tests. The one scripted chooser is shared with every inspector
// it makes, so the requests the test reads and the answers it gives belong to the inspector under
// test.
class BrandInspectorTest : public SessionInspectorTest<BrandInspector> {
protected:
    // Each inspector gets the fixture's session and chooser. The caption-limit test calls this
    // itself, after it connects to the session, to replace the current inspector.
    std::unique_ptr<BrandInspector> makeInspector() override
    {
        return std::make_unique<BrandInspector>(session, chooser);
    }
    // Opens a photo with the default recipe, with a logo when `logo` is set.
    void openWith(bool logo = false)
    {
        // A default-constructed recipe, so the first stored photo starts from defaults whatever it
        // held before. Only the logo asset is set, and only when asked.
        EditRecipe recipe;
        if (logo)
            recipe.logoAsset = QStringLiteral("backdrop.png");
        // This is written into the stored library before open(), so the photo is opened with it
        // and `initial` reflects it.
        stored.projects[0].edit.recipe = recipe;
        open();
    }
    // Shows the logo controls and picks `item` in the chooser.
    void pickLogo(const std::shared_ptr<PickedPhoto>& item)
    {
        // The logo part is chosen first, so the add button clicked is on the controls being shown.
        inspector->setPart(BrandInspector::Part::logo);
        click(inspector->addLogoButton());
        // choosesLogo() is true from the click until the chooser answers. answer() runs the
        // callback the inspector gave to present() and clears it, so the chooser shows nothing
        // afterwards.
        ASSERT_TRUE(inspector->choosesLogo());
        ASSERT_TRUE(chooser->isShowing());
        chooser->answer({ item });
        EXPECT_FALSE(inspector->choosesLogo());
    }
    // Visibility is judged relative to the inspector, so a control hidden inside it counts as not
    // shown even when the inspector itself is not on screen.
    bool shows(QWidget* widget) const { return widget->isVisibleTo(inspector.get()); }

    std::shared_ptr<ScriptedChooser> chooser = std::make_shared<ScriptedChooser>();
};

} // namespace

TEST_F(BrandInspectorTest, OpensOnTheCaptionAndSwitchesToTheLogo)
{
    openWith();
    EXPECT_EQ(inspector->part(), BrandInspector::Part::text);
    EXPECT_EQ(inspector->partPicker()->objectName(), QStringLiteral("corvia.brand.part"));
    // Segments are indexed by the integer value of BrandInspector::Part.
    QAbstractButton* logo = inspector->partPicker()->segment(int(BrandInspector::Part::logo));
    ASSERT_NE(logo, nullptr);
    EXPECT_EQ(logo->text(), QStringLiteral("Logo"));
    EXPECT_TRUE(inspector->partPicker()->segment(int(BrandInspector::Part::text))->isChecked());
    EXPECT_TRUE(shows(inspector->textControls()));
    EXPECT_FALSE(shows(inspector->logoControls()));
    EXPECT_EQ(inspector->captionField()->placeholderText(), QStringLiteral("Add a caption"));
    // The default recipe's caption sits at the bottom.
    EXPECT_EQ(inspector->captionPosition()->currentText(), QStringLiteral("Bottom"));
    EXPECT_EQ(inspector->captionSize()->track()->objectName(), QStringLiteral("corvia.slider.caption-size"));
    EXPECT_EQ(inspector->captionSize()->readoutText(), QString());

    click(logo);
    EXPECT_EQ(inspector->part(), BrandInspector::Part::logo);
    EXPECT_FALSE(shows(inspector->textControls()));
    EXPECT_TRUE(shows(inspector->logoControls()));
    // Changing the part touches neither the draft nor the saving state.
    EXPECT_EQ(session->draft(), initial);
    EXPECT_FALSE(session->isWorking());
}

TEST_F(BrandInspectorTest, APastedCaptionKeepsItsFirst160Characters)
{
    // Each case's unit is one character made of more than one code unit: e followed by a combining
    // mark, and the emoji case. The limit is counted with characterCount, not QString::size(). For
    // example, 200 accented units are 400 code units, and the 160 kept are 320.
    const QString accented = QStringLiteral("e") + QChar(0x0301);
    const QString thumb = QString::fromUtf8("\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD");
    const struct {
        const char* name;
        QString unit;
        int count;
    } cases[] = {
        { "200 letters", QStringLiteral("a"), 200 },
        { "200 accented letters", accented, 200 },
        { "200 emoji with skin tone", thumb, 200 },
        { "160 letters", QStringLiteral("b"), 160 },
    };
    openWith();
    // The longest caption any draft held, seen as the editor's canvas sees it: it follows the
    // session from before the inspector is made.
    int longest = 0;
    // `watching` is the connection's context object, so the lambda is disconnected when the test
    // ends, before `longest` goes out of scope.
    QObject watching;
    QObject::connect(session.get(), &EditorSession::draftChanged, &watching,
        [&] { longest = std::max(longest, characterCount(session->draft().caption)); });
    inspector = makeInspector();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The field and the draft are both emptied, so each case inserts into an empty caption.
        // insert() behaves like a paste of the whole repeated text at once.
        inspector->captionField()->clear();
        changeDraft([](EditRecipe& draft) { draft.caption.clear(); });
        inspector->captionField()->insert(c.unit.repeated(c.count));
        // `longest` covers every draft emitted so far, so a draft over 160 characters fails this
        // check even if it existed only briefly before being cut.
        EXPECT_LE(longest, 160);
        // 200 gives 160 kept characters; the 160-letter case is exactly at the limit and must come
        // through uncut.
        const QString kept = c.unit.repeated(std::min(c.count, 160));
        EXPECT_EQ(session->draft().caption, kept);
        EXPECT_EQ(characterCount(session->draft().caption), std::min(c.count, 160));
        EXPECT_EQ(inspector->captionField()->text(), kept);
        EXPECT_FALSE(session->isWorking()) << "the cut is not saved on its own";
    }
    // Set from elsewhere, a long caption is cut the same way.
    changeDraft([&thumb](EditRecipe& draft) { draft.caption = thumb.repeated(170); });
    EXPECT_EQ(session->draft().caption, thumb.repeated(160));
    EXPECT_NO_THROW(session->draft().validated());
}

TEST_F(BrandInspectorTest, TypingShowsTheCaptionAndSavesItOnlyWhenTheFieldIsDone)
{
    openWith();
    // The window must be active for focus changes to reach the field; the save-on-leave check
    // below depends on them.
    inspector->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(inspector.get()));
    QLineEdit* field = inspector->captionField();
    field->setFocus();
    // Saves are counted relative to this point, so any saves made while opening do not count.
    const int savesBefore = saves();
    QTest::keyClicks(field, QStringLiteral("Blue mug"));
    EXPECT_EQ(session->draft().caption, QStringLiteral("Blue mug"));
    EXPECT_FALSE(session->isWorking());
    // Return ends editing, and that is what starts the save. Typing alone changed only the draft.
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_TRUE(session->isWorking());
    drain();
    EXPECT_EQ(saves(), savesBefore + 1);
    EXPECT_EQ(recipe().caption, QStringLiteral("Blue mug"));

    // Leaving the field saves too.
    QTest::keyClicks(field, QStringLiteral(", 350 ml"));
    EXPECT_FALSE(session->isWorking());
    // Moving focus to the light-text toggle takes it from the field, which ends editing as Return
    // did.
    inspector->lightText()->setFocus();
    EXPECT_FALSE(field->hasFocus());
    EXPECT_TRUE(session->isWorking());
    drain();
    EXPECT_EQ(recipe().caption, QStringLiteral("Blue mug, 350 ml"));
    EXPECT_EQ(saves(), savesBefore + 2);
}

TEST_F(BrandInspectorTest, LightTextAndAPlaceAreSavedAtOnce)
{
    openWith();
    const int savesBefore = saves();
    // Unlike the caption, the toggle starts a save at once, without any focus change.
    click(inspector->lightText());
    EXPECT_TRUE(session->draft().captionIsLight);
    EXPECT_TRUE(session->isWorking());
    drain();
    EXPECT_TRUE(recipe().captionIsLight);
    EXPECT_EQ(saves(), savesBefore + 1);

    // The place already shown changes nothing; another one moves the caption exactly there.
    inspector->captionPosition()->choose(QStringLiteral("bottom"));
    EXPECT_FALSE(session->isWorking());
    inspector->captionPosition()->choose(QStringLiteral("top-left"));
    // The top-left place puts the caption at exactly this point.
    EXPECT_EQ(session->draft().captionPosition, (PhotoPoint { 0.15, 0.12 }));
    drain();
    EXPECT_EQ(recipe().captionPosition, (PhotoPoint { 0.15, 0.12 }));
    EXPECT_EQ(saves(), savesBefore + 2);

    // A drag on the canvas leaves the caption off the places.
    changeDraft([](EditRecipe& draft) { draft.captionPosition = { 0.5, 0.5000001 }; });
    EXPECT_EQ(inspector->captionPosition()->currentText(), QStringLiteral("Custom"));
}

TEST_F(BrandInspectorTest, TheLogoControlsFollowWhetherThereIsALogo)
{
    // Both cases run in one test, so the expectations can be written once with `logo` deciding
    // each one.
    for (const bool logo : { false, true }) {
        SCOPED_TRACE(logo ? "with a logo" : "without a logo");
        openWith(logo);
        inspector->setPart(BrandInspector::Part::logo);
        EXPECT_EQ(inspector->addLogoButton()->objectName(), QStringLiteral("corvia.logo.add"));
        EXPECT_EQ(
            inspector->addLogoButton()->text(), logo ? QStringLiteral("Replace Logo…") : QStringLiteral("Add Logo…"));
        EXPECT_EQ(shows(inspector->removeLogoButton()), logo);
        EXPECT_EQ(shows(inspector->logoPosition()), logo);
        EXPECT_EQ(shows(inspector->logoSize()), logo);
        EXPECT_EQ(shows(inspector->logoNoteLabel()), !logo);
        // The note's text is the same in both cases; only its visibility follows the logo.
        EXPECT_EQ(inspector->logoNoteLabel()->text(), BrandInspector::logoNote());
        EXPECT_EQ(inspector->logoPosition()->objectName(), QStringLiteral("corvia.logo.position"));
        EXPECT_EQ(inspector->logoPosition()->currentText(), QStringLiteral("Top Right"));
        EXPECT_EQ(inspector->logoSize()->track()->objectName(), QStringLiteral("corvia.slider.logo-size"));
        // TearDown ends this iteration's store, session and inspector, so the next openWith starts
        // again from the stored library.
        TearDown();
    }
}

TEST_F(BrandInspectorTest, RemoveKeepsTheLogosSizeAndPlace)
{
    // Set directly rather than through openWith, so the size and place differ from the defaults
    // and their survival can be seen.
    stored.projects[0].edit.recipe.logoAsset = QStringLiteral("backdrop.png");
    stored.projects[0].edit.recipe.logoSize = 0.3;
    stored.projects[0].edit.recipe.logoPosition = { 0.15, 0.9 };
    open();
    inspector->setPart(BrandInspector::Part::logo);
    click(inspector->removeLogoButton());
    EXPECT_FALSE(session->draft().logoAsset.has_value());
    EXPECT_FALSE(shows(inspector->removeLogoButton()));
    EXPECT_TRUE(shows(inspector->logoNoteLabel()));
    EXPECT_EQ(inspector->addLogoButton()->text(), QStringLiteral("Add Logo…"));
    drain();
    // The saved recipe must equal the opened one except for the logo asset.
    EditRecipe expected = initial;
    expected.logoAsset.reset();
    EXPECT_EQ(recipe(), expected);
    EXPECT_EQ(recipe().logoSize, 0.3);
    EXPECT_EQ(recipe().logoPosition, (PhotoPoint { 0.15, 0.9 }));
}

TEST_F(BrandInspectorTest, APickedLogoIsImportedBehindTheRunningOperationWithTheDraftOfItsTurn)
{
    openWith();
    // Saves are held, so the edit of the second photo stays running and occupies the store until
    // release.
    storage->hold(Call::save);
    EditRecipe other = store->library().projects[1].edit.recipe;
    other.exposure = 1;
    ASSERT_TRUE(store->edit({ store->library().projects[1].id }, RecipeChange::replace(other)).has_value());
    // Exactly one held save means the other photo's operation is running, so the logo step must
    // queue behind it.
    waitUntil([this] { return storage->heldCount(Call::save) == 1; });

    pickLogo(std::make_shared<ScriptedPick>(QByteArray("logo")));
    EXPECT_EQ(chooser->requests.value(0).selection, PhotoPickerRequest::Selection::single);
    EXPECT_EQ(chooser->requests.value(0).title, "Choose a Logo");
    // The session counts as working as soon as the import step is queued, before any import
    // starts.
    waitUntil([this] { return session->isWorking(); });
    // Typed while the step waits, not saved yet.
    changeDraft([](EditRecipe& draft) { draft.caption = QStringLiteral("New"); });
    // Nothing has been normalized yet: the step is waiting behind the held save.
    EXPECT_EQ(imports(), 0);

    storage->release(Call::save);
    drain();
    EXPECT_EQ(imports(), 1);
    EXPECT_EQ(store->progress(), QStringLiteral("Adding logo"));
    const EditRecipe saved = recipe();
    ASSERT_TRUE(saved.logoAsset.has_value());
    // The in-memory processor's normalized output is the input prefixed with "normalized:", so
    // this shows the picked bytes were imported.
    EXPECT_EQ(storage->inner().assets().value(*saved.logoAsset), QByteArray("normalized:logo"));
    // The caption typed while the step waited is saved with the logo, which shows the step used
    // the draft of its turn rather than the draft at the time of the pick.
    EXPECT_EQ(saved.caption, QStringLiteral("New"));
    EXPECT_EQ(saved.background, initial.background);
    EXPECT_EQ(session->draft(), saved);
    EXPECT_EQ(inspector->addLogoButton()->text(), QStringLiteral("Replace Logo…"));
    EXPECT_TRUE(shows(inspector->logoPosition()));
}

TEST_F(BrandInspectorTest, ALogoStillLoadingWhenTheToolChangesIsImportedAfterwards)
{
    openWith();
    // This item blocks in data() until open(), so the read is still pending when the inspector is
    // destroyed.
    const auto item = std::make_shared<ScriptedPick>(QByteArray("late"), std::nullopt, true);
    pickLogo(item);
    // The inspector goes away with the read unfinished, and the import still happens afterwards.
    inspector.reset();
    item->open();
    waitUntil([this] { return imports() == 1; });
    drain();
    EXPECT_TRUE(recipe().logoAsset.has_value());
}

TEST_F(BrandInspectorTest, APickWithNoDataShowsWhyAndQueuesNothing)
{
    openWith();
    const int savesBefore = saves();
    // An item whose bytes are empty: the inspector reports it instead of queuing a step.
    pickLogo(std::make_shared<ScriptedPick>(QByteArray()));
    waitUntil([this] { return store->errorMessage().has_value(); });
    EXPECT_EQ(store->errorMessage(),
        QStringLiteral("This file could not be opened as a photo. Choose a JPEG, PNG, or HEIC image."));
    EXPECT_FALSE(session->isWorking());
    // settle() lets anything late run, so the zero counts below are final rather than early.
    settle();
    EXPECT_EQ(imports(), 0);
    EXPECT_EQ(saves(), savesBefore);
    EXPECT_EQ(session->draft(), initial);
}
