/*
 * Maps the two locations to and from their raw names through the shared raw-value table. It builds
 * an application folder by joining `name` onto the user folder that userFolder picks for the
 * location and home.
 */
#include "DocumentsFolder.h"

#include "UserFolder.h"

#include <QDir>

namespace FileSystemKit {

QString DocumentsFolder::toString(Location location)
{
    return Platform::toString(location);
}

std::optional<DocumentsFolder::Location> DocumentsFolder::locationFromString(const QString& raw)
{
    return Platform::fromString<Location>(raw);
}

QString DocumentsFolder::standard(const QString& name, Location location, const QString& homeDirectory)
{
    // Only documents selects DocumentsLocation, and every other location takes MoviesLocation.
    const auto standardLocation
        = location == Location::documents ? QStandardPaths::DocumentsLocation : QStandardPaths::MoviesLocation;
    const QString folder = userFolder(standardLocation, toString(location), homeDirectory);
    return QDir::cleanPath(folder + QLatin1Char('/') + name);
}

} // namespace FileSystemKit
