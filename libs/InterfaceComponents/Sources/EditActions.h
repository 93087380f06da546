#pragma once

#include "EditTarget.h"

#include <QObject>

class QAction;

namespace InterfaceComponents {

// The Edit menu's Select All, Copy and Paste. Each acts on the application's focus widget: an
// EditTarget is asked whether it can and then told to perform; any other widget is used when it
// has a slot of that name (a text field's selectAll(), copy(), paste()). The actions are
// enabled accordingly and are checked again when triggered, so a stale menu never acts.
class EditActions : public QObject {
    Q_OBJECT
public:
    explicit EditActions(QObject* parent = nullptr);

    QAction* selectAll() const { return m_selectAll; }
    QAction* copy() const { return m_copy; }
    QAction* paste() const { return m_paste; }

    // Enables each action for the current focus widget. Called on every focus change; a menu
    // calls it again when it is about to show, since a target's answers change without focus
    // moving.
    void refresh();

private:
    QAction* make(const QString& text, QKeySequence::StandardKey key, EditTarget::Action action);
    static bool canPerform(EditTarget::Action action);
    static void perform(EditTarget::Action action);

    QAction* m_selectAll;
    QAction* m_copy;
    QAction* m_paste;
};

} // namespace InterfaceComponents
