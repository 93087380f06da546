// The canvas inspector over a real photo store and editing session: each control changes the
// draft and saves it once, the custom size lands only after its sheet has gone, and a size
// the store cannot make goes into the draft as typed and is refused when saved.

#include "CanvasInspector.h"
#include "CustomSizeSheet.h"
#include "EditorSession.h"
#include "RecipeSlider.h"
#include "ShapePicker.h"
#include "SheetButtons.h"
#include "StoreTestSupport.h"

#include <QDialog>
#include <QLineEdit>
#include <QTest>
#include <QToolButton>

using namespace corvia;
using namespace corvia::testing;
using Call = GatedStorage::Call;

namespace {

// Tests call open() themselves instead of relying on SetUp. Tests with several cases call open()
// and TearDown() per case, so each case starts with a fresh store and counts saves from zero.
class CanvasInspectorTest : public StoreTest {
protected:
    void open()
    {
        openStore();
        id = store->library().projects[0].id;
        // The recipe is captured before the session opens. Later checks compare both the draft and
        // the stored recipe against it.
        initial = recipe();
        session = EditorSession::create(*store, id);
        inspector = std::make_unique<CanvasInspector>(session);
        inspector->resize(320, 220);
        inspector->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(inspector.get()));
    }
    void TearDown() override
    {
        // The inspector is dropped before the session it was built on.
        inspector.reset();
        session.reset();
        StoreTest::TearDown();
    }
    // These read the stored project, not the session draft, so they only change once a save
    // reaches the store.
    EditRecipe recipe() const { return store->project(id)->edit.recipe; }
    qsizetype undoSteps() const { return store->project(id)->undoHistory.size(); }
    // Counts save calls on the inner storage. A refused or skipped save leaves it at zero.
    int saves() const { return storage->inner().callCount(Call::save); }
    void drain()
    {
        // Waits until the session's queued work is done, then settles, before any store state is
        // checked.
        waitUntil([this] { return !session->isWorking(); });
        settle();
    }
    void click(CanvasPreset preset)
    {
        ShapeTile* tile = inspector->shapePicker()->tile(preset);
        // Clicks at the tile's centre, so the hit lands on the tile itself.
        QTest::mouseClick(tile, Qt::LeftButton, {}, tile->rect().center());
    }
    // Opens the custom size sheet and types a size into it.
    void typeCustomSize(const QString& width, const QString& height)
    {
        click(CanvasPreset::custom);
        // An ASSERT failure here returns only from this helper. The calling test carries on.
        ASSERT_TRUE(inspector->choosesSize());
        CustomSizeForm* form = inspector->sizeSheet()->form();
        ASSERT_NE(form, nullptr);
        // Only the field text changes. Nothing reaches the draft until Set Size is pressed.
        form->widthField()->setText(width);
        form->heightField()->setText(height);
    }

    QUuid id;
    EditRecipe initial;
    std::shared_ptr<EditorSession> session;
    std::unique_ptr<CanvasInspector> inspector;
};

} // namespace

TEST_F(CanvasInspectorTest, APresetSetsItsCanvasAndSavesOnce)
{
    const struct {
        CanvasPreset preset;
        PixelSize canvas;
    } cases[] = {
        { CanvasPreset::portrait, { 2048, 2560 } },
        { CanvasPreset::story, { 1080, 1920 } },
        { CanvasPreset::landscape, { 2400, 1600 } },
    };
    for (const auto& c : cases) {
        // Traced by height, since the three canvas heights (2560, 1920, 1600) differ.
        SCOPED_TRACE(c.canvas.height);
        open();
        const qsizetype steps = undoSteps();
        click(c.preset);
        EXPECT_EQ(session->draft().preset, c.preset);
        EXPECT_EQ(session->draft().canvas, c.canvas);
        EXPECT_TRUE(inspector->shapePicker()->tile(c.preset)->isSelected());
        drain();
        EXPECT_EQ(saves(), 1);
        // One click adds exactly one undo step and one save.
        EXPECT_EQ(undoSteps(), steps + 1);
        EXPECT_EQ(recipe().canvas, c.canvas);
        EXPECT_EQ(recipe().preset, c.preset);
        // Nothing else of the recipe moved.
        EditRecipe expected = initial;
        expected.preset = c.preset;
        expected.canvas = c.canvas;
        EXPECT_EQ(recipe(), expected);
        TearDown();
    }
}

TEST_F(CanvasInspectorTest, CustomOpensTheSheetAndClosingItChangesNothing)
{
    open();
    typeCustomSize(QStringLiteral("1200"), QStringLiteral("900"));
    CustomSizeForm* form = inspector->sizeSheet()->form();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(inspector->sizeSheet()->dialog()));
    // The custom tile is not selected by opening the sheet.
    EXPECT_EQ(session->draft(), initial);
    // The initial preset is square, and the custom tile stays unselected while the sheet is open.
    EXPECT_TRUE(inspector->shapePicker()->tile(CanvasPreset::square)->isSelected());
    QTest::mouseClick(form->closeButton(), Qt::LeftButton);
    EXPECT_FALSE(inspector->choosesSize());
    EXPECT_EQ(session->draft(), initial);
    EXPECT_FALSE(inspector->shapePicker()->tile(CanvasPreset::custom)->isSelected());
    drain();
    // Closing the sheet without setting a size makes no save.
    EXPECT_EQ(saves(), 0);

    // Opened again, it shows the draft's canvas, not what was typed last time.
    click(CanvasPreset::custom);
    // The reopened sheet shows the stored 2048 × 2048 canvas, not the 1200 × 900 typed before.
    EXPECT_EQ(inspector->sizeSheet()->form()->widthField()->text(), QStringLiteral("2048"));
    EXPECT_EQ(inspector->sizeSheet()->form()->heightField()->text(), QStringLiteral("2048"));
    // Dismisses the sheet before teardown destroys the inspector.
    inspector->sizeSheet()->setPresented(false);
}

TEST_F(CanvasInspectorTest, SetSizeAppliesTheCanvasThenTheCustomPresetAfterTheSheet)
{
    open();
    const qsizetype steps = undoSteps();
    struct Seen {
        EditRecipe draft;
        bool sheetOpen;
    };
    QList<Seen> seen;
    // Records the draft and whether the sheet is open at each draftChanged, so the order of the
    // two changes can be checked.
    QObject::connect(session.get(), &EditorSession::draftChanged, [&] {
        seen.append({ session->draft(), inspector->sizeSheet()->isPresented() });
    });
    typeCustomSize(QStringLiteral("1200"), QStringLiteral("900"));
    QTest::mouseClick(inspector->sizeSheet()->form()->setSizeButton(), Qt::LeftButton);

    // Exactly two changes are expected. First the canvas becomes 1200 × 900 with the preset still
    // square and the sheet already closed; then the preset becomes custom.
    ASSERT_EQ(seen.size(), 2);
    EXPECT_EQ(seen[0].draft.canvas, (PixelSize { 1200, 900 }));
    EXPECT_EQ(seen[0].draft.preset, CanvasPreset::square);
    EXPECT_FALSE(seen[0].sheetOpen);
    EXPECT_EQ(seen[1].draft.preset, CanvasPreset::custom);
    EXPECT_FALSE(inspector->choosesSize());
    EXPECT_TRUE(inspector->shapePicker()->tile(CanvasPreset::custom)->isSelected());
    drain();
    // Two draft changes still produce a single save and one undo step.
    EXPECT_EQ(saves(), 1);
    EXPECT_EQ(undoSteps(), steps + 1);
    EXPECT_EQ(recipe().canvas, (PixelSize { 1200, 900 }));
    EXPECT_EQ(recipe().preset, CanvasPreset::custom);
}

TEST_F(CanvasInspectorTest, AnImpossibleSizeGoesIntoTheDraftAndItsSaveIsRefused)
{
    // The cases cover 4097 (above 4096), 32 (below 64), a negative width, "12 00" (which reads as
    // 0), and a number too large for an int (which becomes the int maximum).
    const struct {
        const char* width;
        const char* height;
        PixelSize typed;
    } cases[] = {
        { "4097", "900", { 4097, 900 } },
        { "1200", "32", { 1200, 32 } },
        { "-1200", "900", { -1200, 900 } },
        { "12 00", "900", { 0, 900 } },
        // 2^32 + 1000 must not turn into 1000 on the way.
        { "4294968296", "1000", { std::numeric_limits<int>::max(), 1000 } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.width) + " x " + c.height);
        open();
        typeCustomSize(QString::fromLatin1(c.width), QString::fromLatin1(c.height));
        inspector->sizeSheet()->form()->setSizeButton()->click();
        // The draft takes the typed size even when the store cannot make it.
        EXPECT_EQ(session->draft().canvas, c.typed);
        EXPECT_EQ(session->draft().preset, CanvasPreset::custom);
        drain();
        // The store refuses the save with this message. No save call is made and the stored recipe
        // stays as it was.
        EXPECT_EQ(store->errorMessage(), QStringLiteral("Choose a width and height between 64 and 4096 pixels."));
        EXPECT_EQ(saves(), 0);
        EXPECT_EQ(recipe(), initial);
        TearDown();
    }
}

TEST_F(CanvasInspectorTest, CenterIsOffOnlyWhenExactlyCentred)
{
    open();
    QToolButton* center = inspector->centerButton();
    EXPECT_EQ(center->objectName(), QStringLiteral("corvia.canvas.center"));
    EXPECT_EQ(center->size(), QSize(44, 44));
    // The initial position is centred, so the button starts disabled.
    EXPECT_FALSE(center->isEnabled());

    // The product dragged a hundredth off the middle, and that drag saved.
    EditRecipe dragged = session->draft();
    // A y of 0.51 is a hundredth below the middle, which is enough to enable the centre button.
    dragged.position = { 0.5, 0.51 };
    dragged.scale = 1.2;
    session->setDraft(dragged);
    // The drag is committed and drained first, so savesBefore counts it and the next comparison
    // isolates the save made by the centre click.
    session->commit();
    drain();
    const int savesBefore = saves();
    EXPECT_TRUE(center->isEnabled());

    QTest::mouseClick(center, Qt::LeftButton);
    // Centring resets only the position to 0.5, 0.5. The 1.2 scale is kept.
    EXPECT_EQ(session->draft().position, (PhotoPoint { 0.5, 0.5 }));
    EXPECT_EQ(session->draft().scale, 1.2);
    EXPECT_FALSE(center->isEnabled());
    drain();
    EXPECT_EQ(saves(), savesBefore + 1);
    EXPECT_EQ(recipe().position, (PhotoPoint { 0.5, 0.5 }));
}

TEST_F(CanvasInspectorTest, ProductSizeReadsAsAPercentageAndSavesEachStep)
{
    // Saves the current default locale and sets US English so the percent readout has a fixed
    // format. The saved locale is restored at the end.
    const QLocale saved;
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    open();
    RecipeSlider* slider = inspector->scaleSlider();
    EXPECT_EQ(slider->track()->objectName(), QStringLiteral("corvia.slider.scale"));
    // A scale of 0.85 reads as 85%.
    EXPECT_EQ(slider->readoutText(), QStringLiteral("85%"));
    // The track needs focus to receive the key.
    slider->track()->setFocus();
    QTest::keyClick(slider->track(), Qt::Key_Right);
    // One Right step adds 0.01, taking 0.85 to 0.86, and that single step makes one save.
    EXPECT_DOUBLE_EQ(session->draft().scale, 0.86);
    drain();
    EXPECT_EQ(saves(), 1);
    EXPECT_DOUBLE_EQ(recipe().scale, 0.86);
    QLocale::setDefault(saved);
}
