#pragma once

#include "SystemPermission.h"

#include <QString>

#include <optional>

namespace corvia {

// What the library page's body shows, first match wins:
//
//   store ready, library without any photo        -> emptyLibrary
//   store ready, photos to show                   -> grid
//   store ready, none to show, search not blank   -> noSearchResults
//   store ready, none to show, search blank       -> noPhotosHere
//   not ready, access granted, store busy         -> nothing (the library is opening)
//   not ready, access granted, store idle         -> libraryUnavailable (it failed to open)
//   not ready, access not read yet                -> nothing
//   not ready, access undecided or refused        -> emptyLibrary (with the access guidance)
enum class LibraryContentKind { emptyLibrary, grid, noSearchResults, noPhotosHere, nothing, libraryUnavailable };

struct LibraryContentFacts {
    bool isReady = false;
    bool libraryIsEmpty = true;
    bool projectsAreEmpty = true;
    QString search;
    std::optional<PermissionKit::PermissionState> documentsAccess;
    bool isBusy = false;
};

LibraryContentKind libraryContentKind(const LibraryContentFacts& facts);

// The search text without white space and line breaks at either end, as the no-results page
// names it.
QString trimmedSearch(const QString& search);

} // namespace corvia
