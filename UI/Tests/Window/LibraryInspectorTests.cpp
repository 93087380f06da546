// The library inspector and the details of one photo over a real photo store: which of the
// three views the selection shows, the facts and actions of the details, and the save-template
// sheet saving the recipe of the moment Save is pressed, or nothing once the photo is gone.

#include "BatchInspector.h"
#include "EmptyStatePlaceholder.h"
#include "ExportPhotosButton.h"
#include "InspectorTestSupport.h"
#include "LibraryInspector.h"
#include "NameSheet.h"
#include "PhotoDetails.h"
#include "PhotoWindowBinding.h"
#include "ProjectThumbnail.h"
#include "SheetButtons.h"
#include "StoreTestSupport.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using namespace corvia;
using namespace corvia::testing;
using Call = GatedStorage::Call;

namespace {

// Each test edits `stored`, the library the store will load, and only then calls open(). The store
// is opened after those edits, so both SetUp's changes and a test's own changes reach it.
class LibraryInspectorTest : public StoreTest {
protected:
    // Cutouts go to the sample photos before "Plain" is appended, so Plain stays the one photo
    // never edited. ActionsFollowThePhotoAndTheStore relies on this when it expects Copy Edits and
    // Save Look to be disabled for Plain.
    void SetUp() override
    {
        // Three edited photos, then one never edited.
        stored = sampleLibrary();
        for (PhotoProject& photo : stored.projects)
            giveCutout(photo);
        stored.projects << samplePhoto(QStringLiteral("Plain"));
        stored.projects.last().created = QDateTime(QDate(2020, 1, 1), QTime(12, 0), Qt::UTC);
    }
    // Call this at most once per test. ids is appended to and never cleared, so a second call
    // would list every id twice.
    void open()
    {
        openStore();
        // The ids are read from the opened store, so ids[i] follows the store's library order. The
        // batch view's order is checked against that order.
        for (const PhotoProject& photo : store->library().projects)
            ids << photo.id;
        inspector = std::make_unique<LibraryInspector>(*store, window);
        inspector->resize(340, 900);
        inspector->show();
        // Waiting for exposure gives the inspector real geometry, which the preview's shape and
        // the two-line name elision depend on. An ASSERT here ends only open(), not the test that
        // called it.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(inspector.get()));
    }
    // The inspector was built over *store, so it is destroyed before StoreTest tears the store
    // down.
    void TearDown() override
    {
        inspector.reset();
        StoreTest::TearDown();
    }
    // Replaces the window's whole selection. The inspector learns of the change through the
    // binding, not through a call on the inspector.
    void select(const QSet<QUuid>& selection)
    {
        window.update([&](PhotoWindowState& state) { state.selection = selection; });
    }
    PhotoDetails& details() const
    {
        EXPECT_NE(inspector->details(), nullptr);
        return *inspector->details();
    }
    // Searches the live library by name and returns the first match. With no match it records a
    // failure and returns a null QUuid, so a photo's id has to be taken before that photo is
    // deleted.
    QUuid id(const QString& name) const
    {
        for (const PhotoProject& photo : store->library().projects)
            if (photo.name == name)
                return photo.id;
        ADD_FAILURE() << "no photo " << name.toStdString();
        return {};
    }
    void click(QWidget* widget) { QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center()); }

    QList<QUuid> ids;
    PhotoWindowBinding window;
    std::unique_ptr<LibraryInspector> inspector;
};

} // namespace

// The content depends on how many selected ids still exist: none gives the placeholder, one gives
// the details, and two or more give the batch. A deleted id is not counted.
TEST_F(LibraryInspectorTest, TheSelectedPhotosThatExistDecideWhatShows)
{
    open();
    using Content = LibraryInspector::Content;
    EXPECT_EQ(inspector->content(), Content::placeholder);
    EXPECT_EQ(inspector->objectName(), "corvia.inspector");
    EXPECT_EQ(inspector->placeholder()->titleLabel()->text(), "No Selection");
    EXPECT_EQ(inspector->placeholder()->descriptionLabel()->text(), LibraryInspector::placeholderDescription());

    // A fresh random id that no photo has, used here as a photo that was already deleted.
    const QUuid gone = QUuid::createUuid();
    const struct {
        const char* name;
        QSet<QUuid> selection;
        Content content;
    } cases[] = {
        { "deleted photos only", { gone }, Content::placeholder },
        { "one photo and a deleted one", { ids[1], gone }, Content::details },
        { "two photos", { ids[0], ids[2] }, Content::batch },
        { "four photos", { ids[0], ids[1], ids[2], ids[3] }, Content::batch },
        { "nothing", {}, Content::placeholder },
    };
    // The cases run in order on one inspector, so each also checks the change from the case before
    // it. SCOPED_TRACE names the case that fails.
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        select(test.selection);
        EXPECT_EQ(inspector->content(), test.content);
    }
    // Only ids[1] exists here, so the details show it and ignore the missing id.
    select({ ids[1], gone });
    EXPECT_EQ(details().project().id, ids[1]);
    // The ids are given out of library order, to show that the batch sorts by the library and not
    // by the set.
    select({ ids[3], ids[0], ids[2] });
    // In the library's order, whatever the order of the selection.
    QList<QUuid> shown;
    for (const PhotoProject& photo : inspector->batch()->projects())
        shown << photo.id;
    EXPECT_EQ(shown, (QList<QUuid> { ids[0], ids[2], ids[3] }));

    // A selected photo deleted: the remaining one gets its details.
    select({ ids[0], ids[1] });
    // Whether or not the window's selection still lists ids[0], only ids[1] exists afterwards. The
    // count falls from two to one, so the batch gives way to the details.
    finish(store->deletePhotos({ ids[0] }));
    EXPECT_EQ(inspector->content(), Content::details);
    EXPECT_EQ(details().project().id, ids[1]);
}

// In the previous test the placeholder carries placeholderDescription(). With no photos at all,
// the description is blank and hidden instead.
TEST_F(LibraryInspectorTest, AnEmptyLibraryShowsThePlaceholderWithoutDescription)
{
    stored = PhotoLibrary();
    open();
    EXPECT_EQ(inspector->content(), LibraryInspector::Content::placeholder);
    EXPECT_TRUE(inspector->placeholder()->descriptionLabel()->isHidden());
    EXPECT_TRUE(inspector->placeholder()->descriptionLabel()->text().isEmpty());
}

// The batch's unsaved draft belongs to one set of photos. A redraw of the same set keeps the very
// same BatchInspector and its draft, while any other set starts again from a default EditRecipe.
TEST_F(LibraryInspectorTest, TheBatchDraftSurvivesRedrawsOfTheSamePhotosOnly)
{
    open();
    select({ ids[0], ids[1], ids[2] });
    EditRecipe draft;
    draft.warmth = 0.3;
    inspector->batch()->setDraft(draft);
    BatchInspector* batch = inspector->batch();
    // Another window's rename redraws the same selection.
    finish(store->rename(ids[0], QStringLiteral("Cup")));
    EXPECT_EQ(inspector->batch(), batch);
    EXPECT_EQ(inspector->batch()->draft(), draft);
    // Two photos are still a batch, but a different set, so the draft falls back to a default
    // EditRecipe.
    select({ ids[0], ids[1] });
    EXPECT_EQ(inspector->batch()->draft(), EditRecipe());
    // Below two photos the batch goes; several again start from the default recipe.
    inspector->batch()->setDraft(draft);
    // One photo turns the batch into details. Going back to two builds a new batch, with the
    // default draft.
    select({ ids[0] });
    select({ ids[0], ids[1] });
    EXPECT_EQ(inspector->batch()->draft(), EditRecipe());
}

TEST_F(LibraryInspectorTest, DetailsShowTheFactsOfThePhoto)
{
    EditSnapshot edit = stored.projects[0].edit;
    // The canvas is 2048 wide by 2560 high, so the canvas row reads "2048 × 2560" and the
    // preview's ratio is 2048 / 2560 = 0.8.
    edit.recipe.canvas = { 2048, 2560 };
    edit.recipe.preset = CanvasPreset::portrait;
    edit.recipe.background = PhotoBackground::image;
    edit.recipe.backgroundAsset = QStringLiteral("backdrop.png");
    stored.projects[0].update(edit);
    stored.projects[0].name = QStringLiteral("Blue mug");
    open();
    select({ ids[0] });
    EXPECT_EQ(details().nameValue()->text(), "Blue mug");
    EXPECT_EQ(details().canvasValue()->text(), "2048 × 2560");
    EXPECT_EQ(details().backgroundValue()->text(), "Photo");
    EXPECT_DOUBLE_EQ(details().preview()->aspectRatio(), 0.8);
    // Once laid out, the preview keeps the canvas's shape.
    waitUntil([this] { return details().preview()->thumbnail()->width() > 100; });
    const QSize shown = details().preview()->thumbnail()->size();
    // A tolerance of 0.01 is used because the widget's width and height are whole pixels.
    EXPECT_NEAR(double(shown.width()) / shown.height(), 0.8, 0.01);
    EXPECT_EQ(details().preview()->thumbnail()->maximumDimension(), 640);

    // A name too long for the row keeps to two lines, ending in an ellipsis.
    const QString longName = QStringLiteral("Hand-blown glass vase ").repeated(8).trimmed();
    finish(store->rename(ids[0], longName));
    const QString shownName = details().nameValue()->text();
    // Exactly one line break means two lines, and the ellipsis marks the cut. The tooltip keeps
    // the full name as the store holds it.
    EXPECT_EQ(shownName.count(QLatin1Char('\n')), 1);
    EXPECT_TRUE(shownName.endsWith(QStringLiteral("…")));
    EXPECT_EQ(details().nameValue()->toolTip(), store->project(ids[0])->name);

    // Edited elsewhere: the next redraw shows the new recipe.
    EditRecipe white = edit.recipe;
    white.background = PhotoBackground::white;
    white.canvas = { 2400, 1600 };
    // replace swaps in the whole recipe, and the details redraw from the store's change with no
    // new selection. 2400 / 1600 gives the 1.5 ratio.
    finish(store->edit({ ids[0] }, RecipeChange::replace(white)));
    EXPECT_EQ(details().backgroundValue()->text(), "White");
    EXPECT_EQ(details().canvasValue()->text(), "2400 × 1600");
    EXPECT_DOUBLE_EQ(details().preview()->aspectRatio(), 1.5);
}

// addedText is a static formatter. One instant is shown as day, abbreviated month and year,
// arranged by each locale.
TEST(PhotoDetailsAdded, ShowsDayAbbreviatedMonthAndYearInTheLocalesOrder)
{
    const QDateTime added(QDate(2025, 12, 12), QTime(12, 0), Qt::UTC);
    const struct {
        QLocale locale;
        const char* text;
    } cases[] = {
        { QLocale(QLocale::English, QLocale::UnitedStates), "Dec 12, 2025" },
        { QLocale(QLocale::German, QLocale::Germany), "12. Dez. 2025" },
        { QLocale(QLocale::English, QLocale::UnitedKingdom), "12 Dec 2025" },
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.text);
        EXPECT_EQ(PhotoDetails::addedText(added, test.locale), QString::fromUtf8(test.text));
    }
    // A default QDateTime is invalid, so it yields empty text rather than a formatted date.
    EXPECT_TRUE(PhotoDetails::addedText(QDateTime(), QLocale()).isEmpty());
}

// Open and Export are enabled for any single photo. Copy Edits and Save Look are enabled only for
// an edited photo, and Paste only once something has been copied.
TEST_F(LibraryInspectorTest, ActionsFollowThePhotoAndTheStore)
{
    open();
    const struct {
        QString name;
        bool copies;
        bool savesLook;
    } cases[] = { { "Mug", true, true }, { "Plain", false, false } };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name.toStdString());
        select({ id(test.name) });
        EXPECT_TRUE(details().openButton()->isEnabled());
        EXPECT_TRUE(details().exportButton()->isEnabled());
        EXPECT_EQ(details().copyEditsButton()->isEnabled(), test.copies);
        EXPECT_EQ(details().saveTemplateButton()->isEnabled(), test.savesLook);
        // Nothing copied yet.
        EXPECT_FALSE(details().pasteEditsButton()->isEnabled());
    }

    // While any operation runs, Save Look is disabled even for an edited photo.
    select({ id("Mug") });
    // Holding the storage's save call keeps the rename in flight, so the store stays busy until
    // the call is released.
    storage->hold(Call::save);
    const auto renaming = store->rename(id("Lamp"), QStringLiteral("Light"));
    // The rename returns a truthy result once it has started; the check below needs that operation
    // to be running.
    ASSERT_TRUE(renaming);
    EXPECT_FALSE(details().saveTemplateButton()->isEnabled());
    storage->release(Call::save);
    finish(renaming);
    EXPECT_TRUE(details().saveTemplateButton()->isEnabled());
}

// Selecting three photos and then one checks that Export asks only for the photo now shown, not
// for the earlier selection.
TEST_F(LibraryInspectorTest, EditPhotoOpensItAndExportAsksForThisPhotoAlone)
{
    open();
    select({ ids[0], ids[1], ids[2] });
    select({ ids[1] });
    click(details().exportButton());
    ASSERT_TRUE(window.state().sheet);
    EXPECT_EQ(*window.state().sheet, (WindowSheet { WindowSheet::Export { { ids[1] } } }));
    EXPECT_EQ(details().exportButton()->text(), "Export…");

    // Open Photo puts the photo on the window's path and narrows the selection to that photo.
    click(details().openButton());
    EXPECT_EQ(window.state().path, QList<QUuid> { ids[1] });
    EXPECT_EQ(window.state().selection, QSet<QUuid> { ids[1] });
}

// Photo 0 gets a peach background and a caption, and photo 1 gets a warmth of 0.7. A merge and a
// replacement would therefore give different recipes.
TEST_F(LibraryInspectorTest, CopyAndPasteEditsReplaceTheWholeRecipe)
{
    EditSnapshot look = stored.projects[0].edit;
    look.recipe.background = PhotoBackground::peach;
    look.recipe.caption = QStringLiteral("New in");
    stored.projects[0].update(look);
    EditSnapshot other = stored.projects[1].edit;
    other.recipe.warmth = 0.7;
    stored.projects[1].update(other);
    open();
    select({ ids[0] });
    // Copy puts photo 0's whole recipe into the store's copied edits, which belong to the store
    // and not to this details view.
    click(details().copyEditsButton());
    ASSERT_TRUE(store->copiedEdits());
    EXPECT_EQ(*store->copiedEdits(), look.recipe);

    select({ ids[1] });
    ASSERT_TRUE(details().pasteEditsButton()->isEnabled());
    click(details().pasteEditsButton());
    // settle lets the paste's edit finish before the store is read.
    settle();
    // Not a merge: the warmth of the photo pasted onto is gone.
    EXPECT_EQ(store->project(ids[1])->edit.recipe, look.recipe);
}

// The sheet reads the photo's recipe when Save is pressed, not when the sheet opens, so an edit
// made in between is what gets saved.
TEST_F(LibraryInspectorTest, SaveLookSavesTheRecipeThePhotoHasWhenSaveIsPressed)
{
    open();
    select({ id("Mug") });
    click(details().saveTemplateButton());
    ASSERT_TRUE(details().isNaming());
    NameSheet* sheet = details().nameSheet();
    EXPECT_EQ(sheet->windowTitle(), "Save as template");
    EXPECT_TRUE(sheet->field()->text().isEmpty());
    EXPECT_EQ(sheet->field()->objectName(), "corvia.template.name");

    // Edited in another window while the sheet is open.
    EditRecipe changed = store->project(id("Mug"))->edit.recipe;
    changed.background = PhotoBackground::charcoal;
    changed.shadow = 0.6;
    finish(store->edit({ id("Mug") }, RecipeChange::replace(changed)));

    // Counted after the edit, so the comparison below sees only the template that Save adds.
    const qsizetype templates = store->library().templates.size();
    sheet->field()->setText(QStringLiteral("Evening"));
    click(sheet->confirmButton());
    settle();
    EXPECT_FALSE(details().isNaming());
    ASSERT_EQ(store->library().templates.size(), templates + 1);
    EXPECT_EQ(store->library().templates.last().name, "Evening");
    EXPECT_EQ(store->library().templates.last().recipe, changed);
}

// Deleting the photo must close its naming sheet without saving. The save action itself must also
// do nothing for a photo the store no longer holds.
TEST_F(LibraryInspectorTest, APhotoDeletedWhileItsSheetIsOpenSavesNothing)
{
    open();
    // Passing through a two-photo batch first and then one photo brings up a details view built
    // for Mug.
    select({ id("Mug"), id("Lamp") });
    select({ id("Mug") });
    PhotoDetails* shown = &details();
    shown->setNaming(true);
    // QPointer becomes null if the sheet is deleted, so the check below holds whether the sheet is
    // destroyed or only hidden.
    QPointer<NameSheet> sheet = shown->nameSheet();
    ASSERT_TRUE(sheet);
    sheet->field()->setText(QStringLiteral("Gone"));
    const qsizetype templates = store->library().templates.size();

    // Deleted elsewhere while the sheet is up: the details go, and with them the sheet.
    finish(store->deletePhotos({ id("Mug") }));
    // Only Mug was selected, so no selected photo exists and the placeholder shows.
    EXPECT_EQ(inspector->content(), LibraryInspector::Content::placeholder);
    EXPECT_TRUE(sheet.isNull() || !sheet->isVisible());
    EXPECT_EQ(store->library().templates.size(), templates);

    // The save action itself, reached with the photo gone, does nothing either.
    select({ id("Lamp") });
    // Taken before the deletion, because id() reads the live library and would fail once Lamp is
    // gone.
    const QUuid lamp = id("Lamp");
    finish(store->deletePhotos({ lamp }));
    PhotoProject copy = samplePhoto(QStringLiteral("Lamp"), { 0.3 });
    copy.id = lamp;
    // A details view built by hand over a copy that carries the deleted id, so its save runs with
    // no matching photo in the store.
    PhotoDetails orphan(*store, window, copy);
    orphan.saveTemplate(QStringLiteral("Gone"));
    settle();
    EXPECT_EQ(store->library().templates.size(), templates);
}
