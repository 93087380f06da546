// The grid's key responder: which command each key reaches, the Edit menu's view of it, the
// deferred focus report and that clicks pass through it to the cards.

#include "EditActions.h"
#include "GridKeyboard.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace corvia;
using Action = InterfaceComponents::EditTarget::Action;

namespace {

// Records every command the responder calls, as text.
struct Recorder {
    QStringList calls;
    // canCopy reads this flag on every call, so changing it later changes the answer without
    // rebuilding the commands.
    bool copyEnabled = true;

    // The column count is the step of Up and Down, so with the default of 4, Up is recorded as
    // "move -4".
    GridCommands commands(int columns = 4)
    {
        GridCommands result;
        result.open = [this] { calls << "open"; };
        result.remove = [this] { calls << "delete"; };
        result.clear = [this] { calls << "clear"; };
        result.move = [this](int offset, bool extend) {
            // For example, offset -4 with extend set records "move -4 extend", and offset 1
            // without it records "move 1".
            calls << QStringLiteral("move %1%2").arg(offset).arg(extend ? " extend" : "");
        };
        result.columns = columns;
        result.selectAll = [this] { calls << "selectAll"; };
        result.copy = [this] { calls << "copy"; };
        result.paste = [this] { calls << "paste"; };
        // Select all and copy can be enabled here, but paste never can, so the Edit menu tests
        // expect paste to stay off.
        result.canSelectAll = [] { return true; };
        result.canCopy = [this] { return copyEnabled; };
        result.canPaste = [] { return false; };
        return result;
    }
};

// Counts the mouse presses that reach the responder. The base handler still runs, so counting does
// not change what a press does.
class CountingResponder : public GridResponderView {
public:
    using GridResponderView::GridResponderView;
    int presses = 0;

protected:
    void mousePressEvent(QMouseEvent* event) override
    {
        ++presses;
        GridResponderView::mousePressEvent(event);
    }
};

// A window with a search field above the grid area, the responder filling the grid area.
struct GridWindow {
    // The responder is a child of the grid placeholder and covers all of its 300 by 200. The
    // keyboard and the responder are linked in both directions before the window is shown.
    GridWindow()
    {
        auto* layout = new QVBoxLayout(&window);
        search = new QLineEdit;
        grid = new QWidget;
        grid->setMinimumSize(300, 200);
        layout->addWidget(search);
        layout->addWidget(grid);
        responder = new CountingResponder(grid);
        responder->setGeometry(0, 0, 300, 200);
        keyboard.setResponder(responder);
        responder->setKeyboard(&keyboard);
    }

    QWidget window;
    QLineEdit* search;
    QWidget* grid;
    CountingResponder* responder;
    // Declared last, so the keyboard is destroyed before the window and the responder it owns.
    GridKeyboard keyboard;
};

} // namespace

TEST(GridKeyboardTests, KeysReachTheirCommands)
{
    struct Case {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        const char* expected; // empty: not handled
    };
    // Up and Down step by the 4 columns, Shift adds extend, and the keypad flag leaves a key
    // unchanged. Control+Left and Shift+Delete are among the combinations left unhandled.
    const Case cases[] = {
        { Qt::Key_Left, Qt::NoModifier, "move -1" },
        { Qt::Key_Right, Qt::NoModifier, "move 1" },
        { Qt::Key_Up, Qt::NoModifier, "move -4" },
        { Qt::Key_Down, Qt::NoModifier, "move 4" },
        { Qt::Key_Left, Qt::ShiftModifier, "move -1 extend" },
        { Qt::Key_Right, Qt::ShiftModifier, "move 1 extend" },
        { Qt::Key_Up, Qt::ShiftModifier, "move -4 extend" },
        { Qt::Key_Down, Qt::ShiftModifier, "move 4 extend" },
        { Qt::Key_Down, Qt::KeypadModifier, "move 4" },
        { Qt::Key_Return, Qt::NoModifier, "open" },
        { Qt::Key_Enter, Qt::KeypadModifier, "open" },
        { Qt::Key_Backspace, Qt::NoModifier, "delete" },
        { Qt::Key_Delete, Qt::NoModifier, "delete" },
        { Qt::Key_Escape, Qt::NoModifier, "clear" },
        { Qt::Key_A, Qt::NoModifier, "" },
        { Qt::Key_Space, Qt::NoModifier, "" },
        { Qt::Key_Left, Qt::ControlModifier, "" },
        { Qt::Key_Delete, Qt::ShiftModifier, "" },
    };
    for (const Case& test : cases) {
        Recorder recorder;
        GridResponderView view;
        view.setCommands(recorder.commands());
        QKeyEvent event(QEvent::KeyPress, test.key, test.modifiers);
        // A QEvent starts out accepted, so the event is ignored first. Afterwards isAccepted then
        // shows only whether the view took the key.
        event.ignore();
        QApplication::sendEvent(&view, &event);
        const QString expected = QString::fromUtf8(test.expected);
        SCOPED_TRACE(QKeySequence(test.key | test.modifiers).toString().toStdString());
        EXPECT_EQ(recorder.calls.join(","), expected);
        // An unhandled key goes on to the window (menu shortcuts, the parent's keys).
        EXPECT_EQ(event.isAccepted(), !expected.isEmpty());
    }
}

TEST(GridKeyboardTests, NothingActsBeforeTheFirstCommandsAndTheEditMenuFollowsThem)
{
    GridResponderView view;
    for (Qt::Key key : { Qt::Key_Left, Qt::Key_Return, Qt::Key_Delete, Qt::Key_Escape }) {
        QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(&view, &event);
        // These events were never ignored before sending, so false here means the view itself
        // turned them away.
        EXPECT_FALSE(event.isAccepted());
    }
    InterfaceComponents::EditTarget* target = InterfaceComponents::editTarget(&view);
    ASSERT_NE(target, nullptr);
    for (Action action : { Action::selectAll, Action::copy, Action::paste }) {
        EXPECT_FALSE(target->canPerform(action));
        // With no commands yet, perform must be a no-op for every action.
        target->perform(action); // does nothing, and does not crash
    }

    Recorder recorder;
    GridResponder responder(*new GridKeyboard(&view), &view);
    responder.update(recorder.commands());
    GridResponderView* grid = responder.view();
    EXPECT_TRUE(grid->canPerform(Action::selectAll));
    EXPECT_TRUE(grid->canPerform(Action::copy));
    EXPECT_FALSE(grid->canPerform(Action::paste));
    recorder.copyEnabled = false;
    // canPerform asks canCopy again rather than keeping an earlier answer.
    EXPECT_FALSE(grid->canPerform(Action::copy));
    grid->perform(Action::selectAll);
    grid->perform(Action::copy);
    EXPECT_EQ(recorder.calls, QStringList({ "selectAll", "copy" }));

    // The column count of the latest commands is the step of Up and Down.
    responder.update(recorder.commands(7));
    // The latest commands have 7 columns, so Up records "move -7".
    QTest::keyClick(grid, Qt::Key_Up);
    EXPECT_EQ(recorder.calls.last(), "move -7");
}

TEST(GridKeyboardTests, FocusIsReportedOneTurnLaterAndTabLeavesTheGrid)
{
    GridWindow grid;
    grid.window.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&grid.window));
    // Focus rested on nothing, so the grid took it on arriving; the report is still pending.
    QCoreApplication::processEvents();
    EXPECT_TRUE(grid.responder->hasFocus());
    EXPECT_TRUE(grid.keyboard.isActive());

    grid.search->setFocus();
    // Focus has already moved to the search field, but the keyboard's state changes only on the
    // next event loop turn.
    EXPECT_TRUE(grid.keyboard.isActive()) << "changed while focus was still moving";
    QCoreApplication::processEvents();
    EXPECT_FALSE(grid.keyboard.isActive());

    grid.responder->setFocus();
    EXPECT_FALSE(grid.keyboard.isActive());
    QCoreApplication::processEvents();
    EXPECT_TRUE(grid.keyboard.isActive());

    // Tab moves on along the focus chain, even before any commands arrived.
    QTest::keyClick(grid.responder, Qt::Key_Tab);
    QCoreApplication::processEvents();
    EXPECT_FALSE(grid.responder->hasFocus());
    EXPECT_FALSE(grid.keyboard.isActive());
}

TEST(GridKeyboardTests, AReportForAKeyboardThatIsGoneDoesNothing)
{
    GridResponderView view;
    auto* keyboard = new GridKeyboard;
    view.setKeyboard(keyboard);
    QFocusEvent focusIn(QEvent::FocusIn);
    // The focus-in queues a report for the keyboard, and the keyboard is deleted before the event
    // loop can deliver it.
    QApplication::sendEvent(&view, &focusIn);
    delete keyboard;
    QCoreApplication::processEvents();
    // The view drops its pointer to the deleted keyboard, and the late report finds nothing to act
    // on.
    EXPECT_EQ(view.keyboard(), nullptr);
}

TEST(GridKeyboardTests, ClicksPassThroughTheResponder)
{
    GridWindow grid;
    auto* card = new QWidget(grid.grid);
    card->setGeometry(20, 20, 80, 80);
    grid.window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&grid.window));

    // One point lies on the card and one on bare grid area. In neither case is the responder the
    // widget under the pointer.
    for (const QPoint inGrid : { QPoint(50, 50), QPoint(250, 150) }) {
        const QPoint inWindow = grid.grid->mapTo(&grid.window, inGrid);
        EXPECT_NE(grid.window.childAt(inWindow), grid.responder);
        // The click is sent to the window handle, so Qt finds the target by position as it would
        // for a real click.
        QTest::mouseClick(grid.window.windowHandle(), Qt::LeftButton, {}, inWindow);
    }
    EXPECT_EQ(grid.responder->presses, 0);
}

TEST(GridKeyboardTests, TheEditMenuAsksTheFocusedGridAndStaysOffBeforeItsCommands)
{
    GridWindow grid;
    InterfaceComponents::EditActions edit;
    grid.window.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&grid.window));
    grid.responder->setFocus();
    edit.refresh();
    for (QAction* action : { edit.selectAll(), edit.copy(), edit.paste() }) {
        EXPECT_FALSE(action->isEnabled()) << action->text().toStdString();
        // Triggering a disabled item must not call any command.
        action->trigger(); // checked again, does nothing
    }

    Recorder recorder;
    grid.responder->setCommands(recorder.commands());
    edit.refresh();
    EXPECT_TRUE(edit.selectAll()->isEnabled());
    EXPECT_TRUE(edit.copy()->isEnabled());
    EXPECT_FALSE(edit.paste()->isEnabled());
    edit.copy()->trigger();
    // Copy turned unavailable after the menu was drawn: the stale item does nothing.
    recorder.copyEnabled = false;
    // The earlier refresh left copy enabled, but the trigger checks again and, since canCopy is
    // now false, records nothing.
    edit.copy()->trigger();
    EXPECT_EQ(recorder.calls, QStringList({ "copy" }));

    // In the search field the same items act on the text.
    grid.search->setText("blue mug");
    grid.search->setFocus();
    EXPECT_TRUE(edit.selectAll()->isEnabled());
    edit.selectAll()->trigger();
    EXPECT_EQ(grid.search->selectedText(), "blue mug");
    // The search field's select all must not reach the grid, so the recorded calls are unchanged.
    EXPECT_EQ(recorder.calls, QStringList({ "copy" }));
}
