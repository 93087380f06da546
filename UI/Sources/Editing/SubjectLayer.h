#pragma once

#include "EditRecipe.h"

namespace corvia {

// The recipe of the editor's subject layer: the product with its placement, shadow and
// adjustments on a clear canvas of the recipe's size, or on the uncut photo when the recipe keeps
// the original background. The colour or picture behind the product, the canvas preset, the
// caption and the logo are left at their defaults, so changing any of them never re-renders this
// layer.
EditRecipe subjectLayer(const EditRecipe& recipe);

} // namespace corvia
