#pragma once

#include "EditTarget.h"

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

namespace corvia {

class GridResponderView;

// Whether the grid holds keyboard focus, shared by the grid page, its responder view and the
// cards, which draw the selection emphasized only while it does. The page owns it.
class GridKeyboard : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isActive READ isActive NOTIFY isActiveChanged)
public:
    using QObject::QObject;

    bool isActive() const { return m_isActive; }
    // Notifies only when the value changes.
    void setActive(bool active);

    // The view that handles the grid's keys; the cards give it focus when clicked. Null once
    // the view is gone.
    GridResponderView* responder() const { return m_responder; }
    void setResponder(GridResponderView* responder) { m_responder = responder; }

signals:
    void isActiveChanged(bool isActive);

private:
    bool m_isActive = false;
    QPointer<GridResponderView> m_responder;
};

// What the grid's keys do, filled by the grid page from the window state on every redraw so
// that the keys act on the current photo order and column count.
struct GridCommands {
    std::function<void()> open; // Return and Enter
    std::function<void()> remove; // Backspace and Delete: ask to delete the selection
    std::function<void()> clear; // Escape
    std::function<void(int offset, bool extend)> move; // arrows; extend with Shift
    int columns = 1; // cards per row, the step of Up and Down
    std::function<void()> selectAll;
    std::function<void()> copy;
    std::function<void()> paste;
    std::function<bool()> canSelectAll;
    std::function<bool()> canCopy;
    std::function<bool()> canPaste;
};

// An invisible widget behind the grid that takes keyboard focus for it. It turns the grid's
// keys into GridCommands calls and answers the Edit menu's Select All, Copy and Paste, and it
// never receives a mouse event, so clicks reach the cards in front of and around it. Tab and
// Shift-Tab move focus on along the window's focus chain as usual.
//
// Focus changes reach the keyboard object one event-loop turn later, never while Qt is still
// moving focus, so observers may move focus themselves.
class GridResponderView : public QWidget, public InterfaceComponents::EditTarget {
    Q_OBJECT
public:
    explicit GridResponderView(QWidget* parent = nullptr);

    const std::optional<GridCommands>& commands() const { return m_commands; }
    void setCommands(GridCommands commands) { m_commands = std::move(commands); }
    GridKeyboard* keyboard() const { return m_keyboard; }
    void setKeyboard(GridKeyboard* keyboard) { m_keyboard = keyboard; }

    // Before the first commands every action is disabled and does nothing.
    bool canPerform(Action action) const override;
    void perform(Action action) override;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void report(bool active);

    std::optional<GridCommands> m_commands;
    QPointer<GridKeyboard> m_keyboard;
};

// Connects a grid page's keyboard object to the responder view it places behind its grid.
// The page keeps one and calls update() with fresh commands on every redraw.
class GridResponder {
public:
    // Creates the responder view inside `parent` (the page sizes it to the grid's area).
    GridResponder(GridKeyboard& keyboard, QWidget* parent);

    GridResponderView* view() const { return m_view; }
    void update(GridCommands commands);

private:
    QPointer<GridKeyboard> m_keyboard;
    QPointer<GridResponderView> m_view;
};

} // namespace corvia
