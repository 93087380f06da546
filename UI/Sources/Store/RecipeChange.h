#pragma once

#include "EditRecipe.h"

#include <variant>

namespace corvia {

// A change the store applies to the recipes of one or many photos: either a whole recipe that
// replaces each photo's own, or the difference between two recipes, carried onto each photo's
// own recipe field by field so that fields the change did not touch keep each photo's values.
struct RecipeChange {
    struct Replace {
        EditRecipe recipe;
        bool operator==(const Replace&) const = default;
    };
    struct Changes {
        EditRecipe from;
        EditRecipe to;
        bool operator==(const Changes&) const = default;
    };

    std::variant<Replace, Changes> value;

    static RecipeChange replace(const EditRecipe& recipe) { return { Replace { recipe } }; }
    static RecipeChange changes(const EditRecipe& from, const EditRecipe& to) { return { Changes { from, to } }; }

    // The recipe this change gives a photo whose recipe is `current`; not validated.
    EditRecipe appliedTo(const EditRecipe& current) const;

    bool operator==(const RecipeChange&) const = default;
};

// Every background but the original one is drawn behind a cut-out subject, so a recipe with
// such a background needs the photo's cut-out.
inline bool needsCutout(const EditRecipe& recipe)
{
    return recipe.background != PhotoBackground::original;
}

} // namespace corvia
