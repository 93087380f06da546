/*
 * Applies the rule: unavailable items stay visible, disabled, only in pull-down menus.
 */
#include "MenuCommandAvailability.h"

#include <QAction>

namespace corvia {

void MenuCommandAvailability::apply(QAction& action) const
{
    action.setEnabled(available);
    action.setVisible(available || presentation == MenuPresentation::pullDown);
}

} // namespace corvia
