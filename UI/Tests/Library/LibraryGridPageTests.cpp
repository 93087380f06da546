// The library grid page over a real store: its column count, titles and hint, the drop of
// photo files, the drag of selected photos, the key commands with their announcements, a click
// beside the cards, and the library toolbar.

#include "DropHighlight.h"
#include "GridTransfer.h"
#include "LibraryContent.h"
#include "LibraryGridPage.h"
#include "PhotoGrid.h"
#include "PhotoItem.h"
#include "PhotoWindowBinding.h"
#include "RegularLibraryToolbar.h"
#include "ShareMenu.h"
#include "StoreTestSupport.h"
#include "TestFiles.h"

#include <QAction>
#include <QDir>
#include <QDropEvent>
#include <QImage>
#include <QLabel>
#include <QMimeData>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QUrl>

#include <cmath>

using namespace corvia;
using namespace corvia::testing;

namespace {

// Each test opens or makes the store itself, then builds the page with makePage, so the page sees
// the store's state at construction.
class LibraryGridPageTest : public StoreTest {
protected:
    // The page is dropped before the store's teardown because it holds the store. The processor is
    // released so that any held operation can end during teardown.
    void TearDown() override
    {
        page.reset();
        if (processor)
            processor->setHeld(false);
        StoreTest::TearDown();
    }
    void makePage() { page = std::make_unique<LibraryGridPage>(*store, window, SamplePhotoLoader()); }
    // Returns the id at that index in the store's own project order.
    QUuid photo(int index) const { return store->library().projects.at(index).id; }
    // A real PNG at `path`, so the import's file-type rule takes it.
    static void writeImage(const QString& path)
    {
        // A 4x4 red image is enough for the saved file to be a PNG. The ASSERT only returns from
        // this helper.
        QImage image(4, 4, QImage::Format_ARGB32);
        image.fill(Qt::red);
        ASSERT_TRUE(image.save(path, "PNG"));
    }
    // Sends a drag entry and then the drop of `data`; true when the drop was accepted.
    bool drop(QMimeData& data)
    {
        const QPointF point(page->width() / 2.0, page->height() / 2.0);
        // The drag enter is sent first, so the page handles the drop after a normal entry.
        QDragEnterEvent enter(point.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(page.get(), &enter);
        QDropEvent dropped(point, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        // A newly built Qt event starts out accepted, so it is cleared here; afterwards only the
        // page's handling can accept it.
        dropped.setAccepted(false);
        QCoreApplication::sendEvent(page.get(), &dropped);
        return dropped.isAccepted();
    }

    PhotoWindowBinding window;
    std::unique_ptr<LibraryGridPage> page;
    // The directory and the files written into it are removed when the fixture is destroyed.
    QTemporaryDir files;
};

} // namespace

TEST(LibraryGridPageRules, ColumnsFollowTheGridWidth)
{
    struct Case {
        qreal width;
        int columns;
    };
    // The cases give the same numbers as the geometry with a 160 card. NaN and infinity also fall
    // back to one column.
    const Case cases[]
        = { { 1000, 5 }, { 160, 1 }, { 336, 2 }, { 335, 1 }, { 0, 1 }, { -20, 1 }, { NAN, 1 }, { INFINITY, 1 } };
    for (const Case& test : cases)
        EXPECT_EQ(LibraryGridPage::columnsFor(test.width), test.columns) << test.width;
}

TEST(LibraryGridPageRules, TitlesSubtitlesAndAnnouncements)
{
    EXPECT_EQ(LibraryGridPage::title(LibrarySection::all()), "All Photos");
    EXPECT_EQ(LibraryGridPage::title(LibrarySection::unedited()), "Unedited");
    EXPECT_EQ(LibraryGridPage::title(LibrarySection::attention()), "Needs Attention");

    // With no count known there is no subtitle at all, rather than a zero.
    EXPECT_EQ(LibraryGridPage::subtitle(std::nullopt), std::nullopt);
    EXPECT_EQ(LibraryGridPage::subtitle(0), "0 photos");
    EXPECT_EQ(LibraryGridPage::subtitle(1), "1 photo");
    EXPECT_EQ(LibraryGridPage::subtitle(12), "12 photos");

    // A single selected photo is announced by its name; any other number is announced as a count.
    EXPECT_EQ(LibraryGridPage::announcement({}), "0 photos selected");
    EXPECT_EQ(LibraryGridPage::announcement({ "Mug" }), "Mug");
    EXPECT_EQ(LibraryGridPage::announcement({ "Mug", "Lamp" }), "2 photos selected");
}

TEST_F(LibraryGridPageTest, ReportsOneColumnBeforeLayoutThenFollowsThePaddedWidth)
{
    openStore();
    makePage();
    // Before any layout the width is unknown, so one column is reported, and the key commands
    // already exist with it.
    EXPECT_EQ(page->columns(), 1);
    ASSERT_TRUE(page->responder()->commands());
    EXPECT_EQ(page->responder()->commands()->columns, 1);

    page->resize(1100, 700);
    page->show();
    // Lets the layout run, so the viewport has its real width.
    QCoreApplication::processEvents();
    const int viewport = page->scrollArea()->viewport()->width();
    // The grid width is the viewport minus the padding on both sides.
    EXPECT_EQ(page->gridWidth(), viewport - 2 * LibraryGridPage::contentPadding);
    EXPECT_EQ(page->columns(), LibraryGridPage::columnsFor(viewport - 40.0));
    // At 1100 wide, the padded width still exceeds 5*160+4*16 = 864, so at least five columns fit.
    EXPECT_GE(page->columns(), 5);
    EXPECT_EQ(page->responder()->commands()->columns, page->columns()) << "the keys step by the shown columns";
}

TEST_F(LibraryGridPageTest, SubtitleWaitsForTheLibraryThenCountsTheSection)
{
    // The store is made but not loaded, so the section count is still unknown.
    makeStore();
    makePage();
    EXPECT_EQ(page->windowTitle(), "All Photos") << "no subtitle before the library is open";
    drive(store->load());
    // The sample library holds three photos, all in the All Photos section.
    EXPECT_EQ(page->windowTitle(), "All Photos — 3 photos");
    window.update([](PhotoWindowState& state) { state.section = LibrarySection::unedited(); });
    // No sample photo falls in Unedited, so the count is 0 and in the plural.
    EXPECT_EQ(page->windowTitle(), "Unedited — 0 photos");
    window.update([](PhotoWindowState& state) {
        state.section = LibrarySection::all();
        state.search = "lamp";
    });
    // The search narrows All Photos to one photo, so the singular form is used.
    EXPECT_EQ(page->windowTitle(), "All Photos — 1 photo");
}

TEST_F(LibraryGridPageTest, HintNamesTemplatesOnlyWhenThereAreAnyAndHidesWithoutPhotos)
{
    struct Case {
        const char* name;
        bool templates;
        QString search;
        bool shown;
        QString text;
    };
    const Case cases[] = {
        { "photos and a template", true, "", true,
            "Drop photos here to add them, or on a template in the sidebar to give them its look." },
        { "photos, no template", false, "", true, "Drop photos here to add them." },
        { "nothing found", true, "nothing like this", false, "" },
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        stored = sampleLibrary();
        // Without templates the hint drops its clause about the sidebar.
        if (!test.templates)
            stored.templates.clear();
        openStore();
        // Clears the search and any selection left by the previous case.
        window.setState({});
        window.update([&](PhotoWindowState& state) { state.search = test.search; });
        makePage();
        // The page is never shown, so visibility is checked relative to the page rather than on
        // screen.
        EXPECT_EQ(page->hint()->isVisibleTo(page.get()), test.shown);
        if (test.shown) {
            EXPECT_EQ(page->hint()->text(), test.text);
        }
        // Ends the case by hand, so each case starts with a new store and page.
        TearDown();
    }
}

TEST_F(LibraryGridPageTest, DroppedFilesGoToTheImportWhoseAnswerDecidesTheDrop)
{
    // The drop material is one image at the root, a folder holding two images, and a text file.
    const QString image = files.filePath("mug.png");
    writeImage(image);
    QDir(files.path()).mkpath("shelf");
    writeImage(files.filePath("shelf/vase.png"));
    writeImage(files.filePath("shelf/lamp.png"));
    const QString text = files.filePath("notes.txt");
    Platform::testing::writeFile(text, "not a photo");

    enum class Setup { ready, busy };
    struct Case {
        const char* name;
        Setup setup;
        QStringList paths;
        bool targeted;
        bool highlighted;
        bool accepted;
        qsizetype added;
    };
    // The folder counts as its two images, so the image and the folder add 3 photos; the text file
    // adds none.
    const Case cases[] = {
        { "an image, a folder and a text file", Setup::ready, { image, files.filePath("shelf"), text }, true, true,
            true, 3 },
        { "only a text file", Setup::ready, { text }, false, false, false, 0 },
        { "nothing", Setup::ready, {}, false, false, false, 0 },
        { "an image while the store is busy", Setup::busy, { image }, true, false, false, 0 },
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        openStore();
        window.setState({});
        makePage();
        page->resize(800, 600);
        std::optional<OperationHandle> running;
        if (test.setup == Setup::busy) {
            // The processor is held, so the import stays running and the store stays busy.
            processor->setHeld(true);
            running = store->importPhotos({ PhotoImport::data("other", "bytes") });
            ASSERT_TRUE(running);
        }
        QMimeData data;
        QList<QUrl> urls;
        for (const QString& path : test.paths)
            urls << QUrl::fromLocalFile(path);
        data.setUrls(urls);

        const QPointF point(400, 300);
        QDragEnterEvent enter(point.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(page.get(), &enter);
        EXPECT_EQ(page->isDropTargeted(), test.targeted);
        EXPECT_EQ(page->showsDropHighlight(), test.highlighted) << "no highlight while photos cannot be added";

        QDropEvent dropped(point, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        dropped.setAccepted(false);
        QCoreApplication::sendEvent(page.get(), &dropped);
        EXPECT_EQ(dropped.isAccepted(), test.accepted);
        // Targeting ends with the drop, whether it was accepted or not.
        EXPECT_FALSE(page->isDropTargeted());
        if (test.setup == Setup::busy) {
            EXPECT_EQ(store->notice(), "Finish the current task, then drop the photos again.")
                << "the refusal is the import's";
            processor->setHeld(false);
            // Lets the held import finish so that its single photo lands; it is subtracted below.
            drive(running->finished());
        }
        settle();
        // The photos now present, minus the stored ones and the running import's one, give only
        // those added by the drop.
        EXPECT_EQ(store->library().projects.size() - stored.projects.size() - (running ? 1 : 0), test.added);
        // Only the photos the drop added end up selected, so the count matches.
        EXPECT_EQ(window.state().selection.size(), test.added) << "the new photos are selected";
        TearDown();
    }
}

TEST_F(LibraryGridPageTest, LibraryPhotosDraggedBackOntoTheGridAreNoDrop)
{
    openStore();
    makePage();
    page->resize(800, 600);
    GridTransfer* transfer = page->transfer();
    // Builds the page's own drag data for the first photo, as a drag out of the grid would.
    std::unique_ptr<PhotoDragData> data(transfer->dragData({ photo(0) }));
    ASSERT_TRUE(data);
    // Photos from this library are refused when dropped back onto the grid, so nothing is imported
    // again.
    EXPECT_FALSE(drop(*data));
    settle();
    EXPECT_EQ(store->library().projects.size(), stored.projects.size());
    // Checks the storage's export count, which stays 0 because the refused drop triggered no
    // export.
    EXPECT_EQ(storage->inner().callCount(InMemoryPhotoLibraryStorage::Call::exportPhotos), 0)
        << "nothing was rendered for the pointer passing over";
}

TEST_F(LibraryGridPageTest, DragsTheSelectionInGridOrderWhateverOrderItWasMadeIn)
{
    openStore();
    makePage();
    // The cards in the order the grid shows them; the cases index into it.
    const QList<QUuid> order = page->order();
    ASSERT_EQ(order.size(), 3);
    struct Case {
        const char* name;
        QList<int> clicked; // command-clicked in this order
        int dragged;
        QList<int> expected;
    };
    const Case cases[] = {
        { "first then last", { 0, 2 }, 2, { 0, 2 } },
        { "last then first", { 2, 0 }, 0, { 0, 2 } },
        { "an unselected card drags itself", { 0, 2 }, 1, { 1 } },
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        window.setState({});
        for (int index : test.clicked)
            window.update(
                [&](PhotoWindowState& state) { state.click(order[index], SelectionModifier::command, order); });
        // dragged gives the selection when the card is part of it, otherwise that card alone.
        std::unique_ptr<PhotoDragData> data(page->transfer()->dragData(page->transfer()->dragged(order[test.dragged])));
        ASSERT_TRUE(data);
        QList<QUuid> carried;
        for (const PhotoReference& reference : PhotoDragData::references(*data))
            carried << reference.id;
        QList<QUuid> expected;
        for (int index : test.expected)
            expected << order[index];
        EXPECT_EQ(carried, expected);
        EXPECT_EQ(data->formats().first(), PhotoReference::mimeType()) << "the program's own type comes first";
        // The program's type appears only once among the formats, even with several photos
        // carried.
        EXPECT_EQ(data->formats().count(PhotoReference::mimeType()), 1);
    }
    // However the platform lists the ids it asks for.
    const QList<PhotoItem> items = page->transfer()->items({ order[2], order[1], order[0] });
    ASSERT_EQ(items.size(), 3);
    for (int index = 0; index < 3; ++index)
        EXPECT_EQ(items[index].reference.id, order[index]);
    // The first grid item is the store's first project, so for the sample library the grid follows
    // the store's order.
    EXPECT_EQ(items[0].name, store->library().projects[0].name);
}

TEST_F(LibraryGridPageTest, ADragOfPhotosDeletedMeanwhileCarriesOnlyThoseLeft)
{
    openStore();
    makePage();
    const QList<QUuid> order = page->order();
    // The grid still lists the photo when the drag asks: the store decides what is left.
    const QList<PhotoProject> shown = page->projects();
    // The store loses the photo, but the transfer is given the list from before the delete.
    finish(store->deletePhotos({ order[0] }));
    page->transfer()->setProjects(shown);
    // items keeps only ids that the store still has, so the deleted first photo is skipped.
    const QList<PhotoItem> items = page->transfer()->items(order);
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(items[0].reference.id, order[1]);
    EXPECT_EQ(items[1].reference.id, order[2]);
    finish(store->deletePhotos({ order[1], order[2] }));
    // Once every requested photo is gone there is nothing to carry, so no drag data is made.
    EXPECT_EQ(page->transfer()->dragData(order), nullptr) << "no drag without photos";
}

TEST_F(LibraryGridPageTest, KeyCommandsActOnTheWindowStateAndAnnounceTheSelection)
{
    openStore();
    makePage();
    const QList<QUuid> order = page->order();
    // Reads the commands afresh at each use, so they reflect the page's current state.
    auto commands = [&] { return *page->responder()->commands(); };

    commands().selectAll();
    EXPECT_EQ(window.state().selection.size(), 3);
    EXPECT_EQ(page->lastAnnouncement(), "3 photos selected");

    // With three photos selected, open changes nothing.
    commands().open();
    EXPECT_TRUE(window.state().path.isEmpty()) << "open needs exactly one photo";

    const auto anchor = window.state().anchor;
    const auto lead = window.state().lead;
    // Clearing keeps the anchor and lead, so a later shift-step continues from them.
    commands().clear();
    EXPECT_TRUE(window.state().selection.isEmpty());
    EXPECT_EQ(window.state().anchor, anchor);
    EXPECT_EQ(window.state().lead, lead);

    // With nothing selected, remove does not start a deletion.
    commands().remove();
    EXPECT_FALSE(window.state().deleting) << "nothing to delete";

    window.setState({});
    // A step with nothing selected selects the first card.
    commands().move(1, false);
    EXPECT_EQ(window.state().selection, QSet<QUuid>({ order[0] }));
    EXPECT_EQ(page->lastAnnouncement(), store->library().projects[0].name) << "an arrow onto one photo names it";
    // A step that extends adds the next card, so two photos are selected.
    commands().move(1, true);
    EXPECT_EQ(page->lastAnnouncement(), "2 photos selected");
    EXPECT_TRUE(commands().canCopy());
    EXPECT_TRUE(commands().canSelectAll());

    // remove only records the ids awaiting confirmation in the window state.
    commands().remove();
    EXPECT_EQ(window.state().deleting, QSet<QUuid>({ order[0], order[1] }));
    EXPECT_EQ(store->library().projects.size(), 3) << "nothing is deleted before the confirmation";

    window.setState({});
    commands().move(1, false);
    // With exactly one photo selected, open puts it on the path.
    commands().open();
    EXPECT_EQ(window.state().path, QList<QUuid>({ order[0] }));
}

TEST_F(LibraryGridPageTest, ClickBesideTheCardsClearsTheSelectionAndFocusesTheKeys)
{
    openStore();
    makePage();
    page->resize(900, 700);
    page->show();
    page->activateWindow();
    // The window must be active for the focus check below to mean anything.
    ASSERT_TRUE(QTest::qWaitForWindowActive(page.get()));
    const QList<QUuid> order = page->order();
    window.update([&](PhotoWindowState& state) {
        // A plain click on the first card and a shift-click on the second select both.
        state.click(order[0], SelectionModifier::plain, order);
        state.click(order[1], SelectionModifier::shift, order);
    });
    const auto anchor = window.state().anchor;
    const auto lead = window.state().lead;
    PhotoGrid* grid = page->content()->grid();
    // The row's end, right of the three cards.
    const QRectF last = grid->cardRect(2);
    // The point sits 4 pixels in from the grid's right edge, at the height of the third card's
    // middle, where nothing lies beyond the row's three cards.
    const QPoint beside(grid->width() - 4, static_cast<int>(last.center().y()));
    // The click must miss every card, otherwise it would select one instead of clearing.
    ASSERT_LT(grid->cardAt(beside), 0);
    QTest::mouseClick(grid, Qt::LeftButton, Qt::NoModifier, beside);
    EXPECT_TRUE(window.state().selection.isEmpty());
    EXPECT_EQ(window.state().anchor, anchor);
    EXPECT_EQ(window.state().lead, lead);
    EXPECT_TRUE(page->responder()->hasFocus()) << "the arrow keys work at once";

    // The arrow reaches the grid at once and selects one card after the clear.
    QTest::keyClick(page->responder(), Qt::Key_Right);
    EXPECT_EQ(window.state().selection.size(), 1);
}

TEST_F(LibraryGridPageTest, ToolbarFollowsTheSelectionAndTheInspector)
{
    openStore();
    makePage();
    RegularLibraryToolbar* toolbar = page->toolbar();
    const QList<QUuid> order = page->order();
    // Editing is disabled with nothing selected.
    EXPECT_FALSE(toolbar->editPhoto()->isEnabled());
    EXPECT_FALSE(toolbar->share()->isEnabled()) << "nothing selected to share";

    window.update([&](PhotoWindowState& state) { state.selectAll(order); });
    EXPECT_FALSE(toolbar->editPhoto()->isEnabled()) << "two or more photos are not opened";
    // Clicking the disabled button leaves the path empty.
    toolbar->editPhoto()->click();
    EXPECT_TRUE(window.state().path.isEmpty());
    EXPECT_EQ(toolbar->share()->exportAction()->text(), "Export 3 Photos…");
    EXPECT_EQ(toolbar->share()->toolTip(), "Share or export the selected photos");

    window.update([&](PhotoWindowState& state) { state.selection = { order[1] }; });
    // The export sheet takes the selection at the moment the item runs, here the second photo
    // only.
    toolbar->share()->exportAction()->trigger();
    ASSERT_TRUE(window.state().sheet);
    EXPECT_EQ(*window.state().sheet, WindowSheet { WindowSheet::Export { { order[1] } } })
        << "the selection when the item runs";
    // With exactly one photo selected, editing is enabled and opens that photo.
    EXPECT_TRUE(toolbar->editPhoto()->isEnabled());
    toolbar->editPhoto()->click();
    EXPECT_EQ(window.state().path, QList<QUuid>({ order[1] }));

    window.setState({});
    // Reads the default state instead of assuming it, then checks that a click flips it.
    const bool shown = window.state().showsInspector();
    EXPECT_EQ(toolbar->inspectorToggle()->text(), shown ? "Hide Inspector" : "Show Inspector");
    toolbar->inspectorToggle()->click();
    EXPECT_EQ(window.state().showsInspector(), !shown);
    EXPECT_EQ(toolbar->inspectorToggle()->text(), shown ? "Show Inspector" : "Hide Inspector");
    EXPECT_EQ(toolbar->inspectorToggle()->toolTip(), shown ? "Show the inspector" : "Hide the inspector");
}
