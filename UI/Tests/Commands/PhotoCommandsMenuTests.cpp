// The menus' titles, enabled states and shortcuts follow the key window, the store and the
// focused editor.

#include "BuildInformation.h"
#include "CommandsTestSupport.h"

#include <QAccessible>
#include <QApplication>
#include <QKeySequence>

#include <functional>
#include <optional>
#include <vector>

using namespace corvia;
using namespace corvia::testing;

namespace {

// The object names of the four menus that the expectations search; item() takes one of them
// together with an action identifier, and the image name is also passed to findChild to reach that
// menu itself.
const QString file = QStringLiteral("corvia.menu.file");
const QString edit = QStringLiteral("corvia.menu.edit");
const QString image = QStringLiteral("corvia.menu.image");
const QString view = QStringLiteral("corvia.menu.view");

// One check on one menu item: the item must exist and be visible, and its enabled state must equal
// enabled. Its title is compared only when text holds a value, so an entry can leave the title
// unchecked.
struct Expected {
    QString menu;
    QString identifier;
    bool enabled;
    std::optional<QString> text = std::nullopt;
};

// One table case. arrange builds the case after the loop has reset the fixture. busy makes the
// loop hold the store busy after arranging and release it after the checks. expected lists only
// the items this case cares about, not the whole menu bar.
struct Row {
    const char* name;
    std::function<void()> arrange;
    bool busy;
    std::vector<Expected> expected;
};

} // namespace

// Adds setup helpers for the table rows. other holds an extra top-level window, so the loop can
// destroy it before each row by resetting the pointer.
class CommandMenus : public CommandsTest {
protected:
    // Stores the widget in other so it outlives this call, then waits until the window system
    // reports it active. A failed wait ends only this helper, because ASSERT_TRUE in a void
    // function returns from that function alone.
    void arrangeSettingsKey()
    {
        // A key window that publishes no state, as the settings window.
        other = std::make_unique<QWidget>();
        other->resize(200, 100);
        other->show();
        other->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(other.get()));
    }
    // change defaults to an empty function, and then the state is left as openEditor set it.
    void arrangeEditor(int index, const std::function<void(PhotoWindowState&)>& change = {})
    {
        // The editor opens before change runs, so change acts on the state the editor produced.
        // For example, the three-photo grid selection is applied after photo 1 is opened.
        openEditor(index);
        if (change)
            binding->update(change);
    }
    // Moves the window to the page of the library's first template and sets the selection in a
    // single state update.
    void arrangeTemplatePage(std::initializer_list<int> selected)
    {
        // Indexes templates[0] with no size check, so the fixture's library must hold at least one
        // template.
        const QUuid templateId = store->library().templates[0].id;
        binding->update([&](PhotoWindowState& state) {
            state.section = LibrarySection::templatePage(templateId);
            state.selection = photoIds(selected);
        });
    }

    std::unique_ptr<QWidget> other;
};

// Each row resets the fixture, arranges one case and checks only the items it names. The rows
// share the fixture, so the order of rows does not matter only if the reset undoes everything a
// row can set.
TEST_F(CommandMenus, ItemsFollowTheWindowStateTheStoreAndTheEditor)
{
    // Photo 0's recipe serves as the copied edits. The row lambdas capture it by reference, and it
    // lives until the test ends.
    const EditRecipe copied = photo(0).edit.recipe;
    const std::vector<Row> rows {
        { "settings window key, with copied edits",
            [&] {
                // The settings window becomes key before the edits are copied, so the copied edits
                // are present, yet every listed item is expected disabled.
                arrangeSettingsKey();
                store->setCopiedEdits(copied);
            },
            false,
            {
                { file, "corvia.command.import", false },
                { file, "corvia.command.photos", false },
                { file, "corvia.command.rename", false },
                { file, "corvia.command.export", false, "Export\u2026" },
                { edit, "corvia.command.copy-edits", false },
                { edit, "corvia.command.paste-edits", false, "Paste Edits" },
                { edit, "corvia.command.delete", false, "Delete Photo" },
                { image, "corvia.command.edit", false },
                { image, "corvia.command.new-window", false },
                { image, "corvia.command.remove-background", false, "Remove Background" },
                { image, "corvia.command.compare", false, "Compare with Original" },
                { image, "corvia.command.save-template", false },
                { image, "corvia.command.template.apply", false, "Apply Template to Selected Photos" },
                { image, "corvia.command.template.new-photos", false, "Use Template for New Photos" },
                { image, "corvia.command.template.rename", false },
                { image, "corvia.command.template.delete", false },
                { view, "corvia.command.tool.background", false, "Background" },
                { view, "corvia.command.tool.templates", false, "Templates" },
                { view, "corvia.command.inspector", false, "Hide Inspector" },
            } },
        { "library page, nothing selected", [&] { select({}); }, false,
            {
                { file, "corvia.command.import", true },
                { file, "corvia.command.photos", true },
                { file, "corvia.command.rename", false },
                { file, "corvia.command.export", false, "Export\u2026" },
                { edit, "corvia.command.copy-edits", false },
                { edit, "corvia.command.delete", false, "Delete Photo" },
                { image, "corvia.command.edit", false },
                { image, "corvia.command.new-window", false },
                { view, "corvia.command.tool.retouch", false, "Retouch" },
                { view, "corvia.command.inspector", true, "Hide Inspector" },
            } },
        { "library page, one edited photo selected", [&] { select(photoIds({ 0 })); }, false,
            {
                { file, "corvia.command.rename", false },
                { file, "corvia.command.export", true, "Export\u2026" },
                { edit, "corvia.command.copy-edits", true },
                { edit, "corvia.command.paste-edits", false, "Paste Edits" },
                { edit, "corvia.command.delete", true, "Delete Photo" },
                { image, "corvia.command.edit", true },
                { image, "corvia.command.new-window", true },
                { image, "corvia.command.remove-background", true, "Remove Background" },
                { image, "corvia.command.compare", false },
                { image, "corvia.command.save-template", true },
                { image, "corvia.command.template.apply", false },
            } },
        { "library page, one unedited photo selected", [&] { select(photoIds({ fresh })); }, false,
            {
                { edit, "corvia.command.copy-edits", false },
                { image, "corvia.command.edit", true },
            } },
        { "library page, two selected",
            [&] {
                // Selecting two photos disables the items that act on a single photo (edit, new
                // window, save template). Delete stays enabled and puts the count in its title:
                // "Delete 2 Photos".
                select(photoIds({ 0, 1 }));
            },
            false,
            {
                { edit, "corvia.command.copy-edits", false },
                { edit, "corvia.command.delete", true, "Delete 2 Photos" },
                { image, "corvia.command.edit", false },
                { image, "corvia.command.new-window", false },
                { image, "corvia.command.save-template", false },
            } },
        { "library page, three selected",
            [&] {
                // With three photos selected, the export and paste titles carry the count and
                // Remove Background turns plural. Paste stays disabled because the loop cleared
                // the copied edits.
                select(photoIds({ 0, 1, 2 }));
            },
            false,
            {
                { file, "corvia.command.export", true, "Export 3 Photos\u2026" },
                { image, "corvia.command.remove-background", true, "Remove Backgrounds" },
                { edit, "corvia.command.paste-edits", false, "Paste Edits to 3 Photos" },
            } },
        { "library page, four selected with copied edits",
            [&] {
                // Indices 0, 1, 2 and 4 skip 3. The copied edits are set after selecting, and
                // paste then becomes enabled with the title "Paste Edits to 4 Photos".
                select(photoIds({ 0, 1, 2, 4 }));
                store->setCopiedEdits(copied);
            },
            false,
            {
                { edit, "corvia.command.paste-edits", true, "Paste Edits to 4 Photos" },
            } },
        { "library page with the inspector hidden",
            [&] { binding->update([](PhotoWindowState& state) { state.setShowsInspector(false); }); }, false,
            {
                { view, "corvia.command.inspector", true, "Show Inspector" },
            } },
        { "editor", [&] { arrangeEditor(0); }, false,
            {
                { file, "corvia.command.import", true },
                { file, "corvia.command.rename", true },
                { file, "corvia.command.export", true, "Export\u2026" },
                { image, "corvia.command.edit", false },
                { image, "corvia.command.new-window", true },
                { image, "corvia.command.compare", true, "Compare with Original" },
                { view, "corvia.command.tool.background", true, "Background" },
                { view, "corvia.command.tool.retouch", true, "Retouch" },
                { view, "corvia.command.inspector", true, "Hide Inspector" },
            } },
        { "editor with three photos selected in the grid and copied edits",
            [&] {
                // The grid selection is changed after photo 1 opens, so three photos are selected,
                // while the expected titles stay singular.
                arrangeEditor(1, [&](PhotoWindowState& state) { state.selection = photoIds({ 0, 1, 2 }); });
                store->setCopiedEdits(copied);
            },
            false,
            {
                // The open photo alone is the target.
                { file, "corvia.command.export", true, "Export\u2026" },
                { edit, "corvia.command.copy-edits", true },
                { edit, "corvia.command.paste-edits", true, "Paste Edits" },
                { edit, "corvia.command.delete", true, "Delete Photo" },
            } },
        { "editor showing the original",
            [&] { arrangeEditor(0, [](PhotoWindowState& state) { state.showsOriginal = true; }); }, false,
            {
                { image, "corvia.command.compare", true, "Hide Original" },
            } },
        { "editor with the edges brush",
            [&] { arrangeEditor(0, [](PhotoWindowState& state) { state.tool = EditorTool::edges; }); }, false,
            {
                { image, "corvia.command.compare", false },
            } },
        { "editor of a deleted photo",
            [&] { binding->update([](PhotoWindowState& state) { state.path = { QUuid::createUuid() }; }); }, false,
            {
                { file, "corvia.command.rename", false },
                { image, "corvia.command.compare", false },
                { view, "corvia.command.tool.adjust", false },
            } },
        { "template page, nothing selected", [&] { arrangeTemplatePage({}); }, false,
            {
                { image, "corvia.command.template.apply", false, "Apply Template to Selected Photos" },
                { image, "corvia.command.template.new-photos", true, "Use Template for New Photos" },
                { image, "corvia.command.template.rename", true },
                { image, "corvia.command.template.delete", true },
            } },
        { "template page, one selected", [&] { arrangeTemplatePage({ 2 }); }, false,
            {
                { image, "corvia.command.template.apply", true, "Apply Template to Selected Photo" },
            } },
        { "template page, five selected",
            [&] {
                // Five selected photos give "Apply Template to 5 Selected Photos". One selected
                // photo gives "Selected Photo". With nothing selected, the title keeps the generic
                // "Selected Photos" wording and the item is disabled.
                arrangeTemplatePage({ 0, 1, 2, 3, 4 });
            },
            false,
            {
                { image, "corvia.command.template.apply", true, "Apply Template to 5 Selected Photos" },
            } },
        { "template page while the store is busy",
            [&] {
                // busy is true for this row: apply, new-photos and delete become disabled, rename
                // stays enabled, and the apply title still counts the 2 selected photos.
                arrangeTemplatePage({ 0, 1 });
            },
            true,
            {
                { image, "corvia.command.template.apply", false, "Apply Template to 2 Selected Photos" },
                { image, "corvia.command.template.new-photos", false },
                { image, "corvia.command.template.rename", true },
                { image, "corvia.command.template.delete", false },
            } },
        { "library page while the store is busy, with copied edits",
            [&] {
                // While the store is busy, copy-edits and edit stay enabled. Import, export,
                // paste, delete, remove-background and save-template are disabled even though one
                // photo is selected and edits are copied.
                select(photoIds({ 0 }));
                store->setCopiedEdits(copied);
            },
            true,
            {
                { file, "corvia.command.import", false },
                { file, "corvia.command.export", false },
                { edit, "corvia.command.copy-edits", true },
                { edit, "corvia.command.paste-edits", false },
                { edit, "corvia.command.delete", false },
                { image, "corvia.command.edit", true },
                { image, "corvia.command.remove-background", false },
                { image, "corvia.command.save-template", false },
            } },
        { "editor while the store is busy", [&] { arrangeEditor(0); }, true,
            {
                { file, "corvia.command.rename", false },
                { image, "corvia.command.compare", true },
                { view, "corvia.command.tool.canvas", true },
                { edit, "corvia.command.undo", true },
            } },
    };

    // All rows run in sequence against one fixture, so the reset steps below must clear anything
    // an earlier row arranged: the extra window, editor focus, session, state and copied edits.
    for (const Row& row : rows) {
        // Puts the row name into every failure message raised in this iteration.
        SCOPED_TRACE(row.name);
        // Each row starts from a fresh window state, this window key, no editor, nothing copied.
        other.reset();
        // Destroying other alone does not make this window key again, so it is activated and the
        // wait must succeed.
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        focused.withdrawEditor(editorScreen);
        session.reset();
        // A default-constructed state is what every row starts from. The rows show it has the
        // inspector shown (title "Hide Inspector") and no selection.
        binding->setState({});
        store->setCopiedEdits(std::nullopt);

        row.arrange();
        // Busy is applied only after arrange has run, so arranging itself happens while the store
        // is idle.
        if (row.busy)
            holdBusy();
        for (const Expected& expected : row.expected) {
            SCOPED_TRACE(expected.identifier.toStdString());
            // A missing item stops the whole test rather than just this row, because ASSERT_NE
            // returns from the test body.
            QAction* action = item(expected.menu, expected.identifier);
            ASSERT_NE(action, nullptr);
            // Every listed item must be visible, disabled ones included; the enabled state alone
            // tells whether the item can be used.
            EXPECT_TRUE(action->isVisible());
            EXPECT_EQ(action->isEnabled(), expected.enabled);
            if (expected.text) {
                EXPECT_EQ(action->text(), *expected.text);
            }
        }
        // Pairs with holdBusy so the next row starts with the store idle.
        if (row.busy)
            release();
    }
}

TEST_F(CommandMenus, UndoGroupReplacesTheStandardOneOnlyWhileAnEditorIsFocused)
{
    // Returns false both when the identifier is not found and when the action is hidden, so an
    // EXPECT_FALSE below passes in either case.
    const auto shown = [this](const char* identifier) {
        QAction* action = item(edit, QString::fromLatin1(identifier));
        return action && action->isVisible();
    };
    // In the library window the standard undo pair is shown and the command pair is hidden.
    select(photoIds({ 0 }));
    EXPECT_TRUE(shown("corvia.menu.undo"));
    EXPECT_TRUE(shown("corvia.menu.redo"));
    EXPECT_FALSE(shown("corvia.command.undo"));
    EXPECT_FALSE(shown("corvia.command.redo"));

    // Freshly imported: nothing to undo or redo, and still both items are enabled.
    openEditor(fresh);
    // Opening the editor swaps the two groups: the standard pair is hidden and the command pair is
    // shown.
    EXPECT_FALSE(shown("corvia.menu.undo"));
    EXPECT_FALSE(shown("corvia.menu.redo"));
    EXPECT_TRUE(shown("corvia.command.undo"));
    EXPECT_TRUE(shown("corvia.command.redo"));
    // These two items are dereferenced without a null check, so the shown checks just above must
    // pass first for a useful result.
    EXPECT_TRUE(item(edit, "corvia.command.undo")->isEnabled());
    EXPECT_TRUE(item(edit, "corvia.command.redo")->isEnabled());

    // Another window without an editor becomes key.
    QWidget settings;
    // The widget lives on the stack and is destroyed when the test returns, so it needs no
    // cleanup.
    settings.resize(200, 100);
    settings.show();
    settings.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&settings));
    // With a key window that has no editor, the standard group returns and the command group is
    // hidden again.
    EXPECT_TRUE(shown("corvia.menu.undo"));
    EXPECT_FALSE(shown("corvia.command.undo"));
}

TEST_F(CommandMenus, AScreenReaderFindsOneUndoAndOneRedoInTheEditMenu)
{
    // What assistive technology lists: every item of the menu, shown or not.
    const auto listed = [this](const QString& name) {
        QList<QAccessibleInterface*> items;
        // The Edit menu is found by object name. If it has no accessible interface, listed returns
        // an empty list and the size assertion reports the failure.
        QAccessibleInterface* menu = QAccessible::queryAccessibleInterface(bar->findChild<QMenu*>(edit));
        if (!menu)
            return items;
        // Matches on the exact accessible name, so an item whose name only contains "Undo" is not
        // counted.
        for (int index = 0; index < menu->childCount(); ++index)
            if (QAccessibleInterface* item = menu->child(index); item && item->text(QAccessible::Name) == name)
                items.append(item);
        return items;
    };
    const auto check = [&](const char* when) {
        SCOPED_TRACE(when);
        for (const QString& name : { QStringLiteral("Undo"), QStringLiteral("Redo") }) {
            const QList<QAccessibleInterface*> items = listed(name);
            // Both undo groups live in the Edit menu, so exactly one of them may carry each name
            // in each state.
            ASSERT_EQ(items.size(), 1) << name.toStdString();
            // The one listed is the item the menu shows.
            const auto* action = qobject_cast<QAction*>(items.front()->object());
            ASSERT_NE(action, nullptr);
            EXPECT_TRUE(action->isVisible()) << name.toStdString();
        }
    };
    // Checked in three states: library window key, editor focused on the freshly imported photo,
    // and a key window without an editor.
    select(photoIds({ 0 }));
    check("library window");
    openEditor(fresh);
    check("editor focused");
    // The fresh photo has no history, yet the editor's undo item is expected enabled.
    EXPECT_TRUE(item(edit, "corvia.command.undo")->isEnabled());
    arrangeSettingsKey();
    check("settings window key");
}

TEST_F(CommandMenus, ShortcutsFollowTheTable)
{
    const std::vector<std::pair<const char*, const char*>> table {
        { "corvia.menu.new-window", "Ctrl+N" },
        { "corvia.command.import", "Ctrl+O" },
        { "corvia.command.photos", "Ctrl+Shift+O" },
        { "corvia.command.export", "Ctrl+E" },
        { "corvia.menu.settings", "Ctrl+," },
        { "corvia.menu.close-window", "Ctrl+W" },
        { "corvia.menu.quit", "Ctrl+Q" },
        { "corvia.command.undo", "Ctrl+Z" },
        { "corvia.command.redo", "Ctrl+Shift+Z" },
        { "corvia.command.copy-edits", "Ctrl+Shift+C" },
        { "corvia.command.paste-edits", "Ctrl+Shift+V" },
        { "corvia.command.delete", "Ctrl+Backspace" },
        { "corvia.command.remove-background", "Ctrl+Shift+B" },
        { "corvia.command.compare", "Ctrl+Alt+O" },
        { "corvia.command.tool.background", "Ctrl+1" },
        { "corvia.command.tool.retouch", "Ctrl+5" },
        { "corvia.command.tool.templates", "Ctrl+7" },
        { "corvia.command.inspector", "Ctrl+Alt+I" },
        { "corvia.command.rename", "" },
        { "corvia.command.edit", "" },
        { "corvia.command.save-template", "" },
        { "corvia.command.template.apply", "" },
    };
    for (const auto& [identifier, keys] : table) {
        SCOPED_TRACE(identifier);
        // Actions are fetched from the command set directly, not through a menu, so the test
        // covers identifiers whether or not they are currently visible.
        QAction* action = commands->action(QString::fromLatin1(identifier));
        ASSERT_NE(action, nullptr);
        // PortableText gives the same spelling on every platform ("Ctrl+Shift+Z"), and an empty
        // expected string means the action has no shortcut.
        EXPECT_EQ(action->shortcut().toString(QKeySequence::PortableText), QString::fromLatin1(keys));
    }
}

TEST_F(CommandMenus, MenusComeInTheirOrderAndTheImageMenuHoldsItsItemsInOrder)
{
    QStringList titles;
    // Reads the top-level titles in bar order, Help included.
    for (QAction* action : bar->actions())
        titles << action->text();
    EXPECT_EQ(titles, (QStringList { "File", "Edit", "Image", "View", "Help" }));

    QStringList items;
    for (QAction* action : bar->findChild<QMenu*>(image)->actions())
        items << (action->isSeparator() ? QStringLiteral("-") : action->objectName());
    EXPECT_EQ(items,
        (QStringList { "corvia.command.edit", "corvia.command.new-window", "-", "corvia.command.remove-background",
            "corvia.command.compare", "-", "corvia.command.save-template", "-", "corvia.command.template.apply",
            "corvia.command.template.new-photos", "corvia.command.template.rename",
            "corvia.command.template.delete" }));
}

TEST_F(CommandMenus, HelpItemsAppendToEveryMenuBarAndTheMailLinkNamesTheSupportAddress)
{
    QMenuBar second;
    // The second bar is populated before feedback is added and the third after. All three must
    // still end with that action, so adding it reaches bars that already exist.
    commands->populate(&second);
    QAction feedback(QStringLiteral("Submit Feedback\u2026"));
    commands->addHelpAction(&feedback);
    QMenuBar third;
    commands->populate(&third);
    for (QMenuBar* menuBar : { bar, &second, &third }) {
        const QList<QAction*> items = menuBar->findChild<QMenu*>(QStringLiteral("corvia.menu.help"))->actions();
        ASSERT_FALSE(items.isEmpty());
        // Each bar's Help menu starts with the email item and ends with the added action.
        EXPECT_EQ(items.first()->text(), QStringLiteral("Email Corvia Team\u2026"));
        EXPECT_EQ(items.last(), &feedback);
    }

    // Triggering the email item must open exactly one URL, as recorded in opened.
    trigger(QStringLiteral("corvia.command.email"));
    ASSERT_EQ(opened.size(), 1);
    // The address is the build's setting, not one of the code's own.
    const QString address = QString::fromUtf8(Platform::BuildInformation::supportAddress.data(),
        qsizetype(Platform::BuildInformation::supportAddress.size()));
    // An empty build setting would still yield a syntactically valid URL, so emptiness is rejected
    // first.
    ASSERT_FALSE(address.isEmpty());
    // FullyEncoded keeps the subject's space as %20, which the expected string spells out.
    EXPECT_EQ(opened[0].toString(QUrl::FullyEncoded), QStringLiteral("mailto:%1?subject=Corvia%20beta").arg(address));
}

TEST_F(CommandMenus, ItemsKeepTheirWindowWhileTheirMenuIsOpen)
{
    // Photo 2 is selected before the menu opens, so the item's enabled state and target come from
    // this window.
    select(photoIds({ 2 }));
    auto* menu = bar->findChild<QMenu*>(image);
    // Opens the Image menu as a user would, then lets pending events run before the item is
    // inspected.
    bar->setActiveAction(menu->menuAction());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(menu));
    QApplication::processEvents();

    QAction* newWindow = item(image, QStringLiteral("corvia.command.new-window"));
    EXPECT_TRUE(newWindow->isEnabled());
    newWindow->trigger();
    // Triggering while the menu is open must open exactly one window, for photo 2.
    EXPECT_EQ(photoWindows, QList<QUuid> { id(2) });
    // Closes the menu so it does not stay open after the test.
    menu->hide();
}
