// The editor screen in a test window (the screen, its toolbar and the inspector column) over a
// real store on a temporary library folder: what the controls leave in the store, how the draft
// follows the store, the rename sheet, the toolbar's rules and the photo that is not (or no
// longer) there.

#include "ActivityBadge.h"
#include "BrushCanvas.h"
#include "CanvasPresets.h"
#include "EditorCanvas.h"
#include "EditorInspector.h"
#include "EditorScreenTestSupport.h"
#include "EditorStage.h"
#include "EditorTitleMenu.h"
#include "EmptyStatePlaceholder.h"
#include "FocusedValues.h"
#include "NameSheet.h"
#include "PhotoEditorView.h"
#include "RecordingFeedback.h"
#include "RegularEditorToolbar.h"
#include "ShareMenu.h"
#include "SheetButtons.h"
#include "ToolPalette.h"

#include <QAccessible>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>

using namespace corvia;
using namespace corvia::testing;

namespace {

// Builds the editor window over the base fixture's store, session and window state. Each test
// calls build() itself, so store changes made before it (such as a cut-out) are what the screen
// opens on.
class PhotoEditorViewTest : public EditorScreenTest {
protected:
    // The window a photo window builds: the toolbar above, the screen and the inspector column.
    void build(std::optional<QUuid> shown = std::nullopt)
    {
        // The main window owns every widget added below, directly or through layouts. Resetting it
        // destroys the whole screen.
        root = std::make_unique<QMainWindow>();
        auto* body = new QWidget;
        auto* row = new QHBoxLayout(body);
        row->setContentsMargins(0, 0, 0, 0);
        // With no argument, the screen opens the fixture's own photo; a fresh uuid opens a photo
        // the store does not hold.
        view = new PhotoEditorView(*store, shown.value_or(id), window, session, &focused);
        row->addWidget(view, 1);
        // An unavailable screen has no toolbar, so the inspector and the toolbar are only added
        // for a photo that exists.
        if (!view->isUnavailable()) {
            inspector = new EditorInspector(*store, session, id, window);
            inspector->setFixedWidth(300);
            row->addWidget(inspector);
            root->addToolBar(view->toolbar());
            view->toolbar()->show();
        }
        root->setCentralWidget(body);
        root->resize(1000, 640);
        root->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(root.get()));
        root->activateWindow();
    }

    void TearDown() override
    {
        // The widgets are destroyed before the base teardown runs, because they were built over
        // its store and session.
        root.reset();
        EditorScreenTest::TearDown();
    }

    RegularEditorToolbar* toolbar() const { return view->toolbar(); }
    QToolButton* removeBackground() const { return toolbar()->removeBackgroundButton(); }

    // Passed to the view by pointer. Tests read photoEditor() to see whether the screen has put
    // its session forward; the screen does so while shown and withdraws it when hidden or
    // unavailable.
    FocusedValues focused;
    std::unique_ptr<QMainWindow> root;
    // Both pointers stay null until build() and are owned by the window's widget tree.
    PhotoEditorView* view = nullptr;
    EditorInspector* inspector = nullptr;
};

} // namespace

TEST_F(PhotoEditorViewTest, ChoosingTheStoryCanvasStoresItWithOneUndoEntry)
{
    build();
    // The undo count is taken before the clicks, so exactly one new entry can be checked after the
    // store settles.
    const qsizetype before = undoSteps();
    click(child(*root, QStringLiteral("corvia.tool.canvas")));
    click(child(*root, QStringLiteral("corvia.canvas.story")));
    idle();

    // The story preset stores a 1080 × 1920 canvas together with its preset.
    EXPECT_EQ(stored().canvas, (PixelSize { 1080, 1920 }));
    EXPECT_EQ(stored().preset, CanvasPreset::story);
    EXPECT_EQ(undoSteps(), before + 1);
    EXPECT_EQ(view->sizeLine()->text(), QStringLiteral("Story · 1080 × 1920"));
}

TEST_F(PhotoEditorViewTest, SizeLineNamesThePresetAndTheDraftCanvas)
{
    build();
    EditRecipe draft = session->draft();
    draft.preset = CanvasPreset::landscape;
    draft.canvas = { 2400, 1600 };
    session->setDraft(draft);
    EXPECT_EQ(view->sizeLine()->text(), QStringLiteral("Landscape · 2400 × 1600"));
    EXPECT_EQ(view->sizeLine()->objectName(), QStringLiteral("corvia.editor.size"));
}

TEST_F(PhotoEditorViewTest, ToolChangesEndComparisonAndSaveTheDraftOnce)
{
    build();
    // Comparison is switched on first, so the tool change can be seen ending it.
    window.update([](PhotoWindowState& state) { state.showsOriginal = true; });
    ASSERT_TRUE(view->stage()->editorCanvas()->showsOriginal());
    const qsizetype before = undoSteps();
    EditRecipe draft = session->draft();
    draft.exposure = 0.4;
    session->setDraft(draft);

    // Two changes within one turn of the event loop: the worker has not started yet.
    RecordingFeedback feedback;
    // Each tool change clears showsOriginal and counts one selection. The two pending saves still
    // end in one stored recipe and one undo entry.
    setTool(EditorTool::adjust);
    EXPECT_FALSE(window.state().showsOriginal);
    window.update([](PhotoWindowState& state) { state.showsOriginal = true; });
    setTool(EditorTool::canvas);
    EXPECT_FALSE(window.state().showsOriginal);
    EXPECT_FALSE(view->stage()->editorCanvas()->showsOriginal());
    EXPECT_EQ(feedback.selections, 2);
    idle();

    EXPECT_EQ(stored(), draft);
    EXPECT_EQ(undoSteps(), before + 1);
}

TEST_F(PhotoEditorViewTest, StoredRecipeReachesTheDraftOnlyWhileTheSessionIsIdle)
{
    build();
    // Idle: a change made elsewhere (another window, the menu) replaces the draft wholesale.
    EditRecipe elsewhere = stored();
    elsewhere.warmth = 0.3;
    // Replacing the stored recipe while the session is idle overwrites the draft, including fields
    // the draft had of its own.
    finish(store->edit({ id }, RecipeChange::replace(elsewhere)));
    EXPECT_EQ(session->draft(), elsewhere);

    // Working: the removal's new recipe comes in through the session's rebase, which keeps the
    // exposure the user set meanwhile.
    click(removeBackground());
    ASSERT_TRUE(session->isWorking());
    EditRecipe moved = session->draft();
    moved.exposure = 0.5;
    // The exposure is set while the removal runs. After idle the draft keeps 0.5 and takes the
    // background the removal stored, which is no longer the original.
    session->setDraft(moved);
    idle();

    ASSERT_TRUE(photo().edit.cutoutAsset);
    EXPECT_EQ(session->draft().exposure, 0.5);
    EXPECT_EQ(session->draft().background, stored().background);
    EXPECT_NE(session->draft().background, PhotoBackground::original);
}

TEST_F(PhotoEditorViewTest, RemoveBackgroundIsOfferedOnlyForAnUncutPhotoOnItsOriginalBackground)
{
    build();
    // A fresh photo on its original background without a cut-out: the button is enabled.
    EXPECT_TRUE(removeBackground()->isEnabled());

    EditRecipe white = session->draft();
    white.background = PhotoBackground::white;
    session->setDraft(white);
    EXPECT_FALSE(removeBackground()->isEnabled()) << "a draft on another background";
    // The action the view builds for the photo follows the same rule as the toolbar button.
    EXPECT_FALSE(view->removeBackgroundAction(photo()));

    EditRecipe original = white;
    original.background = PhotoBackground::original;
    session->setDraft(original);
    ASSERT_TRUE(removeBackground()->isEnabled());
    click(removeBackground());
    idle();
    ASSERT_TRUE(photo().edit.cutoutAsset) << "pressing it queues the removal";
    EXPECT_FALSE(removeBackground()->isEnabled()) << "a photo with a cut-out";
    // Going back to the original background does not bring the button back, since the photo now
    // has a cut-out asset.
    session->setDraft(original);
    EXPECT_FALSE(view->removeBackgroundAction(photo())) << "even on the original background";
}

TEST_F(PhotoEditorViewTest, BrushToolsChooseTheirCanvasAndSource)
{
    // The cut-out is made and the draft synced before build(), so the screen opens on a photo
    // whose edit already has a cutoutAsset.
    finish(store->removePlainBackground(id));
    session->setDraft(stored());
    const EditSnapshot edit = photo().edit;
    ASSERT_TRUE(edit.cutoutAsset);
    build();

    // Each row sets a tool and edge mode, then expects a brush mode and source asset. Retouch
    // ignores the edge mode (restore in, heal out) and paints on the working asset. Edges follows
    // the edge mode and paints on the cut-out.
    const struct {
        EditorTool tool;
        BrushMode edgeMode;
        BrushMode mode;
        QString source;
    } cases[] = {
        { EditorTool::retouch, BrushMode::restore, BrushMode::heal, edit.workingAsset },
        { EditorTool::edges, BrushMode::restore, BrushMode::restore, *edit.cutoutAsset },
        { EditorTool::edges, BrushMode::erase, BrushMode::erase, *edit.cutoutAsset },
    };
    for (const auto& each : cases) {
        window.update([&each](PhotoWindowState& state) {
            state.tool = each.tool;
            state.edgeMode = each.edgeMode;
        });
        const BrushCanvas* canvas = view->stage()->brushCanvas();
        ASSERT_NE(canvas, nullptr);
        // While a brush tool is active, the stage shows the brush canvas in place of the editor
        // canvas.
        EXPECT_EQ(view->stage()->editorCanvas(), nullptr);
        EXPECT_EQ(canvas->mode(), each.mode) << Platform::toString(each.tool).toStdString();
        EXPECT_EQ(canvas->source(), each.source) << Platform::toString(each.tool).toStdString();
    }

    setTool(EditorTool::brand);
    ASSERT_NE(view->stage()->editorCanvas(), nullptr);
    EXPECT_EQ(view->stage()->brushCanvas(), nullptr);
    // Only the brand tool lets a logo be dropped on the canvas; switching to background turns that
    // off.
    EXPECT_TRUE(view->stage()->editorCanvas()->dropsLogo());
    setTool(EditorTool::background);
    EXPECT_FALSE(view->stage()->editorCanvas()->dropsLogo());
}

TEST_F(PhotoEditorViewTest, RetouchSelectsOnlyItsButtonAndDisablesCompare)
{
    build();
    click(child(*root, QStringLiteral("corvia.tool.retouch")));

    EXPECT_EQ(window.state().tool, EditorTool::retouch);
    // Every tool's palette button is checked only if it is retouch, so the palette keeps exactly
    // one tool chosen.
    for (const EditorTool tool : Platform::allCases<EditorTool>())
        EXPECT_EQ(inspector->palette()->button(tool)->isChecked(), tool == EditorTool::retouch)
            << Platform::toString(tool).toStdString();
    // Compare is off under retouch and back on once canvas is chosen.
    EXPECT_FALSE(toolbar()->compareButton()->isEnabled());
    EXPECT_EQ(inspector->titleLabel()->text(), QStringLiteral("Retouch"));

    click(child(*root, QStringLiteral("corvia.tool.canvas")));
    EXPECT_TRUE(toolbar()->compareButton()->isEnabled());
    // A click on the chosen tool keeps it chosen.
    click(child(*root, QStringLiteral("corvia.tool.canvas")));
    EXPECT_TRUE(inspector->palette()->button(EditorTool::canvas)->isChecked());
}

TEST_F(PhotoEditorViewTest, InspectorToggleLabelAndHelpChangeTogether)
{
    build();
    QToolButton* toggle = toolbar()->inspectorToggle();
    EXPECT_EQ(toggle->text(), QStringLiteral("Hide Inspector"));
    EXPECT_EQ(toggle->toolTip(), QStringLiteral("Hide the tools"));
    click(toggle);
    EXPECT_FALSE(window.state().showsTools);
    EXPECT_EQ(toggle->text(), QStringLiteral("Show Inspector"));
    EXPECT_EQ(toggle->toolTip(), QStringLiteral("Show the tools"));
    click(toggle);
    EXPECT_TRUE(window.state().showsTools);
    EXPECT_EQ(toggle->text(), QStringLiteral("Hide Inspector"));
}

TEST_F(PhotoEditorViewTest, RenameHappensOnlyAfterTheSheetClosesWithAName)
{
    build();
    EditorTitleMenu* menu = toolbar()->titleMenu();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->text(), QStringLiteral("Mug"));

    // Cancelled: nothing is renamed and the window forgets the sheet.
    menu->renameAction()->trigger();
    ASSERT_TRUE(window.state().renamingPhoto);
    NameSheet* sheet = view->renameSheet();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->field()->text(), QStringLiteral("Mug"));
    // Rejecting cancels. After idle the window clears renamingPhoto and the view drops its sheet,
    // while the photo keeps "Mug".
    sheet->reject();
    idle();
    EXPECT_FALSE(window.state().renamingPhoto);
    EXPECT_EQ(view->renameSheet(), nullptr);
    EXPECT_EQ(photo().name, QStringLiteral("Mug"));

    // Confirmed: the store renames once the sheet has gone; the screen follows.
    menu->renameAction()->trigger();
    sheet = view->renameSheet();
    ASSERT_NE(sheet, nullptr);
    sheet->field()->setText(QStringLiteral("Blue Mug"));
    // Confirming writes nothing until idle. After that the store holds "Blue Mug", and the title
    // menu and window title both follow it.
    sheet->confirmButton()->click();
    idle();
    EXPECT_EQ(photo().name, QStringLiteral("Blue Mug"));
    EXPECT_FALSE(window.state().renamingPhoto);
    EXPECT_EQ(menu->text(), QStringLiteral("Blue Mug"));
    EXPECT_EQ(view->windowTitle(), QStringLiteral("Blue Mug"));
}

TEST_F(PhotoEditorViewTest, TemplateAndExportSaveTheDraftBeforeTheirSheet)
{
    // Each row holds an action and the window sheet it must open. Both actions are expected to
    // store the current draft.
    const struct {
        const char* name;
        std::function<void(PhotoEditorView&)> act;
        WindowSheet sheet;
    } cases[] = {
        { "template", [](PhotoEditorView& view) { view.toolbar()->titleMenu()->saveTemplateAction()->trigger(); },
            WindowSheet { WindowSheet::SaveTemplate { id } } },
        { "export", [](PhotoEditorView& view) { view.toolbar()->share()->exportAction()->trigger(); },
            WindowSheet { WindowSheet::Export { { id } } } },
    };
    build();
    // The exposure rises to 0.2 for the first row and 0.3 for the second, so each row's draft
    // differs from what the previous row stored.
    double exposure = 0.1;
    for (const auto& each : cases) {
        // The previous row's sheet is cleared so each row's sheet check sees only its own action.
        window.update([](PhotoWindowState& state) { state.sheet.reset(); });
        EditRecipe draft = session->draft();
        draft.exposure = exposure += 0.1;
        session->setDraft(draft);
        each.act(*view);
        EXPECT_EQ(window.state().sheet, each.sheet) << each.name;
        idle();
        EXPECT_EQ(stored(), draft) << each.name;
    }
}

TEST_F(PhotoEditorViewTest, TitleMenuOffersANewWindowOnlyWithAWindowOpener)
{
    // Without a window opener the items menu has two entries and no open-window action.
    EditorTitleMenu plain(
        id, [] {}, [] {});
    EXPECT_EQ(plain.itemsMenu()->actions().size(), 2);
    EXPECT_EQ(plain.openWindowAction(), nullptr);

    std::optional<QUuid> opened;
    EditorTitleMenu several(
        id, [] {}, [] {}, [&opened](const QUuid& photo) { opened = photo; });
    const QList<QAction*> items = several.itemsMenu()->actions();
    ASSERT_EQ(items.size(), 3);
    EXPECT_EQ(items[0]->text(), QStringLiteral("Rename…"));
    EXPECT_EQ(items[1]->text(), QStringLiteral("Save Look as Template…"));
    EXPECT_EQ(items[2]->text(), QStringLiteral("Open in New Window"));
    items[2]->trigger();
    EXPECT_EQ(opened, id);
}

// The menu pops up as a window of its own, which a screen reader walking the editor's window never
// meets; its items are there as menu items under the button.
TEST_F(PhotoEditorViewTest, AScreenReaderFindsTheTitleMenusItemsUnderTheButton)
{
    EditorTitleMenu menu(
        id, [] {}, [] {}, [](const QUuid&) {});
    menu.setName(QStringLiteral("Mug"));
    menu.show();
    QAccessibleInterface* button = QAccessible::queryAccessibleInterface(&menu);
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->role(), QAccessible::ButtonMenu);
    EXPECT_EQ(button->text(QAccessible::Name), QStringLiteral("Mug"));
    EXPECT_TRUE(button->state().hasPopup);
    // The button has exactly one accessible child, the popup menu, and its items are menu items
    // named as in the menu.
    ASSERT_EQ(button->childCount(), 1);
    QAccessibleInterface* items = button->child(0);
    ASSERT_NE(items, nullptr);
    EXPECT_EQ(items->role(), QAccessible::PopupMenu);
    EXPECT_EQ(button->indexOfChild(items), 0);
    QStringList names;
    for (int index = 0; index < items->childCount(); ++index) {
        EXPECT_EQ(items->child(index)->role(), QAccessible::MenuItem);
        names << items->child(index)->text(QAccessible::Name);
    }
    EXPECT_EQ(names, QStringList({ "Rename…", "Save Look as Template…", "Open in New Window" }));
    ASSERT_NE(button->actionInterface(), nullptr);
    // The button's accessible actions include the standard show-menu action.
    EXPECT_TRUE(button->actionInterface()->actionNames().contains(QAccessibleActionInterface::showMenuAction()));
}

TEST_F(PhotoEditorViewTest, LeavingTheScreenSavesTheDraftAndWithdrawsTheSession)
{
    build();
    // While shown, the screen has put its session forward. Hiding it withdraws the session at
    // once, and the draft reaches the store after idle.
    EXPECT_EQ(focused.photoEditor(), session);
    EditRecipe draft = session->draft();
    draft.saturation = 1.4;
    session->setDraft(draft);
    view->hide();
    EXPECT_EQ(focused.photoEditor(), nullptr);
    idle();
    EXPECT_EQ(stored(), draft);
}

TEST_F(PhotoEditorViewTest, AnUnknownPhotoShowsOnlyPhotoUnavailable)
{
    // A random uuid names no stored photo.
    build(QUuid::createUuid());
    ASSERT_TRUE(view->isUnavailable());
    EXPECT_EQ(view->unavailableView()->titleLabel()->text(), QStringLiteral("Photo unavailable"));
    EXPECT_EQ(view->toolbar(), nullptr);
    EXPECT_EQ(view->stage(), nullptr);
    EXPECT_EQ(focused.photoEditor(), nullptr);
}

TEST_F(PhotoEditorViewTest, APhotoDeletedWhileOpenTurnsIntoPhotoUnavailable)
{
    build();
    int toolbarChanges = 0;
    // Counts toolbarChanged so the test can see that deletion replaces the toolbar with none
    // exactly once.
    QObject::connect(view, &PhotoEditorView::toolbarChanged, [&toolbarChanges] { ++toolbarChanges; });
    toolbar()->titleMenu()->renameAction()->trigger();
    ASSERT_NE(view->renameSheet(), nullptr);

    // The photo is deleted while its rename sheet is open; the screen drops the sheet along with
    // the toolbar and session.
    finish(store->deletePhotos({ id }));

    EXPECT_TRUE(view->isUnavailable());
    EXPECT_EQ(view->toolbar(), nullptr);
    EXPECT_EQ(toolbarChanges, 1);
    EXPECT_EQ(view->renameSheet(), nullptr);
    EXPECT_EQ(focused.photoEditor(), nullptr);
    // Switching tools afterwards saves nothing and fails nothing.
    setTool(EditorTool::canvas);
    idle();
    EXPECT_FALSE(store->errorMessage());
}

TEST_F(PhotoEditorViewTest, BadgeShowsTheOperationAndCancelOnlyWhenItMayBeCancelled)
{
    build();
    ActivityBadge* badge = view->stage()->badge();
    // With no operation running, the badge has no content.
    EXPECT_FALSE(badge->content());

    // A settings save shows "Saving settings" at once with the cancel button hidden. After idle
    // the badge is empty again.
    ASSERT_TRUE(
        store->updateSettings([](PhotoSettings& settings) { settings.exportFormat = PhotoExportFormat::jpeg; }));
    ASSERT_TRUE(badge->content());
    EXPECT_EQ(badge->content()->text, QStringLiteral("Saving settings"));
    EXPECT_FALSE(badge->content()->showsCancel);
    EXPECT_TRUE(badge->cancelButton()->isHidden());
    idle();
    EXPECT_FALSE(badge->content());

    // The background removal shows its text with a visible cancel button, unlike the settings
    // save.
    ASSERT_TRUE(store->removePlainBackground(id));
    ASSERT_TRUE(badge->content());
    EXPECT_EQ(badge->content()->text, QStringLiteral("Removing plain background"));
    EXPECT_TRUE(badge->content()->showsCancel);
    EXPECT_FALSE(badge->cancelButton()->isHidden());
    idle();
}
