/*
 * Orders, checks, searches and encodes the whole library value. ordered() fills missing dates and
 * sorts a copy; validated() checks the version, the revision, id uniqueness and every stored
 * recipe, throwing the first failure; assets() gathers names, and both project() lookups share the
 * positionOf search. Decoding builds a fresh value and assigns it only at the end.
 */
#include "PhotoLibrary.h"

#include "PhotoError.h"
#include "UuidText.h"
#include "ValueCoding.h"

#include <algorithm>

namespace corvia {

namespace {

// True when two items share an id: the set keeps one copy of each, so ids A, B, A give a set of 2
// against a list of 3. An empty list gives 0 against 0, so false.
template <typename Item> bool hasDuplicateIds(const QList<Item>& items)
{
    QSet<QUuid> ids;
    for (const Item& item : items)
        ids.insert(item.id);
    return ids.size() != items.size();
}

qsizetype positionOf(const QList<PhotoProject>& projects, const QUuid& id)
{
    const auto found = std::find_if(
        projects.cbegin(), projects.cend(), [&id](const PhotoProject& project) { return project.id == id; });
    // -1 marks no match; both project() overloads turn it into null.
    return found == projects.cend() ? -1 : qsizetype(std::distance(projects.cbegin(), found));
}

} // namespace

PhotoLibrary PhotoLibrary::ordered(const QDateTime& now) const
{
    PhotoLibrary result = *this;
    const QDateTime undated = distantPast();

    // Dates are filled before sorting so the filled values take part in it: undated photos at
    // indices 0 and 2 get now minus 1 s and now minus 3 s, so photo 0 still sorts first.
    for (qsizetype i = 0; i < result.projects.size(); ++i)
        if (result.projects[i].created == undated)
            result.projects[i].created = now.addSecs(-(i + 1));
    for (qsizetype i = 0; i < result.templates.size(); ++i)
        if (result.templates[i].created == undated)
            result.templates[i].created = QDateTime::fromSecsSinceEpoch(i, Qt::UTC);

    // Ties compare the upper-case identifier text, not QUuid's own ordering, so the order is
    // the same as anywhere else the text form is sorted.
    std::stable_sort(result.projects.begin(), result.projects.end(), [](const PhotoProject& a, const PhotoProject& b) {
        if (a.created != b.created)
            return a.created > b.created;
        return Platform::uuidText(a.id) > Platform::uuidText(b.id);
    });
    std::stable_sort(
        result.templates.begin(), result.templates.end(), [](const PhotoTemplate& a, const PhotoTemplate& b) {
            if (a.created != b.created)
                return a.created < b.created;
            return Platform::uuidText(a.id) < Platform::uuidText(b.id);
        });
    return result;
}

PhotoLibrary PhotoLibrary::validated() const
{
    if (version != 1 || revision < 0)
        throw PhotoError::unsupportedLibrary();
    if (hasDuplicateIds(projects) || hasDuplicateIds(templates))
        throw PhotoError::unsupportedLibrary();
    for (const PhotoProject& project : projects) {
        // Only the throw matters here; the validated copy each call returns is discarded.
        for (const EditSnapshot& snapshot : project.undoHistory)
            snapshot.recipe.validated();
        for (const EditSnapshot& snapshot : project.redoHistory)
            snapshot.recipe.validated();
        project.edit.recipe.validated();
    }
    for (const PhotoTemplate& photoTemplate : templates)
        photoTemplate.recipe.validated();
    return *this;
}

QSet<QString> PhotoLibrary::assets() const
{
    QSet<QString> names;
    for (const PhotoProject& project : projects)
        names.unite(project.assets());
    for (const PhotoTemplate& photoTemplate : templates)
        names.unite(photoTemplate.recipe.assets());
    return names;
}

const PhotoProject* PhotoLibrary::project(const QUuid& id) const
{
    const qsizetype position = positionOf(projects, id);
    return position < 0 ? nullptr : &projects[position];
}

PhotoProject* PhotoLibrary::project(const QUuid& id)
{
    // Found without detaching; the non-const subscript then detaches before handing out a
    // pointer that may be written through.
    const qsizetype position = positionOf(projects, id);
    return position < 0 ? nullptr : &projects[position];
}

void to_json(nlohmann::json& json, const PhotoLibrary& library)
{
    json = nlohmann::json {
        { "version", library.version },
        { "revision", library.revision },
        { "projects", library.projects },
        { "templates", library.templates },
        { "settings", library.settings },
    };
}

void from_json(const nlohmann::json& json, PhotoLibrary& library)
{
    PhotoLibrary decoded;
    // The version is read without a range check here; validated() refuses anything but 1.
    decoded.version = Platform::decodeInteger(Platform::requireKey(json, "version"), "version");
    // The revision is read as raw JSON first so it goes through the same integer decoding as the
    // version.
    if (const auto revision = decodeOptional<nlohmann::json>(json, "revision"))
        decoded.revision = Platform::decodeInteger(*revision, "revision");
    decoded.projects = decodeOr<QList<PhotoProject>>(json, "projects", {});
    decoded.templates = decodeOr<QList<PhotoTemplate>>(json, "templates", {});
    decoded.settings = decodeOr<PhotoSettings>(json, "settings", {});
    // This is assigned only after every key has decoded, so a throw anywhere above leaves
    // `library` as it was.
    library = std::move(decoded);
}

} // namespace corvia
