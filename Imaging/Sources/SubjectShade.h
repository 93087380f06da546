#pragma once

#include <opencv2/core.hpp>

namespace corvia {

struct ShadeRimLimits {
    // How far around a pixel (in pixels of the reduced copy) the backdrop whose colour it is compared
    // with lies: enough to reach past a rim of a few pixels to the backdrop beyond it.
    int backdropReach = 12;
    // The most a pixel's colour may stray from the direction of that backdrop's colour in RGB (in
    // degrees) and still be the backdrop in shade. Paper and a sweep in a shadow of 75 % stay within
    // 0.2 to 1.0 of it, the pixels where that shadow meets a product's edge reach 2.6, and a hammer's
    // wooden handle and steel face in their own shade stray 1.1 to 8.6.
    double shadeAngle = 1.5;
    // How far above the lowest pixel of what the answers hold in its column (a share of the
    // picture's shorter side) the rim may reach: the depth of the strip along the bottom where the
    // classical path looks for a product's contact shadow.
    double underside = 0.04;

    bool operator==(const ShadeRimLimits&) const = default;
};

// The rim of shade that `parts` (CV_8U, on `rgb`) hold along the open `backdrop`: their pixels whose
// colour is a shade of the backdrop near them, along the underside of the `subject` (what the
// answers hold, parts included) and joined to that backdrop through such pixels. Dimming the light
// scales red, green and blue alike, so a shadow keeps the direction of the backdrop's colour in RGB
// to within the rounding of its darker values, while even the shaded side of a product strays from
// it; and the shadow a product casts lies below it. GrabCut takes in that shadow right along the
// product's edge, joined to the product, so a part judged as a whole by its colour takes the rim
// with it (a handle's shaded side on grey paper) or is lost with it (a hammer's steel face on a
// blue-grey sweep, its shadow the sweep's colour). A part that is half rim or more is left whole:
// it is the shade itself, with only the mixed pixels of the product's edge beside it.
cv::Mat shadeRimOf(const cv::Mat& parts, const cv::Mat& subject, const cv::Mat& backdrop, const cv::Mat& rgb,
    const ShadeRimLimits& limits);

} // namespace corvia
