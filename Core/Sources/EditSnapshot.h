#pragma once

#include "EditRecipe.h"

#include <QSet>
#include <QString>

#include <nlohmann/json_fwd.hpp>

#include <optional>

namespace corvia {

// One state of a photo's edit: the photo the edit starts from, the cut-out subject when one
// has been made, and the recipe. Assets are referenced by name only.
struct EditSnapshot {
    // The normalised photo, or a retouched version of it.
    QString workingAsset;
    // The subject on a transparent background, once a cut-out has been made.
    std::optional<QString> cutoutAsset;
    EditRecipe recipe;

    // The recipe's assets together with the working asset and, when present, the cut-out.
    QSet<QString> assets() const;

    // The asset that shows the subject under `recipe`: the working photo when the recipe keeps
    // the original background, otherwise the cut-out when there is one, else the working photo.
    QString subjectAsset(const EditRecipe& recipe) const;

    bool operator==(const EditSnapshot&) const = default;
};

// "cutoutAsset" is written only when present and reads as none when missing or null; the
// other two keys are required.
void to_json(nlohmann::json& json, const EditSnapshot& snapshot);
void from_json(const nlohmann::json& json, EditSnapshot& snapshot);

} // namespace corvia
