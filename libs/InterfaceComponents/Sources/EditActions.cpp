/*
 * Backs the Edit menu's Select All, Copy and Paste with three actions that act on the current
 * focus widget. Each action's enabled state is recomputed by refresh on every application focus
 * change, and a triggered action checks canPerform again before perform runs. Widgets that
 * implement EditTarget are asked directly; other widgets are matched by looking up a no-argument
 * slot named after the action in their meta-object and invoking it by name.
 */
#include "EditActions.h"

#include <QAction>
#include <QApplication>

namespace InterfaceComponents {

namespace {

const char* slotName(EditTarget::Action action)
{
    switch (action) {
    case EditTarget::Action::selectAll:
        return "selectAll";
    case EditTarget::Action::copy:
        return "copy";
    case EditTarget::Action::paste:
        return "paste";
    }
    // Reached only for a value outside the enum; an empty name makes hasSlot find no method.
    return "";
}

bool hasSlot(const QObject* object, EditTarget::Action action)
{
    // indexOfMethod needs the full signature, so "copy" becomes "copy()"; a slot that takes
    // arguments does not match.
    const QByteArray signature = QByteArray(slotName(action)) + "()";
    return object->metaObject()->indexOfMethod(signature.constData()) >= 0;
}

} // namespace

EditActions::EditActions(QObject* parent)
    : QObject(parent)
{
    m_selectAll = make(QStringLiteral("Select All"), QKeySequence::SelectAll, EditTarget::Action::selectAll);
    m_copy = make(QStringLiteral("Copy"), QKeySequence::Copy, EditTarget::Action::copy);
    m_paste = make(QStringLiteral("Paste"), QKeySequence::Paste, EditTarget::Action::paste);
    connect(qApp, &QApplication::focusChanged, this, &EditActions::refresh);
    // Sets the first enabled states for whatever widget has focus when the actions are made.
    refresh();
}

QAction* EditActions::make(const QString& text, QKeySequence::StandardKey key, EditTarget::Action action)
{
    auto* result = new QAction(text, this);
    result->setShortcut(key);
    // The lambda captures only the action, and canPerform and perform are static, so the focus
    // widget is read at the moment of triggering.
    connect(result, &QAction::triggered, this, [action] {
        if (canPerform(action))
            perform(action);
    });
    return result;
}

bool EditActions::canPerform(EditTarget::Action action)
{
    QWidget* focus = QApplication::focusWidget();
    if (!focus)
        return false;
    if (EditTarget* target = editTarget(focus))
        return target->canPerform(action);
    // A plain widget counts as able whenever it has the slot; its state, such as whether any text
    // is selected, is not checked.
    return hasSlot(focus, action);
}

void EditActions::perform(EditTarget::Action action)
{
    QWidget* focus = QApplication::focusWidget();
    if (EditTarget* target = editTarget(focus))
        target->perform(action);
    else if (focus)
        QMetaObject::invokeMethod(focus, slotName(action));
}

void EditActions::refresh()
{
    m_selectAll->setEnabled(canPerform(EditTarget::Action::selectAll));
    m_copy->setEnabled(canPerform(EditTarget::Action::copy));
    m_paste->setEnabled(canPerform(EditTarget::Action::paste));
}

} // namespace InterfaceComponents
