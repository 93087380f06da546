/*
 * Keeps one photo's current edit and its undo and redo histories consistent, and codes the whole
 * project as JSON. update, undo and redo only move whole snapshots between the current edit and
 * the two lists. assets() gathers every file name that any of them refers to, so asset cleanup
 * keeps them on disk. Decoding builds a fresh project and assigns it only at the end, so a bad
 * record leaves the target untouched.
 */
#include "PhotoProject.h"

#include "ValueCoding.h"

namespace corvia {

PhotoProject::PhotoProject(const QUuid& id, const QString& name, const QString& originalAsset, const QDateTime& created)
    : id(id)
    , name(name)
    , originalAsset(originalAsset)
    , created(created)
    , edit { originalAsset, std::nullopt, EditRecipe() }
{
}

bool PhotoProject::isUnedited() const
{
    return undoHistory.isEmpty() && !edit.cutoutAsset && edit.recipe == EditRecipe();
}

void PhotoProject::update(const EditSnapshot& snapshot)
{
    if (snapshot == edit)
        return;
    // With 30 snapshots already kept, appending makes 31, and remove(0, 1) drops the oldest.
    undoHistory.append(edit);
    if (undoHistory.size() > maximumUndoCount)
        undoHistory.remove(0, undoHistory.size() - maximumUndoCount);
    // A new edit branches away from the undone ones, so they can no longer be redone.
    redoHistory.clear();
    edit = snapshot;
}

void PhotoProject::undo()
{
    if (undoHistory.isEmpty())
        return;
    EditSnapshot previous = undoHistory.takeLast();
    // The current edit becomes the newest redo entry, which is the one redo takes back first.
    redoHistory.append(std::move(edit));
    edit = std::move(previous);
}

void PhotoProject::redo()
{
    if (redoHistory.isEmpty())
        return;
    EditSnapshot next = redoHistory.takeLast();
    undoHistory.append(std::move(edit));
    edit = std::move(next);
}

QSet<QString> PhotoProject::assets() const
{
    // The original is listed even when no snapshot uses it any more.
    QSet<QString> names { originalAsset };
    for (const EditSnapshot& snapshot : undoHistory)
        names.unite(snapshot.assets());
    for (const EditSnapshot& snapshot : redoHistory)
        names.unite(snapshot.assets());
    names.unite(edit.assets());
    return names;
}

void to_json(nlohmann::json& json, const PhotoProject& project)
{
    json = nlohmann::json {
        { "id", project.id },
        { "name", project.name },
        { "originalAsset", project.originalAsset },
        { "created", project.created },
        { "edit", project.edit },
        { "undoHistory", project.undoHistory },
        { "redoHistory", project.redoHistory },
    };
}

void from_json(const nlohmann::json& json, PhotoProject& project)
{
    PhotoProject decoded;
    decoded.id = decodeRequired<QUuid>(json, "id");
    decoded.name = decodeRequired<QString>(json, "name");
    decoded.originalAsset = decodeRequired<QString>(json, "originalAsset");
    decoded.created = decodeOr<QDateTime>(json, "created", distantPast());
    decoded.edit = decodeRequired<EditSnapshot>(json, "edit");
    decoded.undoHistory = decodeOr<QList<EditSnapshot>>(json, "undoHistory", {});
    decoded.redoHistory = decodeOr<QList<EditSnapshot>>(json, "redoHistory", {});
    project = std::move(decoded);
}

} // namespace corvia
