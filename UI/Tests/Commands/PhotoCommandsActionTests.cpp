// What the items do: undo and redo routing, shortcuts that yield to text fields, and the photo
// and template actions against the real store.

#include "CommandsTestSupport.h"
#include "LibrarySidebar.h"
#include "PhotoEditorWindow.h"
#include "RegularLibraryView.h"
#include "WindowPresentations.h"

#include <QApplication>
#include <QPlainTextEdit>
#include <QSpinBox>

#include <functional>
#include <vector>

using namespace corvia;
using namespace corvia::testing;

namespace {

// One case of the undo table: `photo` is the library index opened in the editor, `pendingChange`
// sets an unsaved draft first, `busy` holds a save so the store is busy, `redo` sends Ctrl+Shift+Z
// instead of Ctrl+Z, and `beeps` and `queued` are the expected beep count and whether the session
// took a step.
struct UndoRow {
    const char* name;
    int photo;
    bool pendingChange;
    bool busy;
    bool redo;
    int beeps;
    bool queued;
};

} // namespace

TEST_F(CommandsTest, UndoAndRedoQueueTheStoreStepOrBeep)
{
    // Photo 0 (Mug) has one undo step and no redo; `fresh` has neither, so only its unsaved draft
    // gives the key something to do. A busy store beeps even where history exists.
    const std::vector<UndoRow> rows {
        { "fresh photo, nothing to undo", fresh, false, false, false, 1, false },
        { "empty redo history", 0, false, false, true, 1, false },
        { "busy store", 0, false, true, false, 1, false },
        { "busy store, redo", 0, false, true, true, 1, false },
        { "undo history", 0, false, false, false, 0, true },
        { "pending change without history", fresh, true, false, false, 0, true },
    };
    for (const UndoRow& row : rows) {
        SCOPED_TRACE(row.name);
        // Each row publishes a new session for its photo, replacing the previous row's.
        openEditor(row.photo);
        if (row.pendingChange) {
            EditRecipe draft = session->draft();
            draft.exposure = 0.7;
            session->setDraft(draft);
        }
        if (row.busy)
            holdBusy();
        // Reset after holdBusy, so only the key press's beeps are counted.
        beeps = 0;
        // With the editor screen focused the shortcut reaches the editor's item, not the text
        // field.
        editorScreen->setFocus();
        QTest::keyClick(
            editorScreen, Qt::Key_Z, row.redo ? Qt::ControlModifier | Qt::ShiftModifier : Qt::ControlModifier);
        EXPECT_EQ(beeps, row.beeps);
        EXPECT_EQ(session->isWorking(), row.queued);
        // The held save is released first, or settle would wait on it until the hang ceiling.
        if (row.busy)
            release();
        settle();
        // The session's queued step can still be running after the store is idle.
        waitUntil([this] { return !session->isWorking(); });
        if (row.pendingChange) {
            // The undo step dropped the change that was never saved.
            EXPECT_EQ(session->draft(), photo(row.photo).edit.recipe);
        }
        // Withdrawn so the next row publishes its editor on a clean slate.
        focused.withdrawEditor(editorScreen);
    }
}

TEST_F(CommandsTest, UndoThenRedoStepThePhotosHistory)
{
    openEditor(0);
    // Photo 0's single edit is exposure 0.5 from sampleLibrary; undo must return to the default
    // recipe and redo back to this one.
    const EditRecipe edited = photo(0).edit.recipe;
    editorScreen->setFocus();
    QTest::keyClick(editorScreen, Qt::Key_Z, Qt::ControlModifier);
    waitUntil([this] { return !session->isWorking(); });
    settle();
    // Undo moved the one step from the undo history to the redo history.
    EXPECT_TRUE(photo(0).undoHistory.isEmpty());
    EXPECT_EQ(photo(0).redoHistory.size(), 1);
    EXPECT_EQ(session->draft(), EditRecipe());

    QTest::keyClick(editorScreen, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    waitUntil([this] { return !session->isWorking(); });
    settle();
    EXPECT_EQ(photo(0).edit.recipe, edited);
    EXPECT_EQ(beeps, 0);
}

TEST_F(CommandsTest, TextFieldsTakeUndoAndRedoFromThePhoto)
{
    openEditor(0);
    // Declared after the fixture's window exists and destroyed at the end of this test, before
    // TearDown deletes the window, so neither is deleted twice.
    QPlainTextEdit caption(window.get());
    QSpinBox spinBox(window.get());
    window->layout()->addWidget(&caption);
    window->layout()->addWidget(&spinBox);
    // Lets the layout place and show the new widgets before they take focus.
    QApplication::processEvents();

    // By shortcut, and through the editor's items.
    field->setFocus();
    ASSERT_TRUE(field->hasFocus());
    QTest::keyClicks(field, QStringLiteral("abc"));
    // Ctrl+Z in a focused line edit undoes its typing and leaves the photo alone.
    QTest::keyClick(field, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(field->text(), QString());

    caption.setFocus();
    QTest::keyClicks(&caption, QStringLiteral("Blue"));
    // The editor's undo item, triggered while a text widget has the focus, acts on that widget's
    // text.
    commands->action(QStringLiteral("corvia.command.undo"))->trigger();
    EXPECT_EQ(caption.toPlainText(), QString());
    commands->action(QStringLiteral("corvia.command.redo"))->trigger();
    EXPECT_EQ(caption.toPlainText(), QStringLiteral("Blue"));

    spinBox.setFocus();
    // Selecting the 0 first makes the typed 7 replace it, so undo restores "0".
    spinBox.selectAll();
    QTest::keyClicks(&spinBox, QStringLiteral("7"));
    ASSERT_EQ(spinBox.text(), QStringLiteral("7"));
    commands->action(QStringLiteral("corvia.command.undo"))->trigger();
    EXPECT_EQ(spinBox.text(), QStringLiteral("0"));

    // With no editor focused the standard item serves the field.
    focused.withdrawEditor(editorScreen);
    field->setFocus();
    QTest::keyClicks(field, QStringLiteral("d"));
    QAction* standardUndo = commands->action(QStringLiteral("corvia.menu.undo"));
    // Enabled because the focused field has typing to undo.
    EXPECT_TRUE(standardUndo->isEnabled());
    standardUndo->trigger();
    EXPECT_EQ(field->text(), QString());

    // None of the text undos reached the photo: no beeps, no queued step, and the history still
    // holds one undo step and no redo.
    EXPECT_EQ(beeps, 0);
    EXPECT_FALSE(session->isWorking());
    settle();
    EXPECT_EQ(photo(0).undoHistory.size(), 1);
    EXPECT_TRUE(photo(0).redoHistory.isEmpty());
}

TEST_F(CommandsTest, ShortcutsYieldToAFocusedTextField)
{
    // Selects photo 0 so the delete shortcut has a target once the field gives it up.
    select(photoIds({ 0 }));
    field->setFocus();
    ASSERT_TRUE(field->hasFocus());
    QTest::keyClicks(field, QStringLiteral("blue mug"));
    // In the field Ctrl+Backspace removes the word "mug" and asks to delete nothing.
    QTest::keyClick(field, Qt::Key_Backspace, Qt::ControlModifier);
    EXPECT_EQ(field->text(), QStringLiteral("blue "));
    EXPECT_FALSE(binding->state().deleting.has_value());

    // Away from the field the same keys ask to delete the selection.
    editorScreen->setFocus();
    QTest::keyClick(editorScreen, Qt::Key_Backspace, Qt::ControlModifier);
    EXPECT_EQ(binding->state().deleting, photoIds({ 0 }));
    // Asking to delete only sets `deleting`; all six photos are still in the library.
    EXPECT_EQ(photo(0).id, id(0));
    EXPECT_EQ(store->library().projects.size(), 6);
}

TEST_F(CommandsTest, KeysThatEditNoTextActFromAFocusedTextField)
{
    // Ctrl+E once did nothing from the caption field: only keys that edit text stay with it.
    const struct {
        const char* name;
        QKeyCombination keys;
        std::function<bool(const PhotoWindowState&)> acted;
    } cases[] = {
        { "Export…", QKeyCombination(Qt::ControlModifier, Qt::Key_E),
            [this](const PhotoWindowState& state) {
                // Export from the editor targets the open photo, id(0).
                return state.sheet == WindowSheet { WindowSheet::Export { { id(0) } } };
            } },
        { "Canvas tool", QKeyCombination(Qt::ControlModifier, Qt::Key_2),
            [](const PhotoWindowState& state) { return state.tool == EditorTool::canvas; } },
        { "Compare with Original", QKeyCombination(Qt::ControlModifier | Qt::AltModifier, Qt::Key_O),
            [](const PhotoWindowState& state) { return state.showsOriginal; } },
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        // Resetting the whole state keeps an earlier case's tool, sheet or comparison from
        // satisfying the next case.
        binding->setState({});
        openEditor(0);
        field->setText(QStringLiteral("blue mug"));
        // Cursor at 0, so any key the field took would move it or change the text; both must stay
        // as they are.
        field->setCursorPosition(0);
        field->setFocus();
        ASSERT_TRUE(field->hasFocus());
        QTest::keyClick(field, test.keys.key(), test.keys.keyboardModifiers());
        EXPECT_TRUE(test.acted(binding->state()));
        EXPECT_EQ(field->text(), QStringLiteral("blue mug"));
        EXPECT_EQ(field->cursorPosition(), 0);
        settle();
        focused.withdrawEditor(editorScreen);
    }
}

TEST_F(CommandsTest, ExportQueuesTheEditorsCommitAndAsksForTheOpenPhotosSheet)
{
    openEditor(1);
    // Three photos are selected while the editor shows photo 1; export still targets only photo 1.
    binding->update([this](PhotoWindowState& state) { state.selection = photoIds({ 0, 1, 2 }); });
    EditRecipe draft = session->draft();
    draft.exposure = 0.9;
    session->setDraft(draft);

    trigger(QStringLiteral("corvia.command.export"));
    ASSERT_TRUE(binding->state().sheet.has_value());
    EXPECT_EQ(binding->state().sheet->value, WindowSheet::Value(WindowSheet::Export { photoIds({ 1 }) }));
    // Export queues the session's commit of the 0.9 draft, so the session is working right after
    // the trigger.
    EXPECT_TRUE(session->isWorking());
    waitUntil([this] { return !session->isWorking(); });
    settle();
    EXPECT_EQ(photo(1).edit.recipe.exposure, 0.9);
}

TEST_F(CommandsTest, CtrlEFromTheCaptionFieldExportsTheCaptionJustTyped)
{
    // The window's sheets, as every window root presents them.
    new WindowPresentations(*store, *binding, window.get());
    openEditor(1);
    EditRecipe draft = session->draft();
    draft.caption = QStringLiteral("Summer sale");
    session->setDraft(draft);
    field->setFocus();
    ASSERT_TRUE(field->hasFocus());
    // Cleared so the order check below sees only operations started by Ctrl+E.
    sink->started.clear();

    QTest::keyClick(field, Qt::Key_E, Qt::ControlModifier);
    // Waits for both the caption's save and the start of the export, which may finish in either
    // order.
    waitUntil([this] { return !session->isWorking() && sink->started.contains("photo.export"); });
    settle();
    EXPECT_EQ(photo(1).edit.recipe.caption, QStringLiteral("Summer sale"));
    // The caption's save ran first, so the file was rendered from the recipe holding it.
    EXPECT_EQ(sink->started, (QStringList { "photo.process", "photo.export" }));
}

TEST_F(CommandsTest, SaveTemplateSavesTheEditorsDraftSoTheTemplateTakesTheLookShown)
{
    openEditor(1);
    EditRecipe draft = session->draft();
    draft.exposure = 0.9;
    session->setDraft(draft);

    trigger(QStringLiteral("corvia.command.save-template"));
    ASSERT_TRUE(binding->state().sheet.has_value());
    // The sheet names the editor's photo, id(1), not a selection.
    EXPECT_EQ(binding->state().sheet->value, WindowSheet::Value(WindowSheet::SaveTemplate { id(1) }));
    waitUntil([this] { return !session->isWorking(); });
    settle();
    // The sheet saves the photo's stored look under the name given.
    EXPECT_EQ(photo(1).edit.recipe.exposure, 0.9);
}

TEST_F(CommandsTest, CopyEditsCopiesTheStoredRecipeAndPasteReplacesTheTargets)
{
    openEditor(0);
    // Captured before the draft changes: copy takes the stored 0.5 recipe, not the 0.9 draft.
    const EditRecipe stored = photo(0).edit.recipe;
    EditRecipe draft = session->draft();
    draft.exposure = 0.9;
    session->setDraft(draft);
    trigger(QStringLiteral("corvia.command.copy-edits"));
    EXPECT_EQ(store->copiedEdits(), stored);

    // The photo the edits came from is among the targets and keeps its recipe.
    focused.withdrawEditor(editorScreen);
    select(photoIds({ 0, fresh, 4 }));
    trigger(QStringLiteral("corvia.command.paste-edits"));
    settle();
    for (int index : { 0, fresh, 4 })
        EXPECT_EQ(photo(index).edit.recipe, stored) << index;
    // Photo 5 (Bowl, exposure 0.3) was not a target and keeps its own recipe.
    EXPECT_NE(photo(5).edit.recipe, stored);
}

TEST_F(CommandsTest, RemoveBackgroundsChangesOnlyTheBackgroundOfEachTarget)
{
    select(photoIds({ 0, 4, 5 }));
    // Exposures captured before the change, so the loop can show that only the background moved.
    const QList<double> exposures { photo(0).edit.recipe.exposure, photo(4).edit.recipe.exposure,
        photo(5).edit.recipe.exposure };
    trigger(QStringLiteral("corvia.command.remove-background"));
    settle();
    const QList<int> indexes { 0, 4, 5 };
    for (qsizetype i = 0; i < indexes.size(); ++i) {
        const EditRecipe recipe = photo(indexes[i]).edit.recipe;
        EXPECT_EQ(recipe.background, PhotoBackground::transparent);
        EXPECT_EQ(recipe.exposure, exposures[i]);
    }
    // Photo 1 was not selected and keeps its original background.
    EXPECT_EQ(photo(1).edit.recipe.background, PhotoBackground::original);
}

TEST_F(CommandsTest, RemoveBackgroundInTheEditorRunsAfterTheSessionsPendingCommit)
{
    openEditor(0);
    EditRecipe draft = session->draft();
    draft.exposure = 0.9;
    session->setDraft(draft);
    // The commit is still running when the item triggers; the background change is queued behind
    // it, so both the 0.9 exposure and the transparent background survive.
    session->commit();
    trigger(QStringLiteral("corvia.command.remove-background"));
    waitUntil([this] { return !session->isWorking(); });
    settle();
    EXPECT_EQ(photo(0).edit.recipe.background, PhotoBackground::transparent);
    EXPECT_EQ(photo(0).edit.recipe.exposure, 0.9);
    // The session's draft follows the stored result rather than keeping the pre-commit draft.
    EXPECT_EQ(session->draft(), photo(0).edit.recipe);
}

TEST_F(CommandsTest, WindowItemsChangeTheKeyWindowsState)
{
    select(photoIds({ 2 }));
    trigger(QStringLiteral("corvia.command.new-window"));
    // New Window hands the selected photo's id to the service and does not change this window.
    EXPECT_EQ(photoWindows, QList<QUuid> { id(2) });
    trigger(QStringLiteral("corvia.command.save-template"));
    EXPECT_EQ(binding->state().sheet, (WindowSheet { WindowSheet::SaveTemplate { id(2) } }));

    binding->update([this](PhotoWindowState& state) { state.selection = photoIds({ 1, 2 }); });
    // Delete only asks: the selection is copied into `deleting`.
    trigger(QStringLiteral("corvia.command.delete"));
    EXPECT_EQ(binding->state().deleting, photoIds({ 1, 2 }));

    select(photoIds({ 2 }));
    trigger(QStringLiteral("corvia.command.edit"));
    // Edit opens the single selected photo as the path and keeps the selection.
    EXPECT_EQ(binding->state().path, QList<QUuid> { id(2) });
    EXPECT_EQ(binding->state().selection, photoIds({ 2 }));

    trigger(QStringLiteral("corvia.command.rename"));
    EXPECT_TRUE(binding->state().renamingPhoto);
    trigger(QStringLiteral("corvia.command.compare"));
    EXPECT_TRUE(binding->state().showsOriginal);
    EXPECT_EQ(commands->action(QStringLiteral("corvia.command.compare"))->text(), QStringLiteral("Hide Original"));
    trigger(QStringLiteral("corvia.command.tool.brand"));
    EXPECT_EQ(binding->state().tool, EditorTool::brand);
    trigger(QStringLiteral("corvia.command.inspector"));
    // In the open editor the inspector item switches the photo inspector off and the library
    // inspector on.
    EXPECT_FALSE(binding->state().showsInspector());
    EXPECT_TRUE(binding->state().showsLibraryInspector);
}

TEST_F(CommandsTest, TemplateItemsActOnTheShownTemplateAndTheSelection)
{
    // The sample library's only template, with the default recipe; photos 0 and 1 start at
    // exposure 0.5, so applying it changes them while photo 2 keeps 0.5.
    const PhotoTemplate shown = store->library().templates[0];
    binding->update([&](PhotoWindowState& state) {
        state.section = LibrarySection::templatePage(shown.id);
        state.selection = photoIds({ 0, 1 });
    });
    trigger(QStringLiteral("corvia.command.template.apply"));
    settle();
    EXPECT_EQ(photo(0).edit.recipe, shown.recipe);
    EXPECT_EQ(photo(1).edit.recipe, shown.recipe);
    EXPECT_NE(photo(2).edit.recipe, shown.recipe);

    QAction* newPhotos = commands->action(QStringLiteral("corvia.command.template.new-photos"));
    newPhotos->trigger();
    settle();
    EXPECT_EQ(store->library().settings.newPhotoTemplate, shown.id);
    // The item's text follows the setting, so triggering it again clears the setting.
    EXPECT_EQ(newPhotos->text(), QStringLiteral("Stop Using Template for New Photos"));
    newPhotos->trigger();
    settle();
    EXPECT_FALSE(store->library().settings.newPhotoTemplate.has_value());
    EXPECT_EQ(newPhotos->text(), QStringLiteral("Use Template for New Photos"));

    trigger(QStringLiteral("corvia.command.template.rename"));
    EXPECT_EQ(binding->state().sheet, (WindowSheet { WindowSheet::RenameTemplate { shown.id } }));

    trigger(QStringLiteral("corvia.command.template.delete"));
    settle();
    EXPECT_TRUE(store->library().templates.isEmpty());
    // With the shown template gone, every template item has no target and is disabled.
    for (const char* identifier : { "corvia.command.template.apply", "corvia.command.template.new-photos",
             "corvia.command.template.rename", "corvia.command.template.delete" })
        EXPECT_FALSE(commands->action(QString::fromLatin1(identifier))->isEnabled()) << identifier;
}

TEST_F(CommandsTest, ItemsOfAWindowWhoseStateWentAwayDoNothing)
{
    select(photoIds({ 0 }));
    // The binding is deleted while the window stays published; the pointer is cleared so no later
    // line uses the freed object.
    delete binding;
    binding = nullptr;
    for (const char* identifier : { "corvia.command.import", "corvia.command.export", "corvia.command.delete",
             "corvia.command.edit", "corvia.command.inspector", "corvia.command.new-window" })
        EXPECT_FALSE(commands->action(QString::fromLatin1(identifier))->isEnabled()) << identifier;
    // Shortcuts of disabled items reach nobody; the editor's undo is absent, so Ctrl+Z is the
    // standard item's, which has no text to act on.
    editorScreen->setFocus();
    QTest::keyClick(editorScreen, Qt::Key_Z, Qt::ControlModifier);
    // The disabled items neither beep nor open a window.
    EXPECT_EQ(beeps, 0);
    EXPECT_TRUE(photoWindows.isEmpty());
}

TEST_F(CommandsTest, PhotoWindowTakesToolShortcutsAndOffersNoImport)
{
    QWidget host;
    auto* column = new QVBoxLayout(&host);
    auto* menuBar = new QMenuBar(&host);
    column->setMenuBar(menuBar);
    // A second top-level window holding a photo editor for photo 0, sharing the fixture's focused
    // values and store.
    auto* photoWindow = new PhotoEditorWindow(*store, id(0), &focused, &host);
    column->addWidget(photoWindow);
    commands->populate(menuBar);
    host.resize(900, 640);
    host.show();
    host.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&host));
    // The photo window publishes its editor only once shown and active, so the test waits for it.
    waitUntil([this] { return focused.photoEditor() != nullptr; });

    EXPECT_FALSE(commands->action(QStringLiteral("corvia.command.import"))->isEnabled());
    EXPECT_FALSE(commands->action(QStringLiteral("corvia.command.photos"))->isEnabled());
    EXPECT_TRUE(commands->action(QStringLiteral("corvia.command.compare"))->isEnabled());

    // The key goes to whatever the photo window focused, or to the host when nothing has focus.
    QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : &host;
    QTest::keyClick(target, Qt::Key_5, Qt::ControlModifier);
    EXPECT_EQ(photoWindow->window().state().tool, EditorTool::retouch);
    // Ctrl+5 chose the retouch tool, and with that tool the compare item is off.
    EXPECT_FALSE(commands->action(QStringLiteral("corvia.command.compare"))->isEnabled());

    // The library window, key again, offers import.
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    EXPECT_TRUE(commands->action(QStringLiteral("corvia.command.import"))->isEnabled());
}

// A store fixture without the command set, so each test builds its store with its own permissions.
class CommandsBeforeOpening : public StoreTest { };

TEST_F(CommandsBeforeOpening, ImportOpensTheLibraryFirstAndIsOffWhenAccessWasRefused)
{
    // Documents access is undecided and turns granted at the next user action, so load leaves the
    // store closed.
    makeStore(PermissionKit::PermissionState::notDetermined, PermissionKit::PermissionState::granted);
    drive(store->load());
    ASSERT_FALSE(store->isReady());
    FocusedValues focused;
    PhotoCommands commands(focused, *store);
    QWidget window;
    auto* binding = new PhotoWindowBinding({}, &window);
    focused.publishWindow(&window, binding);
    window.resize(200, 100);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

    QAction* import = commands.action(QStringLiteral("corvia.command.import"));
    ASSERT_TRUE(import->isEnabled());
    import->trigger();
    // Right after the trigger the chooser is not yet open: the library opens first, and the
    // chooser flag is set later from the event loop.
    EXPECT_FALSE(binding->state().choosingFiles);
    waitUntil([&] { return binding->state().choosingFiles; });
    EXPECT_TRUE(store->isReady());
    // Only the files chooser opens, not the Pictures picker.
    EXPECT_FALSE(binding->state().choosingPhotos);
}

TEST_F(CommandsBeforeOpening, ImportItemsAreOffWhenDocumentsAccessWasRefused)
{
    // Access denied with no later answer, so neither import item can be offered.
    makeStore(PermissionKit::PermissionState::denied);
    drive(store->load());
    FocusedValues focused;
    PhotoCommands commands(focused, *store);
    QWidget window;
    focused.publishWindow(&window, new PhotoWindowBinding({}, &window));
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    EXPECT_FALSE(commands.action(QStringLiteral("corvia.command.import"))->isEnabled());
    EXPECT_FALSE(commands.action(QStringLiteral("corvia.command.photos"))->isEnabled());
}

TEST_F(CommandsTest, SidebarItemHidesAndShowsTheKeyLibraryWindowsSidebar)
{
    // The fixture's window has no library layout.
    QAction* sidebar = commands->action(QStringLiteral("corvia.menu.sidebar"));
    // A window without the library layout has no sidebar to toggle.
    EXPECT_FALSE(sidebar->isEnabled());

    QWidget libraryWindow;
    auto* column = new QVBoxLayout(&libraryWindow);
    // A library layout over the fixture's binding, in its own window; making that window key
    // enables the sidebar item.
    auto* layout = new RegularLibraryView(*store, *binding, SamplePhotoLoader(), &focused, {}, &libraryWindow);
    column->addWidget(layout);
    libraryWindow.resize(900, 600);
    libraryWindow.show();
    libraryWindow.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&libraryWindow));
    EXPECT_TRUE(sidebar->isEnabled());
    EXPECT_EQ(sidebar->text(), QStringLiteral("Hide Sidebar"));

    sidebar->trigger();
    EXPECT_FALSE(layout->sidebar()->isVisible());
    EXPECT_EQ(sidebar->text(), QStringLiteral("Show Sidebar"));
    sidebar->trigger();
    EXPECT_TRUE(layout->sidebar()->isVisible());
    EXPECT_EQ(sidebar->text(), QStringLiteral("Hide Sidebar"));
}

TEST_F(CommandsTest, TheImportKeysWorkFromAFocusedTextField)
{
    // The importers change neither a photo nor the text, so a search field does not keep their
    // keys (Ctrl+O once did nothing while it had the focus).
    // The picker is named for the Pictures folder it opens in, as everywhere else it is offered.
    const struct {
        const char* identifier;
        const char* name;
        QKeyCombination keys;
        // The state flag that the case's keys must set.
        bool PhotoWindowState::*opens;
    } cases[] = {
        { "corvia.command.import", "Import Photos…", QKeyCombination(Qt::ControlModifier, Qt::Key_O),
            &PhotoWindowState::choosingFiles },
        { "corvia.command.photos", "Choose from Pictures…",
            QKeyCombination(Qt::ControlModifier | Qt::ShiftModifier, Qt::Key_O), &PhotoWindowState::choosingPhotos },
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        EXPECT_EQ(commands->action(QString::fromLatin1(test.identifier))->text(), QString::fromUtf8(test.name));
        // Both flags are cleared, so each case sees only what its own keys opened.
        binding->update([](PhotoWindowState& state) { state.choosingFiles = state.choosingPhotos = false; });
        field->setFocus();
        ASSERT_TRUE(field->hasFocus());
        QTest::keyClick(field, test.keys.key(), test.keys.keyboardModifiers());
        // Lets any operation started by the item finish before the flag is read.
        settle();
        EXPECT_TRUE(binding->state().*test.opens);
    }
}
