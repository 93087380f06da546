// Switching the editor's tool while the keyboard is inside the tool's inspector, in a library
// window carrying the menus: through the palette, the View menu and Ctrl+1..7, from a control of
// every inspector (the shown inspector is replaced, the control with it).

#include "BrandInspector.h"
#include "CommandsTestSupport.h"
#include "EditorInspector.h"
#include "PhotoLibraryView.h"
#include "RegularLibraryView.h"
#include "ToolInspector.h"
#include "ToolPalette.h"
#include "WindowInspector.h"

#include <QApplication>
#include <QPointer>
#include <QToolButton>

#include <vector>

using namespace corvia;
using namespace corvia::testing;

namespace {

// The three ways a test switches the tool. The test below runs each route from each starting
// inspector.
enum class Route { palette, viewMenu, keys };

// Gives the label that the SCOPED_TRACE in the test shows, so a failure names the route that was
// used.
const char* routeName(Route route)
{
    switch (route) {
    case Route::palette:
        return "palette";
    case Route::viewMenu:
        return "View menu";
    case Route::keys:
        return "Ctrl+number";
    }
    return "";
}

} // namespace

class ToolSwitching : public CommandsTest {
protected:
    // Builds a bare window with a menu bar that the commands fill. This gives the window the View
    // menu actions and their Ctrl+number shortcuts. It then opens the first photo so that the
    // editor inspector is on screen.
    void SetUp() override
    {
        CommandsTest::SetUp();
        // An ASSERT inside the base SetUp returns only from that method. Stopping here keeps this
        // fixture from building a view over a store that was never set up.
        if (HasFatalFailure())
            return;
        library = std::make_unique<QWidget>();
        auto* column = new QVBoxLayout(library.get());
        auto* menuBar = new QMenuBar(library.get());
        column->setMenuBar(menuBar);
        LibraryWindowServices services;
        services.focused = &focused;
        view = new PhotoLibraryView(*store, SamplePhotoLoader(), std::nullopt, services, library.get());
        column->addWidget(view);
        commands->populate(menuBar);
        library->resize(1200, 760);
        library->show();
        // Key clicks and focus changes reach only an active window, so the test waits for
        // activation before going on.
        library->activateWindow();
        // Only a hung display takes a minute to activate a window.
        ASSERT_TRUE(QTest::qWaitForWindowActive(library.get(), 60'000));
        settle();
        view->window().update([this](PhotoWindowState& state) { state.open(id(0)); });
        // This is checked before the wait below, because the wait's lambda dereferences
        // inspector().
        ASSERT_NE(inspector(), nullptr);
        // The inspector column opens as it settles.
        ASSERT_TRUE(QTest::qWaitFor([this] { return inspector()->isVisible(); }, 60'000));
    }

    void TearDown() override
    {
        // The window and its view go first, so that nothing built over the base fixture's store
        // outlives that store.
        library.reset();
        CommandsTest::TearDown();
    }

    EditorInspector* inspector() const { return view->layoutView()->inspector()->editorInspector(); }
    QWidget* shownInspector() const { return inspector()->toolInspector()->inspector(); }

    // The first control of the shown inspector that Tab reaches.
    QWidget* firstControl() const
    {
        QWidget* shown = shownInspector();
        for (QWidget* each = shown->nextInFocusChain(); each != shown; each = each->nextInFocusChain())
            if (shown->isAncestorOf(each) && (each->focusPolicy() & Qt::TabFocus) && each->isVisible()
                && each->isEnabled())
                return each;
        return nullptr;
    }

    // Sets the tool in the window state directly, without any route, so that the starting
    // inspector is shown before any control has the focus.
    void chooseTool(EditorTool tool)
    {
        view->window().update([tool](PhotoWindowState& state) { state.tool = tool; });
    }

    // Each route should lead to the same state change. For the View menu, the action is found by
    // the tool's raw name (for brand, "corvia.command.tool.brand"). It must be enabled, because
    // QAction::trigger does nothing on a disabled action. The key route sends Ctrl plus the tool's
    // shortcut digit to the focused widget; for brand, shortcut "4" gives Key_0 + 4, which is
    // Key_4.
    void switchTo(EditorTool tool, Route route)
    {
        switch (route) {
        case Route::palette:
            QTest::mouseClick(inspector()->palette()->button(tool), Qt::LeftButton);
            break;
        case Route::viewMenu: {
            QAction* item = commands->action(QStringLiteral("corvia.command.tool.") + Platform::toString(tool));
            ASSERT_NE(item, nullptr);
            ASSERT_TRUE(item->isEnabled());
            item->trigger();
            break;
        }
        case Route::keys:
            QTest::keyClick(
                QApplication::focusWidget(), Qt::Key(Qt::Key_0 + shortcut(tool).toInt()), Qt::ControlModifier);
            break;
        }
    }

    std::unique_ptr<QWidget> library;
    PhotoLibraryView* view = nullptr;
};

// Starts from the first Tab stop of every inspector and also from the brand caption field. Each
// route switches to the tool after the one shown.
TEST_F(ToolSwitching, EveryRouteLeavesEachInspectorWithTheFocusInsideIt)
{
    struct From {
        EditorTool tool;
        // Picks the control to focus; the first Tab stop when none.
        std::function<QWidget*()> control;
        const char* name;
    };
    std::vector<From> froms;
    for (const EditorTool tool : Platform::allCases<EditorTool>())
        froms.push_back({ tool, nullptr, "first control" });
    froms.push_back({ EditorTool::brand,
        [this]() -> QWidget* {
            auto* brand = qobject_cast<BrandInspector*>(shownInspector());
            return brand ? brand->captionField() : nullptr;
        },
        "caption field" });

    const auto tools = Platform::allCases<EditorTool>();
    for (const From& from : froms) {
        for (const Route route : { Route::palette, Route::viewMenu, Route::keys }) {
            SCOPED_TRACE(
                std::string(Platform::toString(from.tool).toStdString()) + ", " + from.name + ", " + routeName(route));
            const auto at = std::find(tools.begin(), tools.end(), from.tool);
            // Wraps around at the end of palette order, so templates leads to background.
            const EditorTool next = std::next(at) == tools.end() ? tools.front() : *std::next(at);

            chooseTool(from.tool);
            QWidget* control = from.control ? from.control() : firstControl();
            ASSERT_NE(control, nullptr);
            control->setFocus(Qt::TabFocusReason);
            ASSERT_TRUE(control->hasFocus());
            // QPointer becomes null once Qt destroys the inspector, which is how the test checks
            // that the old inspector was replaced.
            const QPointer<QWidget> replaced = shownInspector();

            switchTo(next, route);
            // Runs the work queued by the switch before the checks below.
            QApplication::processEvents();
            EXPECT_EQ(view->window().state().tool, next);
            EXPECT_TRUE(replaced.isNull());
            EXPECT_EQ(inspector()->toolInspector()->tool(), next);
            // The keyboard rests on the chosen tool's button, not on a control that went.
            EXPECT_EQ(QApplication::focusWidget(), inspector()->palette()->button(next));
        }
    }
}

// Ctrl+E must reach the export command even while a line edit holds the focus.
TEST_F(ToolSwitching, ExportKeyActsFromTheCaptionField)
{
    chooseTool(EditorTool::brand);
    auto* brand = qobject_cast<BrandInspector*>(shownInspector());
    ASSERT_NE(brand, nullptr);
    QLineEdit* caption = brand->captionField();
    caption->setFocus(Qt::MouseFocusReason);
    ASSERT_TRUE(caption->hasFocus());
    QTest::keyClicks(caption, QStringLiteral("Sale"));
    // Puts the cursor at the start, so that any cursor move by the field in answer to Ctrl+E would
    // change the position checked below.
    caption->setCursorPosition(0);
    settle();

    QTest::keyClick(caption, Qt::Key_E, Qt::ControlModifier);
    EXPECT_EQ(view->window().state().sheet, (WindowSheet { WindowSheet::Export { { id(0) } } }));
    // The field took no part of it.
    EXPECT_EQ(caption->text(), QStringLiteral("Sale"));
    EXPECT_EQ(caption->cursorPosition(), 0);
}
