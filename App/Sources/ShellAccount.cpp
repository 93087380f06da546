#include "ShellAccount.h"

namespace corvia {

std::shared_ptr<QObject> launchAccount(const QProcessEnvironment&)
{
    return nullptr;
}

std::shared_ptr<QObject> refreshAccountOnActivation(const std::shared_ptr<QObject>&)
{
    return nullptr;
}

} // namespace corvia
