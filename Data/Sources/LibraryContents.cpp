#include "LibraryContents.h"

namespace corvia {

QSet<QString> LibraryContents::assets() const
{
    QSet<QString> names;
    for (const auto& [id, record] : photos)
        names.unite(record.value.assets());
    for (const auto& [id, record] : templates)
        names.unite(record.value.recipe.assets());
    return names;
}

} // namespace corvia
