#pragma once

#include "RawValueEnum.h"

#include <QString>

#include <optional>

namespace FileSystemKit {

// The standard folder of an application inside one of the user's folders, such as
// ~/Documents/Corvia.
struct DocumentsFolder {
    enum class Location { documents, movies };

    // The user folder's conventional name: "Documents" or "Movies".
    static QString toString(Location location);
    // The location with that name (case-sensitive), or none.
    static std::optional<Location> locationFromString(const QString& raw);

    // The folder `name` inside the user folder of `location` in `homeDirectory`, with "." and
    // ".." removed (symbolic links are left as they are). The user folder is the desktop's
    // configured Documents or Videos folder for this user's own home, else the conventional
    // name inside `homeDirectory`. Never touches the disk beyond reading the configuration.
    static QString standard(const QString& name, Location location, const QString& homeDirectory);
};

} // namespace FileSystemKit

template <> struct Platform::RawValues<FileSystemKit::DocumentsFolder::Location> {
    using L = FileSystemKit::DocumentsFolder::Location;
    static constexpr Platform::RawValueTable<L, 2> table { {
        { L::documents, "Documents" },
        { L::movies, "Movies" },
    } };
};
