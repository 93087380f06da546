/*
 * Collects a snapshot's asset names, picks the image that shows the subject, and encodes a
 * snapshot to JSON and back. Decoding builds a fresh value before assigning it, so a failed read
 * leaves the target untouched.
 */
#include "EditSnapshot.h"

#include "ValueCoding.h"

namespace corvia {

QSet<QString> EditSnapshot::assets() const
{
    QSet<QString> names = recipe.assets();
    names.insert(workingAsset);
    if (cutoutAsset)
        names.insert(*cutoutAsset);
    return names;
}

QString EditSnapshot::subjectAsset(const EditRecipe& recipe) const
{
    // This is judged by the recipe passed in, not the snapshot's own, so a caller can ask about a
    // recipe that is not yet stored.
    if (recipe.background == PhotoBackground::original)
        return workingAsset;
    return cutoutAsset.value_or(workingAsset);
}

void to_json(nlohmann::json& json, const EditSnapshot& snapshot)
{
    json = nlohmann::json { { "workingAsset", snapshot.workingAsset }, { "recipe", snapshot.recipe } };
    if (snapshot.cutoutAsset)
        json["cutoutAsset"] = *snapshot.cutoutAsset;
}

void from_json(const nlohmann::json& json, EditSnapshot& snapshot)
{
    EditSnapshot decoded;
    decoded.workingAsset = decodeRequired<QString>(json, "workingAsset");
    decoded.cutoutAsset = decodeOptional<QString>(json, "cutoutAsset");
    decoded.recipe = decodeRequired<EditRecipe>(json, "recipe");
    snapshot = std::move(decoded);
}

} // namespace corvia
