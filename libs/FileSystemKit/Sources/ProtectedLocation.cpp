/*
 * Decides which protected place, if any, holds a path. protectedLocationContaining resolves both
 * the path and the home, then walks the locations in declaration order. For each one it asks
 * protectedFolders for that location's folders and returns the first location whose folder equals
 * the path or is an ancestor of it. The Desktop, Documents and Downloads folders come from
 * userFolder and are resolved too, so a link on either side compares alike.
 */
#include "ProtectedLocation.h"

#include "ResolvedPath.h"
#include "UserFolder.h"

namespace FileSystemKit {

namespace {

// The added slash makes /h/Documents contain /h/Documents/x but not /h/DocumentsOld.
bool isInside(const QString& path, const QString& folder)
{
    return path == folder || path.startsWith(folder + QLatin1Char('/'));
}

} // namespace

std::optional<ProtectedLocation> protectedLocationFromString(const QString& raw)
{
    return Platform::fromString<ProtectedLocation>(raw);
}

QStringList protectedFolders(ProtectedLocation location, const QString& home)
{
    switch (location) {
    case ProtectedLocation::desktop:
        return { resolvedPath(userFolder(QStandardPaths::DesktopLocation, QStringLiteral("Desktop"), home)) };
    case ProtectedLocation::documents:
        return { resolvedPath(userFolder(QStandardPaths::DocumentsLocation, QStringLiteral("Documents"), home)) };
    case ProtectedLocation::downloads:
        return { resolvedPath(userFolder(QStandardPaths::DownloadLocation, QStringLiteral("Downloads"), home)) };
    // Built from the already resolved home and not resolved again, so a link at or inside Library
    // is not followed on this side.
    case ProtectedLocation::iCloudDrive:
        return { home + QStringLiteral("/Library/Mobile Documents") };
    case ProtectedLocation::volume:
        // Where Linux mounts external volumes: udisks under /media or /run/media, by hand under
        // /mnt. The macOS mount root is kept for libraries that travelled from there.
        return { QStringLiteral("/media"), QStringLiteral("/run/media"), QStringLiteral("/mnt"),
            QStringLiteral("/Volumes") };
    }
    // Reached only for a value outside the enumeration; the empty list makes such a location
    // contain nothing.
    return {};
}

std::optional<ProtectedLocation> protectedLocationContaining(const QString& path, const QString& homeDirectory)
{
    const QString resolved = resolvedPath(path);
    // Resolving the home lets protectedFolders build folders that match the resolved path even
    // when the home is given through a link.
    const QString home = resolvedPath(homeDirectory);
    for (ProtectedLocation location : Platform::allCases<ProtectedLocation>())
        for (const QString& folder : protectedFolders(location, home))
            if (isInside(resolved, folder))
                return location;
    return std::nullopt;
}

} // namespace FileSystemKit
