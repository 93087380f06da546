/*
 * Checks every RecipeFields entry against the rule that its maximum and defaults lie on whole
 * steps from its minimum. Each entry must also have a positive step and a non-empty range. The
 * helpers return gtest assertion results, so a failure names the field and the broken rule rather
 * than only the line.
 */
#include "RecipeFields.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace corvia;

namespace {

// Whether `value` lies a whole number of the field's steps above its minimum.
template <typename Field> bool onStep(const Field& field, double value)
{
    // Example: with minimum 0 and step 0.05, the value 1.2 divides to a number next to 24, and the
    // 1e-6 tolerance on the next line absorbs that floating-point error.
    const double steps = (value - field.minimum) / field.step;
    return std::abs(steps - std::round(steps)) < 1e-6;
}

template <typename Field>
::testing::AssertionResult stepsFit(const char* name, const Field& field, std::initializer_list<double> defaults)
{
    // Written as negated comparisons so that a NaN step or bound also fails, since every
    // comparison with NaN is false.
    if (!(field.step > 0) || !(field.minimum < field.maximum))
        return ::testing::AssertionFailure() << name << ": no positive step or empty range";
    if (!onStep(field, field.maximum))
        return ::testing::AssertionFailure() << name << ": the maximum falls between steps";
    // Each default must be inside the field's own range as well as on a step, and the first
    // default that fails is reported with its value.
    for (double value : defaults)
        if (!field.contains(value) || !onStep(field, value))
            return ::testing::AssertionFailure() << name << ": the default " << value << " falls between steps";
    return ::testing::AssertionSuccess();
}

} // namespace

// A control moves a field in whole steps from its minimum; a default between steps could never
// be set again by hand, and a maximum between steps could never be reached.
TEST(RecipeFieldsTests, DefaultsAndBoundsLieOnWholeSteps)
{
    namespace field = RecipeFields;
    // Canvas defaults are integers, so both width and height are converted to double and checked
    // against the one canvas field.
    EXPECT_TRUE(stepsFit("canvas", field::canvas,
        { double(field::canvas.defaultValue.width), double(field::canvas.defaultValue.height) }));
    EXPECT_TRUE(stepsFit("scale", field::scale, { field::scale.defaultValue }));
    // Point-valued fields check both coordinates against the same single field.
    EXPECT_TRUE(
        stepsFit("position", field::position, { field::position.defaultValue.x, field::position.defaultValue.y }));
    EXPECT_TRUE(stepsFit("shadow", field::shadow, { field::shadow.defaultValue }));
    EXPECT_TRUE(stepsFit("exposure", field::exposure, { field::exposure.defaultValue }));
    EXPECT_TRUE(stepsFit("saturation", field::saturation, { field::saturation.defaultValue }));
    EXPECT_TRUE(stepsFit("warmth", field::warmth, { field::warmth.defaultValue }));
    EXPECT_TRUE(stepsFit("sharpness", field::sharpness, { field::sharpness.defaultValue }));
    EXPECT_TRUE(stepsFit("noiseReduction", field::noiseReduction, { field::noiseReduction.defaultValue }));
    EXPECT_TRUE(stepsFit("captionSize", field::captionSize, { field::captionSize.defaultValue }));
    EXPECT_TRUE(stepsFit("captionPosition", field::captionPosition,
        { field::captionPosition.defaultValue.x, field::captionPosition.defaultValue.y }));
    EXPECT_TRUE(stepsFit("logoSize", field::logoSize, { field::logoSize.defaultValue }));
    EXPECT_TRUE(stepsFit("logoPosition", field::logoPosition,
        { field::logoPosition.defaultValue.x, field::logoPosition.defaultValue.y }));
}
