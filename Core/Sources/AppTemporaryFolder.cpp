/*
 * Resolves the private temporary folder from the application's fixed identifier.
 */
#include "AppTemporaryFolder.h"

#include "PrivateTemporaryFolder.h"

namespace corvia {

QString AppTemporaryFolder::path()
{
    return Platform::privateTemporaryFolder(identifier());
}

} // namespace corvia
