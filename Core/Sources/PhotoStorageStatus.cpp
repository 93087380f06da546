/*
 * Formats the library path for display and compares other paths with it. Both answer none or false
 * while no library has been opened.
 */
#include "PhotoStorageStatus.h"

#include "ResolvedPath.h"

#include <QDir>
#include <QFileInfo>

namespace corvia {

std::optional<QString> PhotoStorageStatus::libraryDisplayPath(const QString& home) const
{
    if (!library)
        return std::nullopt;

    const QFileInfo package(*library);
    QString folder = QDir::cleanPath(package.absolutePath());
    QString homeText = home;
    // A trailing slash is dropped, so "/home/ann/" becomes "/home/ann". The size check keeps "/"
    // itself.
    if (homeText.size() > 1 && homeText.endsWith(QLatin1Char('/')))
        homeText.chop(1);
    // Appending "/" stops "/home/ann2" from matching "/home/ann", while "/home/ann/Pictures"
    // becomes "~/Pictures".
    if (homeText.size() > 1 && (folder == homeText || folder.startsWith(homeText + QLatin1Char('/'))))
        folder = QLatin1Char('~') + folder.mid(homeText.size());

    const QString name = package.exists() ? package.fileName() : package.completeBaseName();
    return folder + QLatin1Char('/') + name;
}

bool PhotoStorageStatus::isLibrary(const QString& path) const
{
    if (!library)
        return false;
    return FileSystemKit::resolvedPath(path) == FileSystemKit::resolvedPath(*library);
}

} // namespace corvia
