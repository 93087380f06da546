#include "SubjectShade.h"

#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include <string>

namespace corvia {
namespace {

// A part one answer holds on a blue-grey sweep that darkens towards the bottom: the shaded side of a
// wooden handle, the sweep in deep shadow right along its lower edge (as GrabCut takes it in with
// the handle), the sweep in shade along its upper edge (between two parts of a product, where no
// shadow it casts falls), and a black rubber grip whose lower edge meets the sweep too, with a patch
// of the sweep's colour, only darker, inside it (a hole's shade or a marking); and apart from them a
// part that is all shadow, which has no rim: it is the shadow. Only the shadow along the handle's
// lower edge is the rim; the grip, though as dark, is no shade of the sweep's colour.
TEST(SubjectShade, findsTheRimOfShadeAlongAPart)
{
    const cv::Size size(160, 120);
    cv::Mat image(size, CV_8UC3);
    const cv::Vec3f sweep(150, 160, 178);
    const auto backdropAt = [&](int y) { return sweep * float(1.0 - 0.3 * y / size.height); };
    for (int y = 0; y < size.height; ++y)
        image.row(y).setTo(cv::Scalar(backdropAt(y)[0], backdropAt(y)[1], backdropAt(y)[2]));
    struct Region {
        std::string name;
        cv::Rect area;
        cv::Vec3f colour; // zero: the sweep's own colour at that height, darkened by `shade`
        double shade;
        bool rim;
    };
    const Region regions[] = {
        { "wooden handle in shade", cv::Rect(30, 40, 70, 14), cv::Vec3f(112, 84, 56), 1.0, false },
        { "shadow along its lower edge", cv::Rect(30, 54, 70, 4), cv::Vec3f(), 0.3, true },
        { "shade along its upper edge", cv::Rect(30, 37, 70, 3), cv::Vec3f(), 0.6, false },
        { "black grip", cv::Rect(100, 40, 24, 18), cv::Vec3f(40, 40, 40), 1.0, false },
        { "shaded patch inside the grip", cv::Rect(106, 53, 6, 3), cv::Vec3f(), 0.5, false },
        { "part that is all shadow", cv::Rect(130, 80, 20, 8), cv::Vec3f(), 0.4, false },
    };
    cv::Mat parts = cv::Mat::zeros(size, CV_8U);
    for (const Region& region : regions) {
        for (int y = region.area.y; y < region.area.br().y; ++y) {
            const cv::Vec3f colour = region.colour == cv::Vec3f() ? backdropAt(y) * float(region.shade) : region.colour;
            image.row(y).colRange(region.area.x, region.area.br().x).setTo(cv::Scalar(colour[0], colour[1], colour[2]));
        }
        parts(region.area).setTo(255);
    }

    const cv::Mat rim = shadeRimOf(parts, parts, ~parts, image, {});

    for (const Region& region : regions) {
        cv::Mat mask = cv::Mat::zeros(size, CV_8U);
        mask(region.area).setTo(255);
        // The patch lies within the grip's area too: only its own pixels count.
        for (const Region& other : regions) {
            if (&other != &region && (other.area & region.area) == other.area)
                mask(other.area).setTo(0);
        }
        EXPECT_EQ(double(cv::countNonZero(rim & mask)) / cv::countNonZero(mask), region.rim ? 1.0 : 0.0) << region.name;
    }
}

} // namespace
} // namespace corvia
