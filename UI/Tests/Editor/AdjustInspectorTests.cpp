// The adjust inspector over a real photo store and editing session: the changed marks and the
// slider's readout follow the draft exactly, choosing an adjustment swaps the slider and touches
// nothing else, and Reset brings back the five neutral values in one save.

#include "AdjustInspector.h"
#include "ChoiceGrid.h"
#include "RecordingFeedback.h"
#include "SessionInspectorTest.h"
#include "SwatchLabel.h"

using namespace corvia;
using namespace corvia::testing;

namespace {

// Built on SessionInspectorTest, which provides open(), inspector, session, stored, initial,
// saves(), drain(), recipe() and changeDraft() as used below.
class AdjustInspectorTest : public SessionInspectorTest<AdjustInspector> {
protected:
    // Opens a photo whose recipe is untouched but for `change`.
    void openWith(const std::function<void(EditRecipe&)>& change = {})
    {
        EditRecipe recipe;
        // The caption and shadow are set away from their defaults so the tests can see that Reset
        // and choosing an adjustment leave fields outside the five alone.
        recipe.caption = QStringLiteral("Sale");
        recipe.shadow = 0.3;
        // Applied last, so a case can override any of the fields set above.
        if (change)
            change(recipe);
        stored.projects[0].edit.recipe = recipe;
        open();
    }
    // The adjustments whose choices read "Changed".
    QStringList changedChoices() const
    {
        QStringList changed;
        // Walks the adjustments in declaration order, so expected lists must follow that order
        // (warmth before sharpness) and use the names from Platform::toString, such as "exposure".
        for (const Adjustment adjustment : Platform::allCases<Adjustment>()) {
            if (inspector->choice(adjustment)->accessibleDescription() == AdjustInspector::changedValue())
                changed << Platform::toString(adjustment);
        }
        return changed;
    }
};

} // namespace

TEST_F(AdjustInspectorTest, ShowsFiveChoicesResetAndTheExposureSlider)
{
    openWith();
    EXPECT_EQ(inspector->choiceRow()->objectName(), QStringLiteral("corvia.adjustments"));
    const struct {
        const char* identifier;
        const char* title;
    } expected[] = {
        { "corvia.adjust.exposure", "Exposure" },
        { "corvia.adjust.saturation", "Color" },
        { "corvia.adjust.warmth", "Warmth" },
        { "corvia.adjust.sharpness", "Sharpness" },
        { "corvia.adjust.noise", "Noise" },
        { "corvia.adjust.reset", "Reset" },
    };
    ChoiceGrid* grid = inspector->choiceRow()->grid();
    // Six items: the five adjustments followed by Reset. Only the first, exposure, starts
    // selected.
    ASSERT_EQ(grid->count(), 6);
    for (int index = 0; index < 6; ++index) {
        auto* choice = qobject_cast<SwatchLabel*>(grid->itemAt(index)->widget());
        ASSERT_NE(choice, nullptr);
        EXPECT_EQ(choice->objectName(), QString::fromLatin1(expected[index].identifier));
        EXPECT_EQ(choice->title(), QString::fromLatin1(expected[index].title));
        EXPECT_EQ(choice->isSelected(), index == 0);
    }
    EXPECT_EQ(inspector->resetButton()->accessibleName(), QStringLiteral("Reset adjustments"));
    EXPECT_EQ(inspector->selected(), Adjustment::exposure);
    EXPECT_EQ(inspector->slider()->track()->objectName(), QStringLiteral("corvia.slider.exposure"));
    EXPECT_EQ(inspector->slider()->track()->accessibleName(), QStringLiteral("Exposure"));
    // The string form of an adjustment is its identifier, not its title, so parsing the title
    // "Exposure" finds nothing.
    EXPECT_EQ(Platform::fromString<Adjustment>(QStringLiteral("Exposure")), std::nullopt);
}

TEST_F(AdjustInspectorTest, TheReadoutIsTheChangeFromNeutralInHundredthsOfTheSpan)
{
    openWith();
    const struct {
        Adjustment adjustment;
        double value;
        const char* readout;
    } cases[] = {
        { Adjustment::exposure, 1.0, "+50" },
        { Adjustment::exposure, -2, "-100" },
        { Adjustment::saturation, 0.5, "-50" },
        { Adjustment::saturation, 2, "+100" },
        { Adjustment::warmth, -1, "-100" },
        { Adjustment::sharpness, 0.5, "+25" },
        { Adjustment::noise, 0.05, "+50" },
        { Adjustment::exposure, 0, "0" },
        { Adjustment::saturation, 1, "0" },
        { Adjustment::warmth, 0, "0" },
        { Adjustment::sharpness, 0, "0" },
        { Adjustment::noise, 0, "0" },
    };
    // The readout is the distance from neutral, and neutral differs per adjustment. Saturation is
    // neutral at 1, so 0.5 reads -50 and 2 reads +100, while exposure is neutral at 0, so 1.0
    // reads +50 and -2 reads -100.
    for (const auto& c : cases) {
        SCOPED_TRACE(Platform::toString(c.adjustment).toStdString() + " " + std::to_string(c.value));
        inspector->select(c.adjustment);
        // The value is written into the draft through the session, like an outside change, and the
        // slider and its readout must follow without being touched.
        changeDraft([&c](EditRecipe& draft) { setAdjustmentValue(draft, c.adjustment, c.value); });
        EXPECT_EQ(inspector->slider()->value(), c.value);
        EXPECT_EQ(inspector->slider()->readoutText(), QString::fromLatin1(c.readout));
        EXPECT_EQ(inspector->slider()->track()->accessibleName(), adjustmentTitle(c.adjustment));
    }
}

// The comparison is exact, so values as close to neutral as 0.999 saturation or 0.001 noise still
// count as changed.
TEST_F(AdjustInspectorTest, AChoiceIsMarkedWhenItsFieldIsNotExactlyNeutral)
{
    const struct {
        const char* name;
        std::function<void(EditRecipe&)> change;
        QStringList changed;
    } cases[] = {
        { "fresh photo", {}, {} },
        { "exposure 1", [](EditRecipe& r) { r.exposure = 1.0; }, { QStringLiteral("exposure") } },
        { "saturation 0.999", [](EditRecipe& r) { r.saturation = 0.999; }, { QStringLiteral("saturation") } },
        { "noise 0.001", [](EditRecipe& r) { r.noiseReduction = 0.001; }, { QStringLiteral("noise") } },
        { "warmth and sharpness",
            [](EditRecipe& r) {
                r.warmth = -0.2;
                r.sharpness = 2;
            },
            { QStringLiteral("warmth"), QStringLiteral("sharpness") } },
        // Only the five adjustments count: other fields leave Reset off.
        { "other fields", [](EditRecipe& r) { r.scale = 0.5; }, {} },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Shown when the photo opens, and when the draft changes from outside (an undo, a rebase).
        openWith(c.change);
        EXPECT_EQ(changedChoices(), c.changed);
        EXPECT_EQ(inspector->resetButton()->isEnabled(), !c.changed.isEmpty());
        // Setting the draft from outside, first to a default recipe and then back, must clear the
        // marks and bring them back. The exposure slider, still the one selected, follows the
        // restored value.
        const EditRecipe changed = session->draft();
        session->setDraft(EditRecipe());
        EXPECT_EQ(changedChoices(), QStringList());
        EXPECT_FALSE(inspector->resetButton()->isEnabled());
        session->setDraft(changed);
        EXPECT_EQ(changedChoices(), c.changed);
        EXPECT_EQ(inspector->slider()->value(), changed.exposure);
        // Resets the fixture so the next case opens a fresh session.
        TearDown();
    }
}

TEST_F(AdjustInspectorTest, ResetRestoresTheFiveNeutralValuesInOneSave)
{
    openWith([](EditRecipe& r) {
        r.exposure = 1.0;
        r.saturation = 1.4;
    });
    // Save and undo counts are taken before the click, so the checks below can prove Reset adds
    // exactly one of each.
    const int savesBefore = saves();
    const qsizetype steps = store->project(id)->undoHistory.size();
    // The click is sent through the real mouse path on the button's centre, not by calling a slot.
    QTest::mouseClick(inspector->resetButton(), Qt::LeftButton, {}, inspector->resetButton()->rect().center());

    // Only exposure and saturation were changed, so Reset puts just those back (0 and 1). The
    // caption and shadow set by openWith stay as they were.
    EditRecipe expected = initial;
    expected.exposure = 0;
    expected.saturation = 1;
    EXPECT_EQ(session->draft(), expected);
    EXPECT_FALSE(inspector->resetButton()->isEnabled());
    EXPECT_EQ(changedChoices(), QStringList());
    EXPECT_EQ(inspector->slider()->readoutText(), QStringLiteral("0"));
    drain();
    EXPECT_EQ(saves(), savesBefore + 1);
    EXPECT_EQ(store->project(id)->undoHistory.size(), steps + 1);
    EXPECT_EQ(recipe(), expected);
    EXPECT_FALSE(inspector->resetButton()->isEnabled());
}

TEST_F(AdjustInspectorTest, ChoosingAnAdjustmentSwapsTheSliderAndChangesNothing)
{
    // Counts the selection feedback played, to show it sounds once per real change of choice.
    RecordingFeedback feedback;
    openWith([](EditRecipe& r) { r.warmth = 0.5; });
    const int savesBefore = saves();
    RecipeSlider* exposure = inspector->slider();
    // A guarded pointer goes null once the replaced slider is deleted, which the check after the
    // deferred deletions relies on.
    QPointer<RecipeSlider> old(exposure);
    SwatchLabel* warmth = inspector->choice(Adjustment::warmth);
    QTest::mouseClick(warmth, Qt::LeftButton, {}, warmth->rect().center());

    EXPECT_EQ(inspector->selected(), Adjustment::warmth);
    EXPECT_TRUE(warmth->isSelected());
    EXPECT_FALSE(inspector->choice(Adjustment::exposure)->isSelected());
    EXPECT_EQ(feedback.selections, 1);
    ASSERT_NE(inspector->slider(), exposure);
    EXPECT_EQ(inspector->slider()->track()->objectName(), QStringLiteral("corvia.slider.warmth"));
    // The new slider shows the warmth already in the draft: 0.5 reads +50.
    EXPECT_EQ(inspector->slider()->value(), 0.5);
    EXPECT_EQ(inspector->slider()->readoutText(), QStringLiteral("+50"));
    // The old slider goes.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(old.isNull());

    // Choosing the chosen one again plays nothing and keeps the slider.
    RecipeSlider* shown = inspector->slider();
    QTest::mouseClick(warmth, Qt::LeftButton, {}, warmth->rect().center());
    EXPECT_EQ(inspector->slider(), shown);
    EXPECT_EQ(feedback.selections, 1);

    // Choosing adjustments touched neither the draft nor the store: the draft still equals the
    // opening recipe, nothing is queued, and after settling no save happened.
    EXPECT_EQ(session->draft(), initial);
    EXPECT_FALSE(session->isWorking());
    settle();
    EXPECT_EQ(saves(), savesBefore);
}

TEST_F(AdjustInspectorTest, ADragWritesTheDraftAsItMovesAndSavesOnceAtTheEnd)
{
    openWith();
    inspector->select(Adjustment::saturation);
    const int savesBefore = saves();
    RecipeSliderTrack* track = inspector->slider()->track();
    // The press starts on the slider handle, so the moves that follow drag it to the right and
    // raise saturation.
    const QPoint start = track->handleRect().center();
    QTest::mousePress(track, Qt::LeftButton, {}, start);
    QTest::mouseMove(track, start + QPoint(20, 0));
    QTest::mouseMove(track, start + QPoint(40, 0));
    EXPECT_GT(session->draft().saturation, 1);
    EXPECT_EQ(inspector->choice(Adjustment::saturation)->accessibleDescription(), AdjustInspector::changedValue());
    // While the mouse is down, only the draft changes; the commit waits for the release.
    EXPECT_FALSE(session->isWorking()) << "nothing is committed during the drag";
    QTest::mouseRelease(track, Qt::LeftButton, {}, start + QPoint(40, 0));
    // The value reached at release is both what the slider shows and what the single save stores.
    const double dragged = session->draft().saturation;
    EXPECT_EQ(inspector->slider()->value(), dragged);
    drain();
    EXPECT_EQ(saves(), savesBefore + 1);
    EXPECT_EQ(recipe().saturation, dragged);
}

TEST_F(AdjustInspectorTest, ANewInspectorStartsOnExposure)
{
    // Leaving the adjust tool drops the inspector; coming back makes a new one.
    openWith();
    // Selects noise first, so starting on exposure below shows the new inspector does not carry
    // over the old one's choice.
    inspector->select(Adjustment::noise);
    inspector = std::make_unique<AdjustInspector>(session);
    EXPECT_EQ(inspector->selected(), Adjustment::exposure);
    EXPECT_TRUE(inspector->choice(Adjustment::exposure)->isSelected());
    EXPECT_FALSE(inspector->choice(Adjustment::noise)->isSelected());
    EXPECT_EQ(inspector->slider()->track()->objectName(), QStringLiteral("corvia.slider.exposure"));
}
