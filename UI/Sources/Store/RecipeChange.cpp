/*
 * A Replace returns its recipe outright. A Changes rebases its from-to difference onto the current
 * recipe.
 */
#include "RecipeChange.h"

namespace corvia {

EditRecipe RecipeChange::appliedTo(const EditRecipe& current) const
{
    if (const auto* replace = std::get_if<Replace>(&value))
        return replace->recipe;
    const auto& changes = std::get<Changes>(value);
    return EditRecipe::rebase(changes.to, changes.from, current);
}

} // namespace corvia
