#include "GridKeyboard.h"

#include <QKeyEvent>

namespace corvia {

void GridKeyboard::setActive(bool active)
{
    if (active == m_isActive)
        return;
    m_isActive = active;
    emit isActiveChanged(active);
}

GridResponderView::GridResponderView(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("corvia.grid.keyboard"));
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // The cards carry each photo's accessibility, but Tab stops here to reach the grid's arrow
    // keys, and a stop without a name reads to a screen reader as an unlabelled control.
    setAccessibleName(tr("Photos"));
}

bool GridResponderView::canPerform(Action action) const
{
    if (!m_commands)
        return false;
    const std::function<bool()>* check = nullptr;
    switch (action) {
    case Action::selectAll:
        check = &m_commands->canSelectAll;
        break;
    case Action::copy:
        check = &m_commands->canCopy;
        break;
    case Action::paste:
        check = &m_commands->canPaste;
        break;
    }
    return *check && (*check)();
}

void GridResponderView::perform(Action action)
{
    if (!m_commands)
        return;
    const std::function<void()>* run = nullptr;
    switch (action) {
    case Action::selectAll:
        run = &m_commands->selectAll;
        break;
    case Action::copy:
        run = &m_commands->copy;
        break;
    case Action::paste:
        run = &m_commands->paste;
        break;
    }
    if (*run)
        (*run)();
}

void GridResponderView::keyPressEvent(QKeyEvent* event)
{
    if (!m_commands) {
        event->ignore();
        return;
    }
    // Copies, so that a command that replaces the commands (by redrawing the page) cannot pull
    // the function out from under its own call.
    const GridCommands commands = *m_commands;
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    const bool extend = modifiers == Qt::ShiftModifier;
    const int columns = qMax(1, commands.columns);
    auto call = [](const std::function<void()>& function) {
        if (function)
            function();
    };
    auto move = [&](int offset) {
        if (commands.move)
            commands.move(offset, extend);
    };

    if (modifiers != Qt::NoModifier && !extend) {
        event->ignore();
        return;
    }
    switch (event->key()) {
    case Qt::Key_Left:
        move(-1);
        break;
    case Qt::Key_Right:
        move(1);
        break;
    case Qt::Key_Up:
        move(-columns);
        break;
    case Qt::Key_Down:
        move(columns);
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (extend)
            return event->ignore();
        call(commands.open);
        break;
    case Qt::Key_Backspace:
    case Qt::Key_Delete:
        if (extend)
            return event->ignore();
        call(commands.remove);
        break;
    case Qt::Key_Escape:
        if (extend)
            return event->ignore();
        call(commands.clear);
        break;
    default:
        event->ignore();
        return;
    }
    event->accept();
}

void GridResponderView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Arriving in a window whose focus rests on no widget, or on one that contains the grid,
    // the grid takes it; focus held by anything else (a search field) stays where it is.
    QWidget* focused = window()->focusWidget();
    if (!focused || focused == window() || focused->isAncestorOf(this))
        setFocus(Qt::OtherFocusReason);
}

void GridResponderView::focusInEvent(QFocusEvent* event)
{
    QWidget::focusInEvent(event);
    report(true);
}

void GridResponderView::focusOutEvent(QFocusEvent* event)
{
    QWidget::focusOutEvent(event);
    report(false);
}

void GridResponderView::report(bool active)
{
    QPointer<GridKeyboard> keyboard = m_keyboard;
    if (!keyboard)
        return;
    // Queued on the keyboard object, so a keyboard destroyed in between drops the call.
    QMetaObject::invokeMethod(
        keyboard, [keyboard, active] { keyboard->setActive(active); }, Qt::QueuedConnection);
}

GridResponder::GridResponder(GridKeyboard& keyboard, QWidget* parent)
    : m_keyboard(&keyboard)
    , m_view(new GridResponderView(parent))
{
    keyboard.setResponder(m_view);
    m_view->setKeyboard(&keyboard);
}

void GridResponder::update(GridCommands commands)
{
    if (!m_view)
        return;
    m_view->setCommands(std::move(commands));
    if (m_keyboard) {
        m_keyboard->setResponder(m_view);
        m_view->setKeyboard(m_keyboard);
    }
}

} // namespace corvia
