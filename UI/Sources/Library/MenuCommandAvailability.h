#pragma once

class QAction;

namespace corvia {

// How a menu of commands is shown: opened by a secondary click, or from a menu button.
enum class MenuPresentation { contextMenu, pullDown };

// Whether a menu item is shown, and how. An item whose command can run is enabled; one that
// cannot is shown disabled in a pull-down menu (so the user learns the command exists) and left
// out of a context menu (which offers only what applies to what was clicked). The menu is
// re-evaluated each time it opens, so apply() runs with every evaluation.
struct MenuCommandAvailability {
    bool available = true;
    MenuPresentation presentation = MenuPresentation::pullDown;

    // Sets the action's enabled and visible state. A hidden action takes no room and no
    // keyboard focus in its menu. Visibility belongs to the action, so a context menu's
    // action must be its own and not one shared with another menu.
    void apply(QAction& action) const;
};

} // namespace corvia
