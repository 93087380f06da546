#pragma once

#include "ValueCoding.h"

#include <QString>

#include <optional>

namespace corvia {

// Where the library folder lives.
enum class PhotoLibraryLocation { iCloud, device };

} // namespace corvia

template <> struct Platform::RawValues<corvia::PhotoLibraryLocation> {
    using PhotoLibraryLocation = corvia::PhotoLibraryLocation;
    static constexpr std::array<std::pair<PhotoLibraryLocation, std::string_view>, 2> table { {
        { PhotoLibraryLocation::iCloud, "iCloud" },
        { PhotoLibraryLocation::device, "device" },
    } };
};

namespace corvia {

// Where the library lives and how far cloud syncing had got when it was last read. The folder
// store produces it after every load; the settings form and the storage label show it.
struct PhotoStorageStatus {
    PhotoLibraryLocation location = PhotoLibraryLocation::device;
    // Records still downloading from the cloud drive at the last read; 0 on the device.
    qint64 downloading = 0;
    // The library package's absolute path; none until the library folder has been opened.
    std::optional<QString> library;

    // The library's location for display: its folder with the home folder abbreviated to "~",
    // then "/" and its name. `home` may end with "/"; a home of "/" never abbreviates, and a
    // folder that only starts with the home's text (such as "/home/ann2" for "/home/ann")
    // keeps its full path. The name is the package's file name when it exists on disk (Linux
    // file managers show extensions) and its name without extension when it does not yet.
    // None when no library has been opened.
    std::optional<QString> libraryDisplayPath(const QString& home) const;

    // Whether `path` names this status's library, after both are made absolute, cleaned of
    // "." and ".." components and trailing slashes, and resolved through symbolic links.
    bool isLibrary(const QString& path) const;

    bool operator==(const PhotoStorageStatus&) const = default;
};

} // namespace corvia
