/*
 * Picks one body kind from the facts by checking readiness first; the documents-access answer
 * matters only while the store is not ready, and a missing answer shows nothing.
 */
#include "LibraryContentKind.h"

namespace corvia {

LibraryContentKind libraryContentKind(const LibraryContentFacts& facts)
{
    using PermissionKit::PermissionState;
    if (facts.isReady) {
        if (facts.libraryIsEmpty)
            return LibraryContentKind::emptyLibrary;
        if (!facts.projectsAreEmpty)
            return LibraryContentKind::grid;
        // Blank means empty after trimming, so a search of only spaces counts as no search and
        // gives noPhotosHere.
        return trimmedSearch(facts.search).isEmpty() ? LibraryContentKind::noPhotosHere
                                                     : LibraryContentKind::noSearchResults;
    }
    if (!facts.documentsAccess)
        return LibraryContentKind::nothing;
    if (*facts.documentsAccess == PermissionState::granted)
        return facts.isBusy ? LibraryContentKind::nothing : LibraryContentKind::libraryUnavailable;
    return LibraryContentKind::emptyLibrary;
}

QString trimmedSearch(const QString& search)
{
    return search.trimmed();
}

} // namespace corvia
