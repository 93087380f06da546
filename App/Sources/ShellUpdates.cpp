/*
 * Makes no update controller and no update commands.
 */
#include "ShellUpdates.h"

namespace corvia {

std::shared_ptr<QObject> makeUpdateController()
{
    return nullptr;
}

QList<QAction*> updateCommands(QObject*, QObject*)
{
    return {};
}

} // namespace corvia
