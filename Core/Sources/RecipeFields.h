#pragma once

#include "PhotoPoint.h"
#include "PixelSize.h"
#include "WorkingSize.h"

#include <type_traits>

namespace corvia {

// What the program allows for one adjustable field of an edit recipe: the closed range that
// EditRecipe::validated() accepts, the value a new recipe holds, and the step by which a control
// moves it. For a point the range and step apply to each coordinate, for the canvas to each side.
template <typename Value, typename Number = Value> struct RecipeField {
    Number minimum;
    Number maximum;
    Value defaultValue;
    Number step;

    // A NaN lies outside every range, and an infinity outside these finite ones.
    constexpr bool contains(Number number) const { return number >= minimum && number <= maximum; }

    constexpr bool contains(const PhotoPoint& point) const requires std::is_same_v<Value, PhotoPoint>
    {
        return contains(point.x) && contains(point.y);
    }

    constexpr bool contains(const PixelSize& size) const requires std::is_same_v<Value, PixelSize>
    {
        return contains(size.width) && contains(size.height);
    }
};

} // namespace corvia

// Every adjustable field of EditRecipe, in declaration order. The recipe's defaults, its
// validation and the controls that edit it all read these, so a range is written only here.
//
// A step is the smallest change a control makes, chosen so that the default and both bounds lie
// on whole steps from the minimum, so a slider's positions include the untouched value: one unit
// of what the slider reads out (a percent, or a hundredth of an adjustment's readout span), a
// hundredth for the positions (the arrow keys nudge the subject by it), a pixel for the canvas,
// and about a hundredth of the range for the caption and logo sizes, which show no number.
namespace corvia::RecipeFields {

// Each entry reads: minimum, maximum, default, step.
inline constexpr RecipeField<PixelSize, int> canvas { 64, maximumWorkingDimension, { 2048, 2048 }, 1 };
inline constexpr RecipeField<double> scale { 0.1, 2, 0.85, 0.01 };
inline constexpr RecipeField<PhotoPoint, double> position { 0, 1, { 0.5, 0.5 }, 0.01 };
inline constexpr RecipeField<double> shadow { 0, 1, 0, 0.01 };
inline constexpr RecipeField<double> exposure { -2, 2, 0, 0.02 };
inline constexpr RecipeField<double> saturation { 0, 2, 1, 0.01 };
inline constexpr RecipeField<double> warmth { -1, 1, 0, 0.01 };
inline constexpr RecipeField<double> sharpness { 0, 2, 0, 0.02 };
inline constexpr RecipeField<double> noiseReduction { 0, 0.1, 0, 0.001 };
// In user-perceived characters (grapheme clusters); a new recipe's caption is empty.
inline constexpr int maximumCaptionLength = 160;
inline constexpr RecipeField<double> captionSize { 0.02, 0.15, 0.055, 0.001 };
inline constexpr RecipeField<PhotoPoint, double> captionPosition { 0, 1, { 0.5, 0.9 }, 0.01 };
inline constexpr RecipeField<double> logoSize { 0.05, 0.5, 0.18, 0.005 };
inline constexpr RecipeField<PhotoPoint, double> logoPosition { 0, 1, { 0.85, 0.12 }, 0.01 };

} // namespace corvia::RecipeFields
