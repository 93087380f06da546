#include "LibraryContents.h"

#include "ParallelWork.h"

#include <vector>

namespace corvia {

QSet<QString> LibraryContents::assets() const
{
    // A large library names tens of thousands of assets across every step of every photo's
    // history, and gathering them is most of a sweep's work: each photo's are gathered on the
    // helper threads, then joined.
    std::vector<const PhotoProject*> projects;
    projects.reserve(photos.size());
    for (const auto& [id, record] : photos)
        projects.push_back(&record.value);
    std::vector<QSet<QString>> named(projects.size());
    ParallelWork::forEachIndex(projects.size(), [&](std::size_t index) { named[index] = projects[index]->assets(); });

    QSet<QString> names;
    names.reserve(qsizetype(projects.size()) * 3);
    for (const QSet<QString>& some : named)
        names.unite(some);
    for (const auto& [id, record] : templates)
        names.unite(record.value.recipe.assets());
    return names;
}

} // namespace corvia
