/*
 * Picks a user folder: the desktop-configured location when `homeDirectory` is this user's own
 * home, else the conventional name under `homeDirectory`.
 */
#include "UserFolder.h"

#include "ResolvedPath.h"

#include <QDir>

namespace FileSystemKit {

QString userFolder(QStandardPaths::StandardLocation location, const QString& defaultName, const QString& homeDirectory)
{
    const QString home = QDir::cleanPath(QDir(homeDirectory).absolutePath());
    if (resolvedPath(home) == resolvedPath(QDir::homePath())) {
        const QString configured = QStandardPaths::writableLocation(location);
        // A configured folder that resolves to the home itself counts as not configured.
        if (!configured.isEmpty() && resolvedPath(configured) != resolvedPath(home))
            return QDir::cleanPath(configured);
    }
    return QDir::cleanPath(home + QLatin1Char('/') + defaultName);
}

} // namespace FileSystemKit
