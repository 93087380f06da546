#pragma once

#include "EditRecipe.h"
#include "RawValueEnum.h"
#include "RecipeSlider.h"
#include "SliderReadout.h"

#include <QString>

namespace corvia {

// The five tonal adjustments the adjust tool edits, in the order the inspector lists them. Each
// reads and writes one number of the recipe; its range and neutral value are those of the recipe
// field, so the slider, the "changed" marks and the recipe's validation agree.
enum class Adjustment { exposure, saturation, warmth, sharpness, noise };

} // namespace corvia

// The raw value names the adjustment's slider and the last part of its choice's identifier.
template <> struct Platform::RawValues<corvia::Adjustment> {
    using Adjustment = corvia::Adjustment;
    static constexpr Platform::RawValueTable<Adjustment, 5> table { {
        { Adjustment::exposure, "exposure" },
        { Adjustment::saturation, "saturation" },
        { Adjustment::warmth, "warmth" },
        { Adjustment::sharpness, "sharpness" },
        { Adjustment::noise, "noise" },
    } };
};

namespace corvia {

// The title of the choice and of the slider; saturation goes by "Color".
QString adjustmentTitle(Adjustment adjustment);
// The symbol shown on the choice.
QString adjustmentSymbol(Adjustment adjustment);
// The value of an untouched photo: 1 for saturation, 0 for the others.
double adjustmentNeutral(Adjustment adjustment);
RecipeSlider::Range adjustmentRange(Adjustment adjustment);
// The change from neutral in hundredths of the adjustment's readout span: exposure, saturation
// and warmth read -100 to +100 over their ranges, sharpness and noise 0 to +100.
SliderReadout adjustmentReadout(Adjustment adjustment);

double adjustmentValue(const EditRecipe& recipe, Adjustment adjustment);
void setAdjustmentValue(EditRecipe& recipe, Adjustment adjustment, double value);
// The value differs from neutral at all: no tolerance, so 0.999 saturation is a change.
bool isAdjusted(const EditRecipe& recipe, Adjustment adjustment);

} // namespace corvia
