// The photo grid over a real store: clicks and their modifiers, double clicks, the selection's
// colours, the cards' accessibility, what a card paints and which thumbnails are asked for.

#include "CardThumbnails.h"
#include "GridKeyboard.h"
#include "PhotoGrid.h"
#include "PhotoGridAccessible.h"
#include "PhotoWindowBinding.h"
#include "ProjectCard.h"
#include "StoreTestSupport.h"
#include "UuidText.h"

#include <QAccessible>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QToolTip>

#include <gtest/gtest.h>

using namespace corvia;
using namespace corvia::testing;

namespace {

// Builds `count` sample photos named from one, so index 3 becomes "Photo 4", the name the
// accessibility test expects from the grid's fourth card.
QList<PhotoProject> photos(int count)
{
    QList<PhotoProject> list;
    for (int index = 0; index < count; ++index)
        list << samplePhoto(QStringLiteral("Photo %1").arg(index + 1));
    return list;
}

// Paints the widget off screen. The image is cleared to transparent first, so any pixel the widget
// does not paint keeps alpha 0.
QImage rendered(QWidget& widget)
{
    QImage image(widget.size(), QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    widget.render(&image);
    return image;
}

// How many pixels of the area are close to the colour.
int pixelsNear(const QImage& image, const QRect& area, const QColor& color)
{
    // A pixel counts when the summed absolute difference of its red, green and blue channels is
    // under 24; alpha is ignored. For example, (10, 95, 225) against (0, 90, 230) gives 10 + 5 + 5
    // = 20 and counts. The loops include the rectangle's bottom and right edges.
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            if (qAbs(pixel.red() - color.red()) + qAbs(pixel.green() - color.green())
                    + qAbs(pixel.blue() - color.blue())
                < 24)
                ++count;
        }
    return count;
}

} // namespace

// Each test gets six photos in a real store and a grid over that store and the window binding,
// resized to the height it asks for at 560 pixels wide.
class PhotoGridTest : public StoreTest {
protected:
    void SetUp() override
    {
        stored.projects = photos(6);
        openStore();
        grid = std::make_unique<PhotoGrid>(*store, window, 160);
        // The page decides the order; the grid shows the photos as given.
        grid->setProjects(stored.projects);
        // heightForWidth gives the height that fits every card at this width, so none is clipped
        // by the widget's size.
        grid->resize(560, grid->heightForWidth(560)); // three columns
    }

    void TearDown() override
    {
        // The grid was built over *store, so it is destroyed before the base teardown runs.
        grid.reset();
        StoreTest::TearDown();
    }

    // Reads the grid's own order rather than stored.projects, so the expected ids follow what the
    // grid shows.
    QUuid id(int index) const { return grid->order().at(index); }
    QPoint centre(int index) const { return grid->cardRect(index).center().toPoint(); }

    // Declared before the grid, which holds it, so members are destroyed grid first.
    PhotoWindowBinding window;
    std::unique_ptr<PhotoGrid> grid;
};

// The steps share one selection, each building on the previous. The plain click on card 1 sets the
// anchor; shift on card 4 selects 1 to 4. Ctrl+Shift acts as a Ctrl toggle, dropping 3 and then
// adding 0. Plain Ctrl drops 2. No single click may open a photo, so the path stays empty
// throughout.
TEST_F(PhotoGridTest, ClicksTakeTheModifiersHeldAndCtrlWinsOverShift)
{
    grid->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(grid.get()));
    struct Step {
        const char* name;
        int card;
        Qt::KeyboardModifiers modifiers;
        QList<int> selected;
    };
    const Step steps[] = {
        { "plain", 1, Qt::NoModifier, { 1 } },
        { "shift extends from the anchor", 4, Qt::ShiftModifier, { 1, 2, 3, 4 } },
        { "ctrl+shift toggles off", 3, Qt::ControlModifier | Qt::ShiftModifier, { 1, 2, 4 } },
        { "ctrl+shift toggles on", 0, Qt::ControlModifier | Qt::ShiftModifier, { 0, 1, 2, 4 } },
        { "ctrl toggles", 2, Qt::ControlModifier, { 0, 1, 4 } },
    };
    for (const Step& step : steps) {
        QTest::mouseClick(grid.get(), Qt::LeftButton, step.modifiers, centre(step.card));
        QSet<QUuid> expected;
        for (int index : step.selected)
            expected << id(index);
        EXPECT_EQ(window.state().selection, expected) << step.name;
        EXPECT_TRUE(window.state().path.isEmpty()) << step.name;
    }
    // Between two cards nothing changes.
    const QSet<QUuid> before = window.state().selection;
    // Clicks 8 pixels right of card 0's right edge at its vertical centre, in the gap before card
    // 1.
    QTest::mouseClick(
        grid.get(), Qt::LeftButton, Qt::NoModifier, QPoint(int(grid->cardRect(0).right()) + 8, centre(0).y()));
    EXPECT_EQ(window.state().selection, before);
}

// The keyboard and responder are wired in as the window would wire them, and every stateChanged is
// recorded. The first emission must select card 2 without opening it. The last state must open it,
// and the responder's view must hold focus.
TEST_F(PhotoGridTest, ADoubleClickSelectsFirstThenOpensAndFocusesTheGrid)
{
    GridKeyboard keyboard;
    GridResponder responder(keyboard, grid.get());
    grid->setKeyboard(&keyboard);
    grid->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(grid.get()));

    QList<PhotoWindowState> states;
    QObject::connect(&window, &PhotoWindowBinding::stateChanged, [&] { states << window.state(); });
    // As a double click arrives: a click, then the second press as a double-click event.
    QTest::mouseClick(grid.get(), Qt::LeftButton, Qt::NoModifier, centre(2));
    QTest::mouseDClick(grid.get(), Qt::LeftButton, Qt::NoModifier, centre(2));

    // At least two emissions are needed: one for the selecting click and one for the opening
    // double click.
    ASSERT_GE(states.size(), 2);
    EXPECT_EQ(states.first().selection, QSet<QUuid>({ id(2) }));
    EXPECT_TRUE(states.first().path.isEmpty());
    EXPECT_EQ(window.state().path, QList<QUuid>({ id(2) }));
    EXPECT_EQ(window.state().selection, QSet<QUuid>({ id(2) }));
    EXPECT_TRUE(responder.view()->hasFocus());
}

// The active and inactive highlights differ, so the plate's colour shows whether the grid counted
// as emphasized. Text on the emphasized plate is expected white; otherwise it uses WindowText.
TEST_F(PhotoGridTest, TheSelectionIsEmphasizedOnlyInTheActiveWindowWithGridFocus)
{
    // Distinct colours, so that the plate shows which one was used.
    QPalette palette = grid->palette();
    palette.setColor(QPalette::Active, QPalette::Highlight, QColor(0, 90, 230));
    palette.setColor(QPalette::Inactive, QPalette::Highlight, QColor(120, 210, 120));
    palette.setColor(QPalette::WindowText, QColor(20, 20, 20));
    grid->setPalette(palette);
    GridKeyboard keyboard;
    GridResponder responder(keyboard, grid.get());
    grid->setKeyboard(&keyboard);
    // Card 0 is selected before the grid is shown, so the first render already has a selected
    // card.
    window.update([&](PhotoWindowState& state) { state.selection = { id(0) }; });
    grid->show();
    grid->activateWindow();
    // The window must be active. Only the keyboard's active flag then decides emphasis.
    ASSERT_TRUE(QTest::qWaitForWindowActive(grid.get()));

    const QRectF card = grid->cardRect(0);
    // The plate is the strip under the card's square picture. It starts card.width + stackSpacing
    // below the card's top, is 40 pixels wide and runs to the card's bottom.
    const QRect plate = QRectF(card.left(), card.top() + card.width() + ProjectCard::stackSpacing, 40,
        card.height() - card.width() - ProjectCard::stackSpacing)
                            .toRect();
    struct Case {
        const char* name;
        bool gridFocused;
        QColor plateColor;
        QColor textColor;
    };
    const Case cases[] = {
        { "focused", true, QColor(0, 90, 230), Qt::white },
        { "focus elsewhere", false, QColor(120, 210, 120), QColor(20, 20, 20) },
    };
    for (const Case& test : cases) {
        // Toggles grid focus through the keyboard alone; the window stays active for both cases.
        keyboard.setActive(test.gridFocused);
        EXPECT_EQ(grid->isEmphasized(), test.gridFocused) << test.name;
        const QImage image = rendered(*grid);
        // More than a third of the plate must be the highlight colour. A few pixels of text colour
        // show the label was drawn over it.
        EXPECT_GT(pixelsNear(image, plate, test.plateColor), plate.width() * plate.height() / 3) << test.name;
        EXPECT_GT(pixelsNear(image, plate, test.textColor), 3) << test.name;
    }
    // An unselected card has neither.
    const QRectF other = grid->cardRect(1);
    // Cards 0 and 1 share the first row, so shifting the plate by their horizontal distance gives
    // card 1's plate.
    const QRect otherPlate = plate.translated(int(other.left() - card.left()), 0);
    const QImage image = rendered(*grid);
    // Focus was left off by the last case, so a selected plate would be green here; card 1 is
    // unselected and must have none.
    EXPECT_EQ(pixelsNear(image, otherPlate, QColor(120, 210, 120)), 0);
}

// The grid's accessible element has one child per card in grid order. Card 3 is a Button named
// after its photo, with an identifier made from the project prefix and the photo's UUID text.
TEST_F(PhotoGridTest, EachCardIsOneAccessibleButtonWithOpenAndItsIdentifier)
{
    QAccessibleInterface* gridElement = QAccessible::queryAccessibleInterface(grid.get());
    ASSERT_NE(gridElement, nullptr);
    ASSERT_EQ(gridElement->childCount(), 6);
    QAccessibleInterface* card = gridElement->child(3);
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(gridElement->indexOfChild(card), 3);
    EXPECT_EQ(card->role(), QAccessible::Button);
    EXPECT_EQ(card->text(QAccessible::Name), "Photo 4");
    EXPECT_EQ(card->text(QAccessible::UserText), "corvia.project." + Platform::uuidText(id(3)));
    EXPECT_FALSE(card->state().selected);

    // Press selects this photo alone and leaves the path; Open opens it.
    window.update([&](PhotoWindowState& state) {
        state.selection = { id(0), id(1) };
        state.path = { id(5) };
    });
    QAccessibleActionInterface* actions = card->actionInterface();
    ASSERT_NE(actions, nullptr);
    EXPECT_EQ(actions->actionNames(), QStringList({ QAccessibleActionInterface::pressAction(), "Open" }));
    // Press replaces the two-photo selection with this photo and sets anchor and lead to it, but
    // leaves the path on photo 5. Open then replaces the path.
    actions->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(window.state().selection, QSet<QUuid>({ id(3) }));
    EXPECT_EQ(window.state().anchor, id(3));
    EXPECT_EQ(window.state().lead, id(3));
    EXPECT_EQ(window.state().path, QList<QUuid>({ id(5) }));
    EXPECT_TRUE(card->state().selected);
    actions->doAction("Open");
    EXPECT_EQ(window.state().path, QList<QUuid>({ id(3) }));

    // The same element stays with its photo when the order changes, and goes invalid when the
    // photo leaves the grid.
    QList<PhotoProject> reordered = stored.projects;
    // Reversing six photos moves the one at index 3 to index 5 - 3 = 2. The same interface pointer
    // must come back from child(2).
    std::reverse(reordered.begin(), reordered.end());
    grid->setProjects(reordered);
    EXPECT_EQ(gridElement->child(2), card);
    // Removes exactly that photo, so its element must report invalid. The Open that follows is
    // sent to the invalid element without a check after it.
    reordered.removeAt(2);
    grid->setProjects(reordered);
    EXPECT_FALSE(card->isValid());
    actions->doAction("Open");
}

TEST_F(PhotoGridTest, OnlyTheCardsInViewAskForThumbnails)
{
    // Rebuilds the fixture with 300 photos. TearDown is called by hand to drop the six-photo grid
    // and store before reopening.
    stored.projects = photos(300);
    TearDown();
    openStore();
    grid = std::make_unique<PhotoGrid>(*store, window, 160);
    grid->setProjects(store->library().projects);

    QScrollArea area;
    area.setWidgetResizable(true);
    // The scroll area takes ownership here; takeWidget at the end hands the grid back to the
    // fixture for its TearDown.
    area.setWidget(grid.release());
    area.resize(600, 420);
    area.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&area));
    auto* shown = static_cast<PhotoGrid*>(area.widget());
    // Lets the layout and first paint run, so thumbnail requests for the visible cards are made.
    QCoreApplication::processEvents();

    const PhotoGridGeometry layout = shown->layout();
    // Two rows are added for rows cut at the top and bottom. For example, a 400-pixel viewport
    // over a 190-pixel row pitch gives int(2.1) + 2 = 4 rows.
    const int rowsInView = int(area.viewport()->height() / (layout.cardHeight + PhotoGridGeometry::rowSpacing)) + 2;
    EXPECT_GT(shown->thumbnails().size(), 0);
    EXPECT_LE(shown->thumbnails().size(), rowsInView * layout.columns);
    // The grid must be laid out for all 300 photos even though only a few screens' worth ask for
    // thumbnails.
    EXPECT_GT(shown->height(), 300 / layout.columns * layout.cardHeight);

    // Scrolling to the end asks for the last cards only; the missing pictures fail quietly.
    area.verticalScrollBar()->setValue(area.verticalScrollBar()->maximum());
    QCoreApplication::processEvents();
    // The bound allows for the first view's requests still being counted alongside the last
    // view's.
    EXPECT_LE(shown->thumbnails().size(), 2 * rowsInView * layout.columns);
    // Waits for the failed loads to finish before the grid is taken back and destroyed.
    waitUntil([&] { return !shown->thumbnails().isLoading(); });
    grid.reset(static_cast<PhotoGrid*>(area.takeWidget()));
}

TEST_F(PhotoGridTest, ACardStaysInsideItsRectangleWithItsBadgeInTheCorner)
{
    // The card sits 10 pixels in from the image's top-left. The image leaves a margin to the right
    // and 30 pixels below, so any overdraw lands on checked pixels.
    const QRectF card(10, 10, 160, ProjectCard::height(160));
    QImage image(200, int(card.bottom()) + 30, QImage::Format_ARGB32);
    auto paint = [&](const ProjectCardLook& look) {
        image.fill(Qt::transparent);
        QPainter painter(&image);
        ProjectCard::paint(painter, card, look, grid->palette());
    };
    // Eight repeats with embedded line breaks make a name far longer than the card can show.
    const QString longName = QString("Blue ceramic mug\nwith a handle, ").repeated(8);

    // The two looks differ only in their fourth field; the second paint must change the badge area
    // and nothing at the top right.
    paint(ProjectCardLook { longName, true, true, false, {}, false });
    const QImage plain = image;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            // A one-pixel margin around the card allows for antialiased edges; everything beyond
            // it must stay fully transparent.
            if (!card.adjusted(-1, -1, 1, 1).contains(QPointF(x, y))) {
                ASSERT_EQ(image.pixelColor(x, y).alpha(), 0) << x << "," << y;
            }
        }

    paint(ProjectCardLook { longName, true, true, true, {}, false });
    const QRect badge = ProjectCard::badgeRect(card).toAlignedRect();
    // The badge must sit within 20 pixels of the card's left edge and of the bottom of the square
    // picture, which ends at card.top + card.width.
    EXPECT_LT(badge.left() - card.left(), 20);
    EXPECT_LT(card.top() + card.width() - badge.bottom(), 20);
    EXPECT_NE(image.copy(badge), plain.copy(badge));
    // Outside the badge the card is unchanged.
    const QRect topRight(int(card.right()) - 40, int(card.top()) + 10, 30, 30);
    EXPECT_EQ(image.copy(topRight), plain.copy(topRight));
}

// Marking photo 1 as needing attention in the store must change its badge with no call to the grid
// in between. A tool-tip event at the badge's centre must show the badge's text.
TEST_F(PhotoGridTest, TheBadgeFollowsTheStoreAndCarriesItsToolTip)
{
    grid->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(grid.get()));
    const QRect badge = ProjectCard::badgeRect(grid->cardRect(1)).toAlignedRect();
    const QImage before = rendered(*grid).copy(badge);

    PhotoStoreTestAccess::markNeedsAttention(*store, { id(1) });
    EXPECT_NE(rendered(*grid).copy(badge), before);
    QHelpEvent help(QEvent::ToolTip, badge.center(), grid->mapToGlobal(badge.center()));
    QCoreApplication::sendEvent(grid.get(), &help);
    EXPECT_EQ(QToolTip::text(), ProjectCard::badgeToolTip());
    // Hides the tip before the second event, which is checked only by whether the grid accepted
    // it.
    QToolTip::hideText();

    // Elsewhere on the card there is no tool tip.
    QHelpEvent elsewhere(QEvent::ToolTip, centre(1), grid->mapToGlobal(centre(1)));
    QCoreApplication::sendEvent(grid.get(), &elsewhere);
    // An unaccepted help event means the grid offered no tip at the card's centre.
    EXPECT_FALSE(elsewhere.isAccepted());
}
