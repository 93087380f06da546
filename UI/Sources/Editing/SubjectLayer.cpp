/*
 * Builds the subject layer's recipe by copying only the fields that shape the product onto a
 * default recipe.
 */
#include "SubjectLayer.h"

namespace corvia {

EditRecipe subjectLayer(const EditRecipe& recipe)
{
    EditRecipe layer;
    // Every background but the original becomes transparent, so swapping one such background for
    // another leaves this layer's recipe equal.
    layer.background
        = recipe.background == PhotoBackground::original ? PhotoBackground::original : PhotoBackground::transparent;
    layer.canvas = recipe.canvas;
    layer.scale = recipe.scale;
    layer.position = recipe.position;
    layer.shadow = recipe.shadow;
    layer.exposure = recipe.exposure;
    layer.saturation = recipe.saturation;
    layer.warmth = recipe.warmth;
    layer.sharpness = recipe.sharpness;
    layer.noiseReduction = recipe.noiseReduction;
    return layer;
}

} // namespace corvia
