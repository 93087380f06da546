/*
 * Filters the store's library for a section and a search text, keeping the library's order.
 */
#include "SectionQuery.h"

#include "PhotoStore.h"

namespace corvia {

QList<PhotoProject> projectsIn(
    const PhotoStore& store, const LibrarySection& section, const QString& search, NameSearch& names)
{
    const QList<PhotoProject>& photos = store.library().projects;
    const QString text = search.trimmed();
    const bool unedited = std::holds_alternative<LibrarySection::Unedited>(section.value);
    const bool attention = std::holds_alternative<LibrarySection::Attention>(section.value);
    // No filter at all returns the list as it stands. A search of only spaces counts as none.
    if (!unedited && !attention && text.isEmpty())
        return photos;

    const QSet<QUuid>& marked = store.needsAttention();
    QList<PhotoProject> shown;
    for (const PhotoProject& photo : photos) {
        // A photo must pass every active filter to be kept.
        if (unedited && !photo.isUnedited())
            continue;
        if (attention && !marked.contains(photo.id))
            continue;
        if (!text.isEmpty() && !names.contains(photo.name, text))
            continue;
        shown.append(photo);
    }
    return shown;
}

} // namespace corvia
