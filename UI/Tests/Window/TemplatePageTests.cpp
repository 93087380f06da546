// The template page over a real store: what the summary lists, the preview's example and
// shape, the width rule, the switch and the apply button, the drop zone, and a template that
// goes away while its page shows.

#include "BackgroundFill.h"
#include "DropZone.h"
#include "PhotoReference.h"
#include "PhotoWindowBinding.h"
#include "ProjectThumbnail.h"
#include "StoreTestSupport.h"
#include "TemplateMenu.h"
#include "TemplatePage.h"
#include "TemplatePreview.h"
#include "TemplateSummary.h"
#include "TemplateSymbols.h"

#include <QCheckBox>
#include <QDragEnterEvent>
#include <QGridLayout>
#include <QLabel>
#include <QMimeData>
#include <QPushButton>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace corvia;
using namespace corvia::testing;
using Call = InMemoryPhotoLibraryStorage::Call;
using Detail = TemplateSummary::Detail;

namespace {

EditRecipe landscapeRecipe()
{
    EditRecipe recipe;
    recipe.background = PhotoBackground::original;
    recipe.preset = CanvasPreset::landscape;
    recipe.canvas = PixelSize { 2048, 1536 };
    recipe.scale = 0.85;
    return recipe;
}

// Reads the summary's grid row by row, taking column 0 as the label and column 1 as the value.
// Empty cells give a null item and non-label widgets fail qobject_cast, so only rows holding two
// labels are counted.
QList<Detail> shownDetails(const TemplateSummary& summary)
{
    QList<Detail> rows;
    QGridLayout* grid = summary.detailGrid();
    for (int row = 0; row < grid->rowCount(); ++row) {
        auto* label
            = grid->itemAtPosition(row, 0) ? qobject_cast<QLabel*>(grid->itemAtPosition(row, 0)->widget()) : nullptr;
        auto* value
            = grid->itemAtPosition(row, 1) ? qobject_cast<QLabel*>(grid->itemAtPosition(row, 1)->widget()) : nullptr;
        if (label && value)
            rows.append({ label->text(), value->text() });
    }
    return rows;
}

} // namespace

// details() depends only on the recipe and the locale. The plain recipe yields three rows and the
// full one yields six, always in the same order. An image background reads as "Photo".
TEST(TemplateSummaryDetailsTest, ListsWhatTheRecipeSets)
{
    EditRecipe full = landscapeRecipe();
    full.shadow = 0.3;
    full.caption = "Summer sale";
    full.logoAsset = "logo";
    full.background = PhotoBackground::image;
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    const QLocale german(QLocale::German, QLocale::Germany);
    const struct {
        const char* name;
        EditRecipe recipe;
        QLocale locale;
        QList<Detail> rows;
    } cases[] = {
        { "plain", landscapeRecipe(), english,
            { { "Background", "Original" }, { "Canvas", "Landscape, 2048 \u00D7 1536" }, { "Product size", "85%" } } },
        { "everything", full, english,
            { { "Background", "Photo" }, { "Canvas", "Landscape, 2048 \u00D7 1536" }, { "Product size", "85%" },
                { "Shadow", "30%" }, { "Caption", "Summer sale" }, { "Logo", "Included" } } },
        // The locale's own percent form; sides are never grouped.
        { "german", full, german,
            { { "Background", "Photo" }, { "Canvas", "Landscape, 2048 \u00D7 1536" }, { "Product size", "85\u00A0%" },
                { "Shadow", "30\u00A0%" }, { "Caption", "Summer sale" }, { "Logo", "Included" } } },
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        const QList<Detail> rows = TemplateSummary::details(test.recipe, test.locale);
        ASSERT_EQ(rows.size(), test.rows.size());
        for (qsizetype index = 0; index < rows.size(); ++index) {
            EXPECT_EQ(rows[index].label, test.rows[index].label);
            // The value is streamed as a std::string so a failing row shows its actual text,
            // including any non-breaking space.
            EXPECT_EQ(rows[index].value, test.rows[index].value) << rows[index].value.toStdString();
        }
    }
}

// Starts from the sample library, with its first template renamed and given the landscape recipe.
// ids keeps the projects' ids in stored order, so ids[0], ids[1] and ids[2] are the first three
// photos.
class TemplatePageTest : public StoreTest {
protected:
    void SetUp() override
    {
        // SetUp only edits stored. A test can change stored further, as the six-row test does, as
        // long as it does so before openPage.
        stored = sampleLibrary();
        stored.templates[0].name = "Lilac landscape";
        stored.templates[0].recipe = landscapeRecipe();
        for (const PhotoProject& photo : stored.projects)
            ids << photo.id;
    }
    void openPage()
    {
        openStore();
        // The page is built on the store opened from stored. Tests drive the selection and import
        // state through window, and the page follows it.
        page = std::make_unique<TemplatePage>(*store, window, templateId(), nullptr);
    }
    QUuid templateId() const { return stored.templates[0].id; }

    QList<QUuid> ids;
    PhotoWindowBinding window;
    // page is declared last, so it is destroyed before window and before the base fixture's store.
    std::unique_ptr<TemplatePage> page;
};

TEST_F(TemplatePageTest, ShowsTheTemplateAndBecomesUnavailableWhenItIsDeleted)
{
    openPage();
    ASSERT_TRUE(page->isAvailable());
    EXPECT_EQ(page->objectName(), "corvia.template.page");
    EXPECT_EQ(page->windowTitle(), "Lilac landscape");
    EXPECT_EQ(page->menuButton()->objectName(), "corvia.template.menu");
    // The page's menu is the pull-down: unavailable items stay, disabled.
    EXPECT_TRUE(page->menu()->applyAction()->isVisible());
    EXPECT_FALSE(page->menu()->applyAction()->isEnabled());
    // Three rows, as for the plain recipe in the details test.
    EXPECT_EQ(shownDetails(*page->summary()).size(), 3);

    EditRecipe changed = landscapeRecipe();
    changed.shadow = 0.3;
    changed.caption = "Sale";
    // Another template is saved first, so the page must keep following its own id and not the
    // newest template.
    finish(store->saveTemplate("Other", changed));
    finish(store->renameTemplate(templateId(), "Renamed"));
    settle();
    EXPECT_EQ(page->windowTitle(), "Renamed");
    EXPECT_EQ(page->summary()->nameLabel()->text(), "Renamed");

    // The page object outlives its template. It switches to the unavailable state and clears its
    // objectName, so it can no longer be found by the template page's name.
    finish(store->deleteTemplate(templateId()));
    settle();
    EXPECT_FALSE(page->isAvailable());
    EXPECT_EQ(page->unavailableTitle()->text(), "Template unavailable");
    EXPECT_EQ(page->objectName(), "");
}

TEST_F(TemplatePageTest, ShowsTheSixRowsOfAFullRecipe)
{
    stored.templates[0].recipe.shadow = 0.3;
    stored.templates[0].recipe.caption = "Summer sale";
    stored.templates[0].recipe.logoAsset = "logo";
    openPage();
    const QList<Detail> rows = shownDetails(*page->summary());
    ASSERT_EQ(rows.size(), 6);
    // Row 1 is the canvas and row 3 the shadow, following the fixed row order of details().
    EXPECT_EQ(rows[1], (Detail { "Canvas", "Landscape, 2048 \u00D7 1536" }));
    EXPECT_EQ(rows[3].label, "Shadow");
}

TEST_F(TemplatePageTest, ThePreviewUsesTheFirstPhotoWithACutOutAtTheCanvasShape)
{
    // No photo has a cut-out: the background chip.
    openPage();
    TemplatePreview* preview = page->preview();
    // Without a cut-out there is nothing to thumbnail, so the chip stands in and shows the
    // recipe's background.
    EXPECT_EQ(preview->thumbnail(), nullptr);
    ASSERT_NE(preview->chip(), nullptr);
    EXPECT_EQ(preview->chip()->background(), PhotoBackground::original);
    // 400 × 1536 / 2048 = 300.
    EXPECT_EQ(preview->heightForWidth(400), 300);
    EXPECT_EQ(preview->accessibleName(), "Preview of Lilac landscape");

    // The second and third photos have cut-outs: the second is the example, with the template's
    // recipe, and the photo itself keeps its own.
    PhotoLibrary library = stored;
    library.projects[1].edit.cutoutAsset = "cut-1";
    library.projects[2].edit.cutoutAsset = "cut-2";
    // example() is static over a library and a recipe. projects[0] has no cut-out, so projects[1]
    // is the first one with a cut-out. The snapshot pairs that photo's working asset and cut-out
    // with the template's recipe.
    const std::optional<EditSnapshot> example = TemplatePreview::example(library, landscapeRecipe());
    ASSERT_TRUE(example);
    EXPECT_EQ(*example, (EditSnapshot { library.projects[1].edit.workingAsset, "cut-1", landscapeRecipe() }));

    // A canvas without height is taken as one pixel high, never a division by zero.
    EditRecipe flat;
    flat.canvas = PixelSize { 640, 0 };
    // 640 / 1 = 640.
    EXPECT_DOUBLE_EQ(TemplatePreview::aspectRatio(flat), 640.0);
}

// At 1000 and 700 the preview sits beside the summary at a fixed 300. At 420 and 520 it stacks,
// and at 520 the stacked preview is exactly 360 wide.
TEST_F(TemplatePageTest, PutsThePreviewBesideTheSummaryOnlyWhenItFits)
{
    openPage();
    // The narrow page's preview fills its stack, less the scroll bar, up to the stacked maximum.
    const struct {
        int width;
        TemplatePage::Arrangement arrangement;
        int minimumPreviewWidth;
        int maximumPreviewWidth;
    } cases[] = {
        { 1000, TemplatePage::Arrangement::sideBySide, 300, 300 },
        { 420, TemplatePage::Arrangement::stacked, 330, 420 - 2 * TemplatePage::margin },
        { 700, TemplatePage::Arrangement::sideBySide, 300, 300 },
        { 520, TemplatePage::Arrangement::stacked, 360, 360 },
    };
    page->show();
    for (const auto& test : cases) {
        SCOPED_TRACE(test.width);
        // The height stays at 700 so only the width varies. processEvents lets the layout apply
        // the resize before the geometry is read.
        page->resize(test.width, 700);
        QCoreApplication::processEvents();
        EXPECT_EQ(page->arrangement(), test.arrangement);
        const QRect preview = page->preview()->geometry();
        EXPECT_GE(preview.width(), test.minimumPreviewWidth);
        EXPECT_LE(preview.width(), test.maximumPreviewWidth);
        // The canvas is four wide to three high.
        EXPECT_EQ(preview.height(), qRound(preview.width() * 0.75));
        if (test.arrangement == TemplatePage::Arrangement::sideBySide) {
            // QRect::right() is the last pixel inside the rectangle, so the +1 steps past the
            // preview before the spacing is added.
            EXPECT_EQ(page->summary()->x(), preview.right() + 1 + TemplatePage::sideBySideSpacing);
            EXPECT_EQ(page->summary()->y(), preview.y());
        } else {
            EXPECT_EQ(page->summary()->y(), preview.bottom() + 1 + TemplatePage::stackedSpacing);
            EXPECT_EQ(page->summary()->x(), preview.x());
        }
    }
}

TEST_F(TemplatePageTest, TheSwitchShowsAndChangesTheSettingOnceItCommits)
{
    openPage();
    QCheckBox* newPhotos = page->summary()->newPhotosSwitch();
    EXPECT_EQ(newPhotos->objectName(), "corvia.template.newphotos");
    EXPECT_FALSE(newPhotos->isChecked());

    // Holding the save keeps the setting change pending, which shows how the switch looks between
    // the click and the commit.
    storage->hold(Call::save);
    newPhotos->click();
    // Not before the operation commits.
    EXPECT_FALSE(newPhotos->isChecked());
    EXPECT_FALSE(newPhotos->isEnabled());
    storage->release(Call::save);
    settle();
    // Only after the release and settle does the library record this template as the one for new
    // photos.
    EXPECT_EQ(store->library().settings.newPhotoTemplate, templateId());
    EXPECT_TRUE(newPhotos->isChecked());
    EXPECT_TRUE(newPhotos->isEnabled());

    // Nothing is held this time, so the second click commits during settle and clears the setting
    // back to none.
    newPhotos->click();
    settle();
    EXPECT_EQ(store->library().settings.newPhotoTemplate, std::nullopt);
    EXPECT_FALSE(newPhotos->isChecked());
}

TEST_F(TemplatePageTest, TheApplyButtonComesWithTheSelectionAndAppliesTheRecipe)
{
    openPage();
    QPushButton* apply = page->summary()->applyButton();
    // With nothing selected the button is hidden, not just disabled.
    EXPECT_TRUE(apply->isHidden());
    window.update([&](PhotoWindowState& state) { state.selection = { ids[0] }; });
    EXPECT_FALSE(apply->isHidden());
    EXPECT_EQ(apply->text(), "Apply to Selected Photo");
    window.update([&](PhotoWindowState& state) { state.selection = { ids[0], ids[2] }; });
    // The text counts the selection: singular for one photo, "2 Selected Photos" for two.
    EXPECT_EQ(apply->text(), "Apply to 2 Selected Photos");

    apply->click();
    settle();
    EXPECT_EQ(store->project(ids[0])->edit.recipe, landscapeRecipe());
    EXPECT_EQ(store->project(ids[2])->edit.recipe, landscapeRecipe());
    // ids[1] was not selected, so it keeps its own recipe.
    EXPECT_NE(store->project(ids[1])->edit.recipe, landscapeRecipe());
}

TEST_F(TemplatePageTest, WhileTheStoreIsBusyItsActionsAreDisabled)
{
    openPage();
    window.update([&](PhotoWindowState& state) { state.selection = { ids[0] }; });
    storage->hold(Call::save);
    // Renaming another photo while its save is held keeps the store busy. waitUntil confirms the
    // save actually reached storage before the buttons are checked.
    ASSERT_TRUE(store->rename(ids[1], "Held"));
    waitUntil([&] { return storage->heldCount(Call::save) == 1; });
    // The selection from above makes the apply button visible, so all four buttons can be checked
    // for being disabled.
    const QList<QAbstractButton*> actions { page->summary()->newPhotosSwitch(), page->summary()->applyButton(),
        page->dropZone()->photosButton(), page->dropZone()->filesButton() };
    for (QAbstractButton* button : actions)
        EXPECT_FALSE(button->isEnabled()) << button->objectName().toStdString();
    storage->release(Call::save);
    settle();
    // Releasing the save and settling turns every action back on.
    for (QAbstractButton* button : actions)
        EXPECT_TRUE(button->isEnabled()) << button->objectName().toStdString();
}

TEST_F(TemplatePageTest, TheDropZoneHighlightsWhilePhotosHoverAndItsButtonsAskForAnImportWithTheTemplate)
{
    openPage();
    DropZone* zone = page->dropZone();
    EXPECT_EQ(zone->objectName(), "corvia.template.drop");
    QMimeData data;
    // The drag carries a reference to ids[0] in the page's own photo mime type.
    data.setData(PhotoReference::mimeType(), PhotoReference { ids[0] }.encoded());
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(zone, &enter);
    EXPECT_TRUE(enter.isAccepted());
    EXPECT_TRUE(page->isTargeted());
    // While photos hover, the zone shows the filled tray symbol.
    EXPECT_EQ(zone->symbol()->name(), "tray.and.arrow.down.fill");

    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(zone, &drop);
    EXPECT_TRUE(drop.isAccepted());
    // The drop clears the highlight and restores the plain symbol. The template is applied once
    // the store settles.
    EXPECT_FALSE(page->isTargeted());
    EXPECT_EQ(zone->symbol()->name(), "tray.and.arrow.down");
    settle();
    EXPECT_EQ(store->project(ids[0])->edit.recipe, landscapeRecipe());

    // The template first, then the picker, as two writes.
    QList<PhotoWindowState> writes;
    // Records a copy of the window state on each stateChanged, so the separate writes can be told
    // apart.
    QObject::connect(&window, &PhotoWindowBinding::stateChanged, [&] { writes << window.state(); });
    zone->photosButton()->click();
    ASSERT_EQ(writes.size(), 2);
    // The first write sets only the import template. The picker is not open yet.
    EXPECT_EQ(writes[0].importTemplate, templateId());
    EXPECT_FALSE(writes[0].choosingPhotos);
    EXPECT_TRUE(writes[1].choosingPhotos);
    zone->filesButton()->click();
    // The files button opens the file chooser; unlike the photos button, the number of writes is
    // not checked here.
    EXPECT_TRUE(window.state().choosingFiles);
}
