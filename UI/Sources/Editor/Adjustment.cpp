/*
 * Maps each adjustment to its title, symbol, recipe field and range through one table, and answers
 * every per-adjustment question from that row. Values are read and written through a pointer to an
 * EditRecipe member. The neutral value and the range come from the recipe field's own description.
 */
#include "Adjustment.h"

#include "RecipeFields.h"

namespace corvia {

namespace {

struct Traits {
    const char* title;
    const char* symbol;
    double EditRecipe::*field;
    const RecipeField<double>* range;
    double readoutSpan;
};

const Traits& traits(Adjustment adjustment)
{
    // Rows follow the enum's declaration order because traits indexes by the enumerator's number,
    // so a new adjustment needs a row in the same place.
    static const Traits table[] = {
        { "Exposure", "plusminus.circle", &EditRecipe::exposure, &RecipeFields::exposure, 2 },
        { "Color", "drop.halffull", &EditRecipe::saturation, &RecipeFields::saturation, 1 },
        { "Warmth", "thermometer.medium", &EditRecipe::warmth, &RecipeFields::warmth, 1 },
        { "Sharpness", "triangle.lefthalf.filled", &EditRecipe::sharpness, &RecipeFields::sharpness, 2 },
        { "Noise", "circle.dotted", &EditRecipe::noiseReduction, &RecipeFields::noiseReduction, 0.1 },
    };
    return table[static_cast<int>(adjustment)];
}

} // namespace

QString adjustmentTitle(Adjustment adjustment)
{
    return QString::fromLatin1(traits(adjustment).title);
}

QString adjustmentSymbol(Adjustment adjustment)
{
    return QString::fromLatin1(traits(adjustment).symbol);
}

double adjustmentNeutral(Adjustment adjustment)
{
    // A new recipe holds the untouched values.
    return traits(adjustment).range->defaultValue;
}

RecipeSlider::Range adjustmentRange(Adjustment adjustment)
{
    const RecipeField<double>& field = *traits(adjustment).range;
    return { field.minimum, field.maximum, field.step };
}

SliderReadout adjustmentReadout(Adjustment adjustment)
{
    // The readout is built from the neutral value and the row's span, for example 2 for exposure
    // and 0.1 for noise reduction.
    return SliderReadout::change(adjustmentNeutral(adjustment), traits(adjustment).readoutSpan);
}

double adjustmentValue(const EditRecipe& recipe, Adjustment adjustment)
{
    // recipe.*field reads the member the row points to, for example EditRecipe::saturation for
    // saturation.
    return recipe.*traits(adjustment).field;
}

void setAdjustmentValue(EditRecipe& recipe, Adjustment adjustment, double value)
{
    recipe.*traits(adjustment).field = value;
}

bool isAdjusted(const EditRecipe& recipe, Adjustment adjustment)
{
    return adjustmentValue(recipe, adjustment) != adjustmentNeutral(adjustment);
}

} // namespace corvia
