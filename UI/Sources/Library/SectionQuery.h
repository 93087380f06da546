#pragma once

#include "LibrarySection.h"
#include "NameSearch.h"
#include "PhotoProject.h"

#include <QList>
#include <QString>

namespace corvia {

class PhotoStore;

// The photos a window lists for a sidebar section and a search text, in library order (newest
// first). `all` and a template's page list every photo, `unedited` the photos without any edit,
// `attention` those whose automatic cut-out failed. The search text is trimmed of white space and
// line breaks; when nothing is left the section's photos come back unchanged, otherwise only
// those whose name contains the text by `names` (case- and accent-insensitive, in the user's
// language by default).
//
// It reads the store's library and, for `attention`, its needs-attention set: a view that lists
// the result follows libraryChanged and needsAttentionChanged.
QList<PhotoProject> projectsIn(const PhotoStore& store, const LibrarySection& section, const QString& search,
    NameSearch& names = NameSearch::forUserLocale());

} // namespace corvia
