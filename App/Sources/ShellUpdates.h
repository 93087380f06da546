#pragma once

#include <QList>

#include <memory>

class QAction;
class QObject;

namespace corvia {

// The update controller, built with the standard user defaults, the standard presentation, no
// state and no channel preferences, starting the updater; null while the application runs
// without software updates.
std::shared_ptr<QObject> makeUpdateController();

// The "Check for Updates…" command of the controller, identified "corvia.updates.check" and
// owned by `parent`; none for a null controller.
QList<QAction*> updateCommands(QObject* controller, QObject* parent);

} // namespace corvia
