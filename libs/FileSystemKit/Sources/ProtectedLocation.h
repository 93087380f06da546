#pragma once

#include "RawValueEnum.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace FileSystemKit {

// The places whose access the system guards per application, in the order they are tested.
enum class ProtectedLocation { desktop, documents, downloads, iCloudDrive, volume };

} // namespace FileSystemKit

template <> struct Platform::RawValues<FileSystemKit::ProtectedLocation> {
    using L = FileSystemKit::ProtectedLocation;
    static constexpr Platform::RawValueTable<L, 5> table { {
        { L::desktop, "desktop" },
        { L::documents, "documents" },
        { L::downloads, "downloads" },
        { L::iCloudDrive, "iCloudDrive" },
        { L::volume, "volume" },
    } };
};

namespace FileSystemKit {

// The raw values "desktop", "documents", "downloads", "iCloudDrive" and "volume".
using Platform::toString;
std::optional<ProtectedLocation> protectedLocationFromString(const QString& raw);

// The folders that make up `location` for the resolved home path `home`. Desktop, Documents
// and Downloads are the desktop's configured user folders for this user's own home, else
// home + "/Desktop", "/Documents", "/Downloads"; the cloud drive folder is
// home + "/Library/Mobile Documents"; volumes are the mount roots of removable media.
QStringList protectedFolders(ProtectedLocation location, const QString& home);

// The first protected place, in declaration order, whose folder is `path` or contains it.
// Both `path` and `homeDirectory` are resolved through symbolic links first; the comparison is
// exact and case-sensitive, and a sibling that only starts with a folder's name (DocumentsOld)
// is not inside it. None when the path lies in no protected place.
std::optional<ProtectedLocation> protectedLocationContaining(const QString& path, const QString& homeDirectory);

} // namespace FileSystemKit
