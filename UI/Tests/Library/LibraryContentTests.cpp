// What the library page's body shows for each state of the store, the window's search and the
// photos chosen, over a real store; the grid's column arithmetic; and Try Again.

#include "EmptyLibrary.h"
#include "EmptyStatePlaceholder.h"
#include "LibraryContent.h"
#include "PhotoGrid.h"
#include "PhotoGridGeometry.h"
#include "PhotoWindowBinding.h"
#include "ProjectCard.h"
#include "StoreTestSupport.h"

#include <QAbstractButton>
#include <QLabel>

#include <gtest/gtest.h>

using namespace corvia;
using namespace corvia::testing;
using PermissionKit::PermissionState;

namespace {

// Maps each kind to its enumerator spelling, so a failed EXPECT_STREQ prints names rather than
// numbers.
const char* name(LibraryContentKind kind)
{
    switch (kind) {
    case LibraryContentKind::emptyLibrary:
        return "emptyLibrary";
    case LibraryContentKind::grid:
        return "grid";
    case LibraryContentKind::noSearchResults:
        return "noSearchResults";
    case LibraryContentKind::noPhotosHere:
        return "noPhotosHere";
    case LibraryContentKind::nothing:
        return "nothing";
    case LibraryContentKind::libraryUnavailable:
        return "libraryUnavailable";
    }
    // Reached only by a value that matches no case, such as an integer cast to the enum.
    return "?";
}

} // namespace

// The case names give the meaning of each field. The only difference between the first row and the
// padded-search row is the second flag, which turns noSearchResults into emptyLibrary. The search
// text and the busy flag count only after that.
TEST(LibraryContentKindTests, FirstMatchingRowWins)
{
    const auto granted = PermissionState::granted;
    struct Case {
        const char* name;
        LibraryContentFacts facts;
        LibraryContentKind expected;
    };
    // When the first flag is false, the permission and busy flag decide: granted and busy gives
    // nothing, granted and idle gives libraryUnavailable, no permission read yet gives nothing,
    // and any other permission gives emptyLibrary whether busy or not.
    const Case cases[] = {
        { "ready, no photo at all, even with a search", { true, true, true, "mug", granted, false },
            LibraryContentKind::emptyLibrary },
        { "ready, photos to show", { true, false, false, "", granted, false }, LibraryContentKind::grid },
        { "ready, photos while busy", { true, false, false, "", granted, true }, LibraryContentKind::grid },
        { "ready, none shown, padded search", { true, false, true, " \t mug \n", granted, false },
            LibraryContentKind::noSearchResults },
        { "ready, none shown, blank search", { true, false, true, " \n\t ", granted, false },
            LibraryContentKind::noPhotosHere },
        { "opening", { false, true, true, "", granted, true }, LibraryContentKind::nothing },
        { "failed to open", { false, true, true, "", granted, false }, LibraryContentKind::libraryUnavailable },
        { "access not read yet", { false, true, true, "", std::nullopt, false }, LibraryContentKind::nothing },
        { "access not determined", { false, true, true, "", PermissionState::notDetermined, false },
            LibraryContentKind::emptyLibrary },
        { "access denied, busy", { false, true, true, "", PermissionState::denied, true },
            LibraryContentKind::emptyLibrary },
        { "needs a relaunch", { false, true, true, "", PermissionState::needsRelaunch, false },
            LibraryContentKind::emptyLibrary },
    };
    // EXPECT_STREQ compares the printed names, so a mismatch reports both kinds by name together
    // with the case name.
    for (const Case& test : cases)
        EXPECT_STREQ(name(libraryContentKind(test.facts)), name(test.expected)) << test.name;
    // The trimming drops Unicode whitespace as well as ASCII: the no-break space U+00A0 and the
    // line separator U+2028 go along with the newline.
    EXPECT_EQ(trimmedSearch(" \u00A0mug\u2028\n"), "mug");
}

// With a 160 card the cases imply a 16 gap: 2*160+16 = 336 fits two columns while 335 fits one,
// and 6*160+5*16 = 1040 fits six while 1039 fits five. Zero and negative widths still give one
// column.
TEST(PhotoGridGeometryTests, ColumnsFitTheWidthAndShareIt)
{
    struct Case {
        qreal width;
        int columns;
    };
    for (const Case test : { Case { 1000, 5 }, Case { 160, 1 }, Case { 0, 1 }, Case { -20, 1 }, Case { 335, 1 },
             Case { 336, 2 }, Case { 1039, 5 }, Case { 1040, 6 } })
        EXPECT_EQ(PhotoGridGeometry::columnCount(test.width, 160), test.columns) << test.width;

    // The geometry takes the card height as a function of the card width; here it is the width
    // plus 30.
    auto height = [](qreal width) { return width + 30; };
    // A grid 1000 wide, with 160 minimum cards and 12 of them, gets 5 columns. The four 16 gaps
    // leave 936, so each card is 187.2 wide.
    const PhotoGridGeometry grid(1000, 160, 12, height);
    EXPECT_EQ(grid.columns, 5);
    EXPECT_DOUBLE_EQ(grid.cardWidth, (1000 - 4 * 16) / 5.0);
    // The last column ends at the right edge; rows are 20 apart.
    EXPECT_DOUBLE_EQ(grid.cardRect(4).right(), 1000);
    // Card 5 opens the second row, so rows are spaced by card height plus 20, unlike the 16
    // between columns.
    EXPECT_DOUBLE_EQ(grid.cardRect(5).top(), grid.cardHeight + 20);
    // 12 cards in 5 columns make rows of 5, 5 and 2, so there are three card heights and two row
    // gaps.
    EXPECT_DOUBLE_EQ(grid.height(), 3 * grid.cardHeight + 2 * 20);
    // Between cards and past the last card there is none.
    EXPECT_EQ(grid.cardAt(QPointF(grid.cardWidth + 8, 10)), -1);
    // cardHeight+10 falls in the middle of the 20 gap under the first row.
    EXPECT_EQ(grid.cardAt(QPointF(10, grid.cardHeight + 10)), -1);
    EXPECT_EQ(grid.cardAt(grid.cardRect(11).center()), 11);
    // One column right of card 11 would be card 12, which does not exist among 12 cards.
    EXPECT_EQ(grid.cardAt(grid.cardRect(11).center() + QPointF(grid.cardWidth + 16, 0)), -1);
    // A band across the second row touches its five cards only.
    EXPECT_EQ(grid.cardsIn(QRectF(0, grid.cardHeight + 25, 1000, 10)), QList<int>({ 5, 6, 7, 8, 9 }));
    // This band runs from cardHeight+2 to cardHeight+12, which lies wholly in the row gap, so it
    // touches no card.
    EXPECT_TRUE(grid.cardsIn(QRectF(0, grid.cardHeight + 2, 1000, 10)).isEmpty());

    // Narrower than a card: one column that keeps the card width.
    const PhotoGridGeometry narrow(100, 160, 2, height);
    EXPECT_EQ(narrow.columns, 1);
    EXPECT_DOUBLE_EQ(narrow.cardWidth, 160);
    // With zero cards there are no rows, so the height is 0 and no gaps are counted.
    EXPECT_EQ(PhotoGridGeometry(600, 160, 0, height).height(), 0);
}

// The window binding is shared, so the test's window.update calls reach the content that was built
// over it.
class LibraryContentTest : public StoreTest {
protected:
    std::unique_ptr<LibraryContent> makeContent()
    {
        auto content = std::make_unique<LibraryContent>(*store, window, SamplePhotoLoader());
        // Gives the content a size before its pages are checked.
        content->resize(800, 600);
        return content;
    }

    PhotoWindowBinding window;
};

TEST_F(LibraryContentTest, EachStateShowsItsPage)
{
    struct Case {
        const char* name;
        PhotoLibrary stored;
        std::optional<PermissionState> documents; // none: the store is made but never loaded
        bool failOpening = false;
        bool holdOpening = false;
        // When false, an empty list is handed over while the store still holds photos, as a
        // section or search that matches nothing would do.
        bool showPhotos = true;
        QString search;
        const char* shown; // object name, or "" for nothing
    };
    const Case cases[] = {
        { "library empty, search typed", PhotoLibrary {}, PermissionState::granted, false, false, false, " mug ",
            "corvia.library.empty" },
        { "photos", sampleLibrary(), PermissionState::granted, false, false, true, "", "corvia.library.grid" },
        { "search without results", sampleLibrary(), PermissionState::granted, false, false, false, "  mug\n",
            "corvia.library.no-results" },
        { "section without photos", sampleLibrary(), PermissionState::granted, false, false, false, "",
            "corvia.library.no-photos" },
        { "opening", sampleLibrary(), PermissionState::granted, false, true, false, "", "" },
        { "failed to open", sampleLibrary(), PermissionState::granted, true, false, false, "",
            "corvia.library.unavailable" },
        { "access not read", sampleLibrary(), std::nullopt, false, false, false, "", "" },
        { "access undecided", sampleLibrary(), PermissionState::notDetermined, false, false, false, "",
            "corvia.library.empty" },
        { "access refused", sampleLibrary(), PermissionState::denied, false, false, false, "", "corvia.library.empty" },
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        stored = test.stored;
        // A case without a permission still gets a store, made with granted, but load is never
        // called, so the permission is never read.
        makeStore(test.documents.value_or(PermissionState::granted));
        // The next load throws, so the store ends in the failed state.
        if (test.failOpening)
            storage->inner().failNext(
                InMemoryPhotoLibraryStorage::Call::load, std::make_exception_ptr(std::runtime_error("disk gone")));
        // Gates the load so the store stays opening.
        if (test.holdOpening)
            storage->hold(GatedStorage::Call::load);
        // A held load is started but not driven, because driving would wait on a gate that never
        // opens.
        if (test.documents && test.holdOpening)
            store->load();
        else if (test.documents)
            drive(store->load());
        // The search is set before the content exists, so the content reads it at construction.
        window.update([&](PhotoWindowState& state) { state.search = test.search; });

        auto content = makeContent();
        content->setProjects(test.showPhotos ? store->library().projects : QList<PhotoProject>());
        QWidget* shown = content->shown();
        // A null page means nothing is shown, which is compared against the empty expected name.
        EXPECT_EQ(shown ? shown->objectName() : QString(), QString::fromUtf8(test.shown));
        // Exactly the shown page is visible among the direct children, and every other page is
        // hidden.
        for (QWidget* page : content->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            EXPECT_EQ(!page->isHidden(), page == shown) << page->objectName().toStdString();
        if (shown == content->noResults()) {
            // The title uses the trimmed search: "  mug\n" becomes mug, set in curly quotes.
            EXPECT_EQ(content->noResults()->titleLabel()->text(), "No Results for \u201Cmug\u201D");
        }

        // The content refers to the store and the window, so it goes first. TearDown is called by
        // hand so that the next case builds a fresh store.
        content.reset();
        TearDown();
    }
}

TEST_F(LibraryContentTest, TryAgainOpensWithoutWaitingAndGivesWayWhileOpening)
{
    makeStore();
    storage->inner().failNext(
        InMemoryPhotoLibraryStorage::Call::load, std::make_exception_ptr(std::runtime_error("disk gone")));
    drive(store->load());
    auto content = makeContent();
    // The failed load leaves the unavailable page, which carries the retry button.
    ASSERT_EQ(content->kind(), LibraryContentKind::libraryUnavailable);
    EXPECT_EQ(content->retryButton()->objectName(), "corvia.library.retry");

    // Gates the next load, so the load started by the click stays pending.
    storage->hold(GatedStorage::Call::load);
    // The click returns synchronously, and the content is already recomputed: not ready, granted
    // and busy map to nothing.
    content->retryButton()->click();
    // The click has returned while the library is still opening: the page is gone.
    EXPECT_TRUE(store->isBusy());
    EXPECT_EQ(content->kind(), LibraryContentKind::nothing);
    EXPECT_EQ(content->shown(), nullptr);

    storage->release(GatedStorage::Call::load);
    // Lets the released load run to completion.
    settle();
    ASSERT_TRUE(store->isReady());
    // The grid needs the list handed over; the store being ready is not enough to show it.
    content->setProjects(store->library().projects);
    EXPECT_EQ(content->kind(), LibraryContentKind::grid);
}

TEST_F(LibraryContentTest, TheLastPhotoDeletedBringsTheEmptyLibraryBack)
{
    openStore();
    auto content = makeContent();
    content->setProjects(store->library().projects);
    ASSERT_EQ(content->kind(), LibraryContentKind::grid);

    // Collects every id, so the delete leaves the library with no photo at all.
    QSet<QUuid> all;
    for (const PhotoProject& photo : store->library().projects)
        all << photo.id;
    // Waits for the delete to complete before the content is checked.
    finish(store->deletePhotos(all));
    // The page has not handed over the new (empty) list yet: the store's change alone decides.
    EXPECT_EQ(content->kind(), LibraryContentKind::emptyLibrary);
    EXPECT_FALSE(content->emptyLibrary()->isHidden());
}
