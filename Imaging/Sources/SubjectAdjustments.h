#pragma once

#include "EditRecipe.h"

#include <opencv2/core/mat.hpp>

#include <array>
#include <optional>

namespace corvia {

// The light and colour adjustments of a recipe, in the order they act on the subject: exposure,
// saturation, white point (only when warmth is not 0), luminance sharpening (only when
// sharpness is above 0) and noise reduction (only when its level is above 0).
//
// Exposure, saturation and the white-point shift are each linear maps of linear-light sRGB, so
// they are folded into one 3 × 3 matrix and applied in a single pass; exposure 0, saturation 1
// and warmth 0 make it the identity and the pass is skipped. Sharpening and noise reduction
// look at neighbouring pixels and run at the resolution the subject is drawn at, so a preview
// shows the same detail the export has and their cost follows the canvas, not the picture.
struct SubjectAdjustments {
    static constexpr double neutralTemperature = 6500;
    static constexpr double kelvinPerWarmth = 2000;

    // In EV stops: linear light is multiplied by 2^exposure.
    double exposure = 0;
    // 0 is grey, 1 unchanged, 2 twice as far from the pixel's luminance.
    double saturation = 1;
    // The colour temperature, in kelvin, that the picture is corrected from towards 6500 K: a
    // higher temperature warms the picture, a lower one cools it. None skips the step.
    std::optional<double> targetNeutral;
    // The gain of the luminance detail added back. None skips the step.
    std::optional<double> sharpness;
    // The noise level, as a fraction of full scale, that the smoothing treats as noise rather
    // than edge. None skips the step.
    std::optional<double> noiseLevel;

    static SubjectAdjustments of(const EditRecipe& recipe);

    // Exposure, saturation and white point as one row-major matrix on linear sRGB.
    std::array<float, 9> colorMatrix() const;
    // True when the steps would change no pixel.
    bool isIdentity() const;

    // Adjusts `rgba` (8-bit premultiplied RGBA, sRGB) in place; alpha is never changed, and
    // colour stays at most alpha. The bitmap is the caller's working layer.
    void apply(cv::Mat& rgba) const;

    bool operator==(const SubjectAdjustments&) const = default;

private:
    void applyColorMatrix(cv::Mat& rgba) const;
    void sharpen(cv::Mat& rgba) const;
    void reduceNoise(cv::Mat& rgba) const;
};

} // namespace corvia
