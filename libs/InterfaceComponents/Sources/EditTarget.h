#pragma once

#include <QWidget>

namespace InterfaceComponents {

// The standard Edit menu's Select All, Copy and Paste act on the focus widget. A widget that
// takes them implements this interface; the menu enables each item by asking canPerform and
// calls perform when it is chosen. Widgets without it leave those items to Qt's own handling.
class EditTarget {
public:
    enum class Action { selectAll, copy, paste };

    virtual ~EditTarget() = default;
    virtual bool canPerform(Action action) const = 0;
    virtual void perform(Action action) = 0;
};

// The edit target of `widget` (usually the application's focus widget), or null.
inline EditTarget* editTarget(QWidget* widget)
{
    return dynamic_cast<EditTarget*>(widget);
}

} // namespace InterfaceComponents
