// The batch inspector and its controls over a real photo store: what the draft holds after each
// control, the footer and readouts it shows, the change Apply and a template row hand to the
// store and what that does to each photo, and when the draft returns to the default recipe.

#include "BackgroundSwatches.h"
#include "BatchControls.h"
#include "BatchInspector.h"
#include "CustomSizeSheet.h"
#include "InspectorTestSupport.h"
#include "ProjectThumbnail.h"
#include "RecipeSlider.h"
#include "SelectionStack.h"
#include "ShapePicker.h"
#include "SheetSection.h"
#include "StoreTestSupport.h"
#include "SwatchLabel.h"
#include "UuidText.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using namespace corvia;
using namespace corvia::testing;
using Call = GatedStorage::Call;

namespace {

const QLocale english(QLocale::English, QLocale::UnitedStates);

QSet<QString> keys(std::initializer_list<const char*> names)
{
    QSet<QString> set;
    for (const char* name : names)
        set.insert(QString::fromLatin1(name));
    return set;
}

class BatchInspectorTest : public StoreTest {
protected:
    void SetUp() override
    {
        QLocale::setDefault(english);
        // Three photos with looks of their own, so that a change shows what it leaves alone.
        stored = sampleLibrary();
        for (qsizetype index = 0; index < stored.projects.size(); ++index) {
            EditSnapshot edit = stored.projects[index].edit;
            edit.recipe.canvas = { 1200 + int(index), 900 };
            edit.recipe.preset = CanvasPreset::landscape;
            edit.recipe.scale = 0.5;
            edit.recipe.caption = QStringLiteral("Sale %1").arg(index);
            edit.recipe.logoAsset = QStringLiteral("logo.png");
            edit.recipe.background = PhotoBackground::lilac;
            stored.projects[index].update(edit);
            giveCutout(stored.projects[index]);
        }
        openStore();
        inspector = std::make_unique<BatchInspector>(*store, store->library().projects);
        inspector->resize(340, 1100);
        inspector->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(inspector.get()));
    }
    void TearDown() override
    {
        inspector.reset();
        StoreTest::TearDown();
        QLocale::setDefault(QLocale::c());
    }
    BatchControls& controls() const { return *inspector->controls(); }
    QString footer() const { return controls().footer()->text(); }
    QSet<QUuid> allIds() const
    {
        QSet<QUuid> ids;
        for (const PhotoProject& photo : store->library().projects)
            ids << photo.id;
        return ids;
    }
    void click(QWidget* widget) { QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center()); }
    void choose(CanvasPreset preset) { click(controls().shapePicker()->tile(preset)); }
    void choose(PhotoBackground background) { click(controls().swatches()->swatch(background)); }
    // Moves the slider as a user would: a new step, reported as an edit.
    void move(RecipeSlider* slider, double value) { emit slider->valueEdited(value); }

    std::unique_ptr<BatchInspector> inspector;
};

} // namespace

TEST(BatchControlsNames, FollowTheTableOrderOnceEachInTheLocalesListFormat)
{
    const struct {
        QSet<QString> changed;
        QString footer;
    } cases[] = {
        { {}, "Choose a template, or change a setting above." },
        { keys({ "shadow" }), "Changes shadow." },
        { keys({ "canvas", "shadow", "preset", "background" }), "Changes background, shadow, and canvas." },
        { keys({ "warmth", "scale" }), "Changes product size and warmth." },
        { keys({ "saturation" }), "Changes color." },
        // A key the controls never change has no name.
        { keys({ "caption", "exposure" }), "Changes exposure." },
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.footer.toStdString());
        EXPECT_EQ(BatchControls::footerText(test.changed, english), test.footer);
    }
    EXPECT_EQ(BatchControls::names(keys({ "preset", "canvas" }), english), "canvas");
    EXPECT_EQ(BatchControls::names(keys({ "background", "shadow" }), QLocale(QLocale::German, QLocale::Germany)),
        "background und shadow");
}

TEST_F(BatchInspectorTest, EachControlChangesItsFieldAndTheFooterNamesIt)
{
    // Nothing changed: no Apply, no Reset.
    EXPECT_EQ(footer(), "Choose a template, or change a setting above.");
    EXPECT_FALSE(controls().applyButton()->isEnabled());
    EXPECT_TRUE(controls().resetButton()->isHidden());
    EXPECT_EQ(controls().applyButton()->text(), "Apply to 3 Photos");

    move(controls().shadowSlider(), 0.4);
    EXPECT_EQ(inspector->draft().shadow, 0.4);
    EXPECT_EQ(footer(), "Changes shadow.");
    EXPECT_TRUE(controls().applyButton()->isEnabled());
    EXPECT_FALSE(controls().resetButton()->isHidden());
    // Back to exactly the default value: unchanged again.
    move(controls().shadowSlider(), 0);
    EXPECT_EQ(footer(), "Choose a template, or change a setting above.");
    EXPECT_FALSE(controls().applyButton()->isEnabled());
    EXPECT_TRUE(controls().resetButton()->isHidden());

    // Canvas, then background, then shadow: the footer keeps the table's order.
    choose(CanvasPreset::portrait);
    choose(PhotoBackground::transparent);
    move(controls().shadowSlider(), 0.2);
    EXPECT_EQ(footer(), "Changes background, shadow, and canvas.");
    EditRecipe expected;
    expected.preset = CanvasPreset::portrait;
    expected.canvas = { 2048, 2560 };
    expected.background = PhotoBackground::transparent;
    expected.shadow = 0.2;
    EXPECT_EQ(inspector->draft(), expected);
    EXPECT_TRUE(controls().swatches()->swatch(PhotoBackground::transparent)->isSelected());

    // Square again brings preset and canvas back to their defaults.
    choose(CanvasPreset::square);
    EXPECT_EQ(footer(), "Changes background and shadow.");

    click(controls().resetButton());
    EXPECT_EQ(inspector->draft(), EditRecipe());
    EXPECT_EQ(controls().shadowSlider()->value(), 0);
    EXPECT_TRUE(controls().resetButton()->isHidden());
}

TEST_F(BatchInspectorTest, PresetsSetTheirSizesAndACustomDefaultSizeChangesOnlyThePreset)
{
    const struct {
        CanvasPreset preset;
        PixelSize canvas;
    } cases[] = {
        { CanvasPreset::square, { 2048, 2048 } },
        { CanvasPreset::portrait, { 2048, 2560 } },
        { CanvasPreset::story, { 1080, 1920 } },
        { CanvasPreset::landscape, { 2400, 1600 } },
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.canvas.height);
        choose(CanvasPreset::story);
        choose(test.preset);
        EXPECT_EQ(inspector->draft().preset, test.preset);
        EXPECT_EQ(inspector->draft().canvas, test.canvas);
        EXPECT_TRUE(controls().shapePicker()->tile(test.preset)->isSelected());
    }
    choose(CanvasPreset::square);

    // Custom opens the sheet and changes nothing until a size is set there.
    choose(CanvasPreset::custom);
    ASSERT_TRUE(controls().choosesSize());
    EXPECT_EQ(inspector->draft(), EditRecipe());
    CustomSizeForm* form = controls().sizeSheet()->form();
    ASSERT_NE(form, nullptr);
    // It starts from the draft's canvas, which is the default size.
    EXPECT_EQ(form->widthField()->text(), "2048");
    EXPECT_EQ(form->heightField()->text(), "2048");
    form->setSize();
    waitUntil([this] { return !controls().choosesSize(); });
    EXPECT_EQ(inspector->draft().preset, CanvasPreset::custom);
    EXPECT_EQ(inspector->draft().changedFields(EditRecipe()), keys({ "preset" }));
    EXPECT_EQ(footer(), "Changes canvas.");

    // Applied, each photo keeps its own canvas size and only the label changes.
    const QList<PhotoProject> before = store->library().projects;
    click(controls().applyButton());
    settle();
    for (const PhotoProject& photo : before) {
        EditRecipe expected = photo.edit.recipe;
        expected.preset = CanvasPreset::custom;
        EXPECT_EQ(store->project(photo.id)->edit.recipe, expected);
    }
}

TEST_F(BatchInspectorTest, ReadoutsShowPercentagesAndSignedChanges)
{
    EditRecipe draft;
    draft.exposure = 0.5;
    draft.saturation = 0.8;
    draft.warmth = 0;
    draft.scale = 0.85;
    draft.shadow = 0.4;
    inspector->setDraft(draft);
    EXPECT_EQ(controls().exposureSlider()->readoutText(), "+25");
    EXPECT_EQ(controls().saturationSlider()->readoutText(), "-20");
    EXPECT_EQ(controls().warmthSlider()->readoutText(), "0");
    EXPECT_EQ(controls().scaleSlider()->readoutText(), "85%");
    EXPECT_EQ(controls().shadowSlider()->readoutText(), "40%");
    // Showing a draft is not an edit of it.
    EXPECT_EQ(inspector->draft(), draft);
}

TEST_F(BatchInspectorTest, ApplyCarriesOnlyTheChangedFieldsOntoEveryPhotoAndResetsAtOnce)
{
    const QList<PhotoProject> before = store->library().projects;
    choose(PhotoBackground::transparent);
    move(controls().exposureSlider(), 0.5);
    storage->hold(Call::save);
    click(controls().applyButton());
    // Back at the defaults before the store has finished.
    EXPECT_TRUE(store->isBusy());
    EXPECT_EQ(inspector->draft(), EditRecipe());
    EXPECT_EQ(footer(), "Choose a template, or change a setting above.");
    EXPECT_EQ(controls().exposureSlider()->value(), 0);
    EXPECT_TRUE(controls().swatches()->swatch(PhotoBackground::original)->isSelected());
    storage->release(Call::save);
    settle();
    for (const PhotoProject& photo : before) {
        // Exposure was 0.5 already on these photos; the draft sets it again, whatever it was.
        EditRecipe expected = photo.edit.recipe;
        expected.background = PhotoBackground::transparent;
        expected.exposure = 0.5;
        EXPECT_EQ(store->project(photo.id)->edit.recipe, expected) << photo.name.toStdString();
    }
}

TEST_F(BatchInspectorTest, ChoosingDefaultValuesNeverResetsPhotosThatDiffer)
{
    const QList<PhotoProject> before = store->library().projects;
    // The photos are lilac, half size, on a custom canvas; the user picks the defaults and a
    // warmth change so that Apply has something to carry.
    choose(PhotoBackground::lilac);
    choose(PhotoBackground::original);
    choose(CanvasPreset::portrait);
    choose(CanvasPreset::square);
    move(controls().scaleSlider(), 0.85);
    move(controls().warmthSlider(), 0.3);
    EXPECT_EQ(footer(), "Changes warmth.");
    click(controls().applyButton());
    settle();
    for (const PhotoProject& photo : before) {
        EditRecipe expected = photo.edit.recipe;
        expected.warmth = 0.3;
        EXPECT_EQ(store->project(photo.id)->edit.recipe, expected);
    }
}

TEST_F(BatchInspectorTest, ATemplateRowReplacesTheWholeRecipeOfEveryPhoto)
{
    ASSERT_EQ(controls().templateButtons().size(), 1);
    const PhotoTemplate white = store->library().templates.first();
    QPushButton* row = controls().templateButtons().first();
    EXPECT_EQ(row->text(), "White");
    EXPECT_EQ(row->objectName(), "corvia.batch.template." + Platform::uuidText(white.id));
    move(controls().warmthSlider(), 0.6);
    click(row);
    // Pending draft changes are dropped.
    EXPECT_EQ(inspector->draft(), EditRecipe());
    settle();
    for (const PhotoProject& photo : store->library().projects) {
        EXPECT_EQ(photo.edit.recipe, white.recipe) << photo.name.toStdString();
        EXPECT_TRUE(photo.edit.recipe.caption.isEmpty());
        EXPECT_FALSE(photo.edit.recipe.logoAsset);
    }
}

TEST_F(BatchInspectorTest, TemplateRowsFollowTheLibraryAndTheStoresBusyState)
{
    const QUuid white = store->library().templates.first().id;
    // Busy: the rows and Apply are disabled.
    move(controls().shadowSlider(), 0.3);
    storage->hold(Call::save);
    const auto renaming = store->renameTemplate(white, QStringLiteral("Paper"));
    ASSERT_TRUE(renaming);
    EXPECT_FALSE(controls().templateButtons().first()->isEnabled());
    EXPECT_FALSE(controls().applyButton()->isEnabled());
    storage->release(Call::save);
    finish(renaming);
    EXPECT_TRUE(controls().applyButton()->isEnabled());
    ASSERT_EQ(controls().templateButtons().size(), 1);
    EXPECT_TRUE(controls().templateButtons().first()->isEnabled());
    EXPECT_EQ(controls().templateButtons().first()->text(), "Paper");

    // Deleted: no rows, and no section.
    finish(store->deleteTemplate(white));
    EXPECT_TRUE(controls().templateButtons().isEmpty());
    EXPECT_TRUE(controls().templatesSection()->isHidden());

    // Opened on a library without templates: no section from the start.
    BatchInspector fresh(*store, store->library().projects);
    fresh.show();
    EXPECT_FALSE(fresh.controls()->templatesSection()->isVisible());
    EXPECT_TRUE(fresh.controls()->swatches()->isVisible());
}

TEST_F(BatchInspectorTest, TheDraftResetsWhenTheStoreRefusesAndWhenTheSelectionChanges)
{
    // Refused: another operation runs. The draft is still reset and the photos stay.
    const QList<PhotoProject> before = store->library().projects;
    storage->hold(Call::save);
    const auto renaming = store->rename(before[0].id, QStringLiteral("Cup"));
    ASSERT_TRUE(renaming);
    move(controls().warmthSlider(), 0.4);
    inspector->apply(RecipeChange::changes(EditRecipe(), inspector->draft()));
    EXPECT_EQ(inspector->draft(), EditRecipe());
    storage->release(Call::save);
    finish(renaming);
    for (const PhotoProject& photo : before)
        EXPECT_EQ(store->project(photo.id)->edit.recipe, photo.edit.recipe);

    // The same photos redrawn keep the draft; another set drops it.
    move(controls().warmthSlider(), 0.4);
    inspector->setProjects(store->library().projects);
    EXPECT_EQ(inspector->draft().warmth, 0.4);
    inspector->setProjects(store->library().projects.mid(0, 2));
    EXPECT_EQ(inspector->draft(), EditRecipe());
    EXPECT_EQ(controls().warmthSlider()->value(), 0);
    EXPECT_EQ(controls().applyButton()->text(), "Apply to 2 Photos");
}

TEST_F(BatchInspectorTest, TheStackFansOutAtMostThreePhotosAndCountsThemAll)
{
    QList<PhotoProject> twelve;
    for (int index = 0; index < 12; ++index)
        twelve << samplePhoto(QStringLiteral("Photo %1").arg(index));
    const struct {
        qsizetype count;
        qsizetype fanned;
        const char* text;
    } cases[] = { { 2, 2, "2 Photos" }, { 3, 3, "3 Photos" }, { 12, 3, "12 Photos" } };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.text);
        SelectionStack stack(*store, twelve.mid(0, test.count));
        EXPECT_EQ(stack.fan()->thumbnails().size(), test.fanned);
        EXPECT_EQ(stack.countLabel()->text(), test.text);
        // The first photo of the selection is the top one of the fan.
        EXPECT_EQ(stack.fan()->thumbnails().first()->edit(), twelve.first().edit);
    }
    EXPECT_EQ(ThumbnailFan::rotation(0), -7);
    EXPECT_EQ(ThumbnailFan::offset(2), 10);
}
