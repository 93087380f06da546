#include "ConfigCache.h"

#include <QFile>

#include <unistd.h>

namespace SkerrowKit {

RemoteConfig ConfigCache::load() const
{
    // Reading the cached file comes with fetching it; until then every start uses the defaults.
    return RemoteConfig();
}

void ConfigCache::clear() const
{
    ::unlink(QFile::encodeName(path).constData());
}

} // namespace SkerrowKit
