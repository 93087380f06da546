#pragma once

#include "UpdaterController.h"

#include <QAction>
#include <QPointer>

class QMenu;

namespace UpdaterKit {

// The "Check for Updates…" menu command: one action, enabled exactly while the controller can
// check, whose trigger asks the controller to check (which does nothing while updates are
// unavailable). The action's objectName is the accessibility identifier. It holds the
// controller through a guarded pointer, so it outlives a released controller harmlessly.
class UpdaterCommands final : public QObject {
    Q_OBJECT
public:
    static constexpr const char* title = "Check for Updates…";

    UpdaterCommands(UpdaterController& controller, const QString& accessibilityIdentifier, QObject* parent = nullptr);

    QAction* action() const { return m_action; }
    // Puts the action into `menu` right after `after` (the About item), or at the top when
    // `after` is not in the menu. Linux has no application menu; the Help menu takes it.
    void placeInMenu(QMenu& menu, QAction* after) const;

private:
    QPointer<UpdaterController> m_controller;
    QAction* m_action;
};

} // namespace UpdaterKit
