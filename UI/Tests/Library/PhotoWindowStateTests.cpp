// The window state's selection rules as tables of steps, checked field by field, and its derived
// values, sections and sheets.

#include "PhotoWindowBinding.h"
#include "PhotoWindowState.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <vector>

using namespace corvia;

namespace {

// Photos are named by number in the tables; photo 9 is one the grid does not show.
constexpr int outside = 9;
// Marks "no photo" for anchor and lead in the tables.
constexpr int none = -1;

// Ten random ids, for numbers 0 to 9, are made once and kept for the whole process. The same
// number names the same photo in every test and in both the before and after states.
QUuid photo(int number)
{
    static const QList<QUuid> ids = [] {
        QList<QUuid> made;
        for (int i = 0; i <= outside; ++i)
            made << QUuid::createUuid();
        return made;
    }();
    return ids[number];
}

QList<QUuid> photoList(const std::vector<int>& numbers)
{
    QList<QUuid> ids;
    for (int number : numbers)
        ids << photo(number);
    return ids;
}

std::optional<QUuid> optionalPhoto(int number)
{
    return number == none ? std::nullopt : std::optional<QUuid>(photo(number));
}

// Maps an id back to its table number; an empty optional or an id not among the ten gives none.
int number(const std::optional<QUuid>& id)
{
    for (int i = 0; id && i <= outside; ++i)
        if (photo(i) == *id)
            return i;
    return none;
}

// Sorted, because a QSet's iteration order is unspecified and the tables list selections in
// ascending order.
std::vector<int> numbers(const QSet<QUuid>& ids)
{
    std::vector<int> result;
    for (const QUuid& id : ids)
        result.push_back(number(id));
    std::sort(result.begin(), result.end());
    return result;
}

// Keeps the list's order, since the path's order is checked.
std::vector<int> numbers(const QList<QUuid>& ids)
{
    std::vector<int> result;
    for (const QUuid& id : ids)
        result.push_back(number(id));
    return result;
}

// The selection fields before and after.
struct Selection {
    std::vector<int> selected;
    int anchor = none;
    int lead = none;
    std::vector<int> path = {};
};

// value is the photo number for a click and the offset for move and extend; kept is read only by
// prune.
struct Step {
    enum Kind { click, move, extend, selectAll, prune } kind;
    int value = 0; // the photo clicked, or the offset
    SelectionModifier modifier = SelectionModifier::plain;
    std::vector<int> kept = {}; // for prune
};

Step click(int number, SelectionModifier modifier = SelectionModifier::plain)
{
    return { Step::click, number, modifier };
}
Step shiftClick(int number)
{
    return click(number, SelectionModifier::shift);
}
Step commandClick(int number)
{
    return click(number, SelectionModifier::command);
}
Step move(int offset)
{
    return { Step::move, offset };
}
Step extend(int offset)
{
    return { Step::extend, offset };
}
Step selectAll()
{
    return { Step::selectAll };
}
Step prune(std::vector<int> kept)
{
    return { Step::prune, 0, SelectionModifier::plain, std::move(kept) };
}

// The default order leaves photo 9 out of the grid. Cases may give an empty order or one with a
// repeated photo.
struct Case {
    const char* name;
    Selection before;
    std::vector<Step> steps;
    Selection after;
    std::vector<int> order = { 0, 1, 2, 3, 4 };
};

// The unrelated fields are set to non-default values here, for both the before and the after
// state. The whole-state comparison then catches any rule that changes them.
PhotoWindowState stateWith(const Selection& selection)
{
    PhotoWindowState state;
    // Fields no selection rule touches, to see that they stay as they were.
    state.search = QStringLiteral("mug");
    state.tool = EditorTool::adjust;
    state.showsTools = false;
    state.brushRadius = 0.1;
    const QList<QUuid> selected = photoList(selection.selected);
    state.selection = QSet<QUuid>(selected.begin(), selected.end());
    state.anchor = optionalPhoto(selection.anchor);
    state.lead = optionalPhoto(selection.lead);
    state.path = photoList(selection.path);
    return state;
}

// Every step gets the case's order, so each rule sees the same grid.
void apply(PhotoWindowState& state, const Step& step, const QList<QUuid>& order)
{
    switch (step.kind) {
    case Step::click:
        state.click(photo(step.value), step.modifier, order);
        break;
    case Step::move:
        state.move(step.value, order);
        break;
    case Step::extend:
        state.extend(step.value, order);
        break;
    case Step::selectAll:
        state.selectAll(order);
        break;
    case Step::prune: {
        const QList<QUuid> kept = photoList(step.kept);
        state.prune(QSet<QUuid>(kept.begin(), kept.end()));
        break;
    }
    }
}

} // namespace

// Each case starts from its before state, applies its steps in sequence and checks the selection,
// anchor, lead and path. It then checks that the whole state equals the after state.
TEST(PhotoWindowStateTest, SelectionRules)
{
    using enum SelectionModifier;
    // Traced examples: "shift click after a deselecting command click" starts at {1,3}, anchor 1;
    // the command click drops 3 and makes 3 anchor and lead, and the shift click then ranges 3 to
    // 1, giving {1,2,3}, anchor 3, lead 1. With no current photo, move n lands at index n - 1 for
    // positive n, and 0 or -1 land on the last photo. "extend by the largest offsets" clamps to
    // photo 4, then to photo 0, keeping anchor 2. A repeated photo in the order appears once in
    // the selection.
    const Case cases[] = {
        // Clicks.
        { "plain click", { { 1, 3 }, 1, 3 }, { click(2) }, { { 2 }, 2, 2 } },
        { "command click adds", { { 1 }, 1, 1 }, { commandClick(3) }, { { 1, 3 }, 3, 3 } },
        { "command click on a photo outside the grid", { { 1 }, 1, 1 }, { commandClick(outside) },
            { { 1, outside }, outside, outside } },
        { "shift click without anchor", { { 1 }, none, 1 }, { shiftClick(3) }, { { 3 }, 3, 3 } },
        { "shift click from an anchor the search hides", { { outside }, outside, outside }, { shiftClick(2) },
            { { 2 }, 2, 2 } },
        { "shift click on a photo outside the grid", { { 1 }, 1, 1 }, { shiftClick(outside) },
            { { outside }, outside, outside } },
        { "shift click after a deselecting command click", { { 1, 3 }, 1, 1 }, { commandClick(3), shiftClick(1) },
            { { 1, 2, 3 }, 3, 1 } },
        { "shift click replaces the selection", { { 0, 4 }, 1, 1 }, { shiftClick(3) }, { { 1, 2, 3 }, 1, 3 } },
        { "two shift clicks range from one anchor", { { 1 }, 1, 1 }, { shiftClick(3), shiftClick(0) },
            { { 0, 1 }, 1, 0 } },
        { "shift click over a repeated photo", { { 0 }, 0, 0 }, { shiftClick(3) }, { { 0, 1, 2, 3 }, 0, 3 },
            { 0, 1, 2, 1, 3 } },
        { "shift click in an empty grid", { {}, 1, 1 }, { shiftClick(2) }, { { 2 }, 2, 2 }, {} },

        // Moves.
        { "move 1 with no current photo", {}, { move(1) }, { { 0 }, 0, 0 } },
        { "move -1 with no current photo", {}, { move(-1) }, { { 4 }, 4, 4 } },
        { "move 4 with no current photo", {}, { move(4) }, { { 3 }, 3, 3 } },
        { "move 0 with no current photo", {}, { move(0) }, { { 4 }, 4, 4 } },
        { "move 0 reselects the current photo alone", { { 1, 2 }, 1, 2 }, { move(0) }, { { 2 }, 2, 2 } },
        { "move from the anchor when no lead", { { 2 }, 2, none }, { move(1) }, { { 3 }, 3, 3 } },
        { "move with a hidden lead does not try the anchor", { { 2 }, 2, outside }, { move(1) }, { { 0 }, 0, 0 } },
        { "move stops at the last photo", { { 4 }, 4, 4 }, { move(3) }, { { 4 }, 4, 4 } },
        { "move stops at the first photo", { { 0 }, 0, 0 }, { move(-2) }, { { 0 }, 0, 0 } },
        { "move by the largest offsets", {}, { move(INT_MAX), move(INT_MIN) }, { { 0 }, 0, 0 } },
        { "move in an empty grid", { { 1 }, 1, 1 }, { move(1) }, { { 1 }, 1, 1 }, {} },

        // Extends.
        { "extend in a grid of one", { { 0 }, 0, 0 }, { extend(1) }, { { 0 }, 0, 0 }, { 0 } },
        { "extend without anchor moves", { { 2 }, none, 2 }, { extend(1) }, { { 3 }, 3, 3 } },
        { "extend from a hidden anchor moves", { { 2 }, outside, 2 }, { extend(-1) }, { { 1 }, 1, 1 } },
        { "extend -1 then +1 returns to the clicked photo", {}, { click(2), extend(-1), extend(1) }, { { 2 }, 2, 2 } },
        { "extend -1 then +1 on the first photo", {}, { click(0), extend(-1), extend(1) }, { { 0, 1 }, 0, 1 } },
        { "extend from the anchor when the lead is hidden", { { 2 }, 2, outside }, { extend(1) }, { { 2, 3 }, 2, 3 } },
        { "extend past the end", { { 3 }, 3, 3 }, { extend(5) }, { { 3, 4 }, 3, 4 } },
        { "extend by the largest offsets", { { 2 }, 2, 2 }, { extend(INT_MAX), extend(INT_MIN) },
            { { 0, 1, 2 }, 2, 0 } },

        // Select all.
        { "select all", { { 2 }, 2, 2 }, { selectAll() }, { { 0, 1, 2, 3, 4 }, 0, 4 } },
        { "select all in an empty grid", { { 2 }, 2, 2 }, { selectAll() }, { {}, none, none }, {} },
        { "select all with a repeated photo", {}, { selectAll() }, { { 1, 2 }, 1, 1 }, { 1, 2, 1 } },

        // Prune.
        { "prune the open photo closes the editor", { { 1, 2 }, 1, 2, { 1 } }, { prune({ 0, 2, 3, 4 }) },
            { { 2 }, none, 2, {} } },
        { "prune keeps the path's order", { { 3 }, 3, 3, { 3, 1, 4 } }, { prune({ 3, 4 }) },
            { { 3 }, 3, 3, { 3, 4 } } },
        { "prune to nothing", { { 0, 1 }, 0, 1, { 0 } }, { prune({}) }, { {}, none, none, {} } },
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        const QList<QUuid> order = photoList(test.order);
        PhotoWindowState state = stateWith(test.before);
        for (const Step& step : test.steps)
            apply(state, step, order);
        EXPECT_EQ(numbers(state.selection), test.after.selected);
        EXPECT_EQ(number(state.anchor), test.after.anchor);
        EXPECT_EQ(number(state.lead), test.after.lead);
        EXPECT_EQ(numbers(state.path), test.after.path);
        // Nothing else moved.
        EXPECT_TRUE(state == stateWith(test.after));
    }
}

// Opening a photo makes it the path, the selection, the anchor and the lead, and clears
// showsOriginal. While a photo is open, targets() is that photo and shownTemplate() is empty; with
// no path, targets() is the selection.
TEST(PhotoWindowStateTest, OpenAndTheDerivedValues)
{
    const QUuid templateId = QUuid::createUuid();
    PhotoWindowState state;
    state.section = LibrarySection::templatePage(templateId);
    state.selection = { photo(1), photo(2) };
    state.showsOriginal = true;
    EXPECT_EQ(state.targets(), state.selection);
    EXPECT_EQ(state.shownTemplate(), templateId);

    state.open(photo(3));
    EXPECT_EQ(state.path, QList<QUuid> { photo(3) });
    EXPECT_EQ(numbers(state.selection), std::vector<int> { 3 });
    EXPECT_EQ(number(state.anchor), 3);
    EXPECT_EQ(number(state.lead), 3);
    EXPECT_FALSE(state.showsOriginal);
    EXPECT_EQ(numbers(state.targets()), std::vector<int> { 3 });
    // The editor covers the template's page.
    EXPECT_EQ(state.shownTemplate(), std::nullopt);
    // The targets are the open photo, whatever the selection says.
    state.selection = { photo(1) };
    EXPECT_EQ(numbers(state.targets()), std::vector<int> { 3 });

    // Each page keeps its own inspector choice.
    state.setShowsInspector(false);
    EXPECT_FALSE(state.showsTools);
    EXPECT_TRUE(state.showsLibraryInspector);
    state.path.clear();
    EXPECT_TRUE(state.showsInspector());
    state.setShowsInspector(false);
    state.path = { photo(3) };
    // Back in the editor, turning the inspector on sets showsTools and leaves the library flag at
    // the false set just before.
    state.setShowsInspector(true);
    EXPECT_FALSE(state.showsLibraryInspector);
    EXPECT_TRUE(state.showsTools);
}

// Identifiers carry the UUID in upper case without braces. An export sheet joins its ids with no
// separator in ascending order, here 0A…, 9A…, FF…, though given as b, a, c. An empty export gives
// just "export-".
TEST(PhotoWindowStateTest, IdentifiersUseUpperCaseUuids)
{
    const QUuid a = QUuid::fromString(QStringLiteral("{0a1b2c3d-4e5f-6a7b-8c9d-0e1f2a3b4c5d}"));
    const QUuid b = QUuid::fromString(QStringLiteral("{ffffffff-0000-4000-8000-00000000000a}"));
    const QUuid c = QUuid::fromString(QStringLiteral("{9a000000-0000-4000-8000-000000000000}"));

    const struct {
        QString identifier;
        const char* expected;
    } identifiers[] = {
        { LibrarySection::all().identifier(), "corvia.sidebar.all" },
        { LibrarySection::unedited().identifier(), "corvia.sidebar.unedited" },
        { LibrarySection::attention().identifier(), "corvia.sidebar.attention" },
        { LibrarySection::templatePage(a).identifier(),
            "corvia.sidebar.template.0A1B2C3D-4E5F-6A7B-8C9D-0E1F2A3B4C5D" },
        { WindowSheet { WindowSheet::RenameTemplate { a } }.id(),
            "rename-template-0A1B2C3D-4E5F-6A7B-8C9D-0E1F2A3B4C5D" },
        { WindowSheet { WindowSheet::SaveTemplate { b } }.id(), "save-template-FFFFFFFF-0000-4000-8000-00000000000A" },
        { WindowSheet { WindowSheet::Export { { b, a, c } } }.id(),
            "export-0A1B2C3D-4E5F-6A7B-8C9D-0E1F2A3B4C5D9A000000-0000-4000-8000-000000000000"
            "FFFFFFFF-0000-4000-8000-00000000000A" },
        { WindowSheet { WindowSheet::Export {} }.id(), "export-" },
    };
    for (const auto& [identifier, expected] : identifiers)
        EXPECT_EQ(identifier.toStdString(), expected);

    // One set built in different orders is one sheet.
    QSet<QUuid> forward;
    QSet<QUuid> backward;
    QList<QUuid> many;
    for (int i = 0; i < 40; ++i)
        many << QUuid::createUuid();
    for (const QUuid& id : many)
        forward.insert(id);
    for (auto id = many.crbegin(); id != many.crend(); ++id)
        backward.insert(*id);
    const WindowSheet first { WindowSheet::Export { forward } };
    const WindowSheet second { WindowSheet::Export { backward } };
    EXPECT_EQ(first.id(), second.id());
    EXPECT_EQ(first, second);
    EXPECT_NE(first.id(), WindowSheet { WindowSheet::Export { { a } } }.id());

    // Template sections are one section per template.
    EXPECT_EQ(LibrarySection::templatePage(a), LibrarySection::templatePage(a));
    EXPECT_NE(LibrarySection::templatePage(a), LibrarySection::templatePage(b));
    EXPECT_NE(LibrarySection::all(), LibrarySection::unedited());
    // The repeated templatePage(a) collapses, so the set holds three sections.
    const QSet<LibrarySection> sections { LibrarySection::all(), LibrarySection::templatePage(a),
        LibrarySection::templatePage(a), LibrarySection::templatePage(b) };
    EXPECT_EQ(sections.size(), 3);
}

// Only a change to the state emits stateChanged. Repeating the first click, setting an equal state
// and moving in an empty grid must all leave the count at one.
TEST(PhotoWindowStateTest, TheBindingSignalsOnlyRealChanges)
{
    PhotoWindowBinding binding;
    QSignalSpy changed(&binding, &PhotoWindowBinding::stateChanged);
    const QList<QUuid> order = photoList({ 0, 1, 2 });

    binding.update([&](PhotoWindowState& state) { state.click(photo(1), SelectionModifier::plain, order); });
    EXPECT_EQ(changed.count(), 1);
    // The same click again, an equal state and a move in an empty grid change nothing.
    binding.update([&](PhotoWindowState& state) { state.click(photo(1), SelectionModifier::plain, order); });
    binding.setState(binding.state());
    binding.update([](PhotoWindowState& state) { state.move(1, {}); });
    EXPECT_EQ(changed.count(), 1);

    // A search change emits, and it leaves the selection from the first click in place.
    binding.update([](PhotoWindowState& state) { state.search = QStringLiteral("lamp"); });
    EXPECT_EQ(changed.count(), 2);
    EXPECT_EQ(binding.state().search, "lamp");
    EXPECT_EQ(numbers(binding.state().selection), std::vector<int> { 1 });
}
