/*
 * Builds the "Check for Updates…" action and keeps it in step with the controller. Its enabled
 * state follows canCheckForUpdatesChanged, and a trigger forwards to checkForUpdates. Both go
 * through the guarded pointer, so once the controller is destroyed the action turns disabled on
 * the next signal and its trigger does nothing.
 */
#include "UpdaterCommands.h"

#include <QMenu>

namespace UpdaterKit {

UpdaterCommands::UpdaterCommands(UpdaterController& controller, const QString& accessibilityIdentifier, QObject* parent)
    : QObject(parent)
    , m_controller(&controller)
    , m_action(new QAction(QString::fromUtf8(title), this))
{
    m_action->setObjectName(accessibilityIdentifier);
    m_action->setMenuRole(QAction::ApplicationSpecificRole);
    m_action->setEnabled(controller.canCheckForUpdates());
    connect(&controller, &UpdaterController::canCheckForUpdatesChanged, m_action,
        [this] { m_action->setEnabled(m_controller && m_controller->canCheckForUpdates()); });
    connect(m_action, &QAction::triggered, this, [this] {
        if (m_controller)
            m_controller->checkForUpdates();
    });
}

void UpdaterCommands::placeInMenu(QMenu& menu, QAction* after) const
{
    const QList<QAction*> actions = menu.actions();
    const qsizetype index = actions.indexOf(after);
    // When `after` is the last item, `before` stays null and insertAction appends. When `after` is
    // absent, the first item is used, or null for an empty menu.
    QAction* before = index >= 0 && index + 1 < actions.size() ? actions[index + 1] : nullptr;
    if (index < 0)
        before = actions.value(0);
    menu.insertAction(before, m_action);
}

} // namespace UpdaterKit
