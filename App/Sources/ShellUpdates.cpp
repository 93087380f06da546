#include "ShellUpdates.h"

#include "UpdaterCommands.h"
#include "UpdaterController.h"
#include "UserDefaults.h"

namespace corvia {

std::shared_ptr<QObject> makeUpdateController()
{
    return std::make_shared<UpdaterKit::UpdaterController>(Platform::UserDefaults::standard(),
        UpdaterKit::UpdateBundle::main(), UpdaterKit::UpdaterPresentation::standard);
}

QList<QAction*> updateCommands(QObject* controller, QObject* parent)
{
    auto* updater = qobject_cast<UpdaterKit::UpdaterController*>(controller);
    if (!updater)
        return {};
    auto* commands = new UpdaterKit::UpdaterCommands(*updater, QStringLiteral("corvia.updates.check"), parent);
    return { commands->action() };
}

} // namespace corvia
