/*
 * Resolves links in a path that may not exist yet. It strips trailing components until an ancestor
 * exists, canonicalises that ancestor, then appends the stripped names again.
 */
#include "ResolvedPath.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>

namespace FileSystemKit {

QString resolvedPath(const QString& path)
{
    QString existing = QDir::cleanPath(QDir(path).absolutePath());
    QStringList missing;
    while (true) {
        const QString canonical = QFileInfo(existing).canonicalFilePath();
        // An empty canonical path means this prefix does not exist; for example,
        // real/missing/child walks up to real, canonicalises it, then rejoins missing and child.
        if (!canonical.isEmpty()) {
            missing.prepend(canonical);
            return QDir::cleanPath(missing.join(QLatin1Char('/')));
        }
        const QFileInfo info(existing);
        const QString parent = info.path();
        // At the root, path() returns the path itself, so the loop stops there.
        if (parent == existing)
            break;
        missing.prepend(info.fileName());
        existing = parent;
    }
    return QDir::cleanPath(QDir(path).absolutePath());
}

} // namespace FileSystemKit
