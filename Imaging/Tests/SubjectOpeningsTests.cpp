#include "SubjectOpenings.h"

#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include <string>

namespace corvia {
namespace {

// The reduced copy's Lab as the detector measures it: lightly blurred.
cv::Mat labOf(const cv::Mat& rgb)
{
    cv::Mat lab;
    rgb.convertTo(lab, CV_32FC3, 1.0 / 255.0);
    cv::GaussianBlur(lab, lab, cv::Size(0, 0), 1.2);
    cv::cvtColor(lab, lab, cv::COLOR_RGB2Lab);
    return lab;
}

// A grey ring on paper, lit from the upper left: the ring's shadow falls to the lower right and
// into its opening, with a deep contact shadow where it stands; the answer filled the opening.
// On paper with a faint tint of its own, the opening shows that tint in shade and is opened; on
// untinted paper nothing tells it from a grey part, and a plate in the opening, neutral grey at
// the shade's lightness or tinted like the paper but darker than any shade the ring casts, is the
// product's own.
TEST(SubjectOpenings, opensShadeOfAFaintlyTintedPaperSeenThroughTheProduct)
{
    struct Case {
        std::string name;
        cv::Vec3f paper; // RGB
        enum { none, grey, darkTinted } plate;
        bool opened;
    };
    const Case cases[] = {
        { "warm grey paper", { 238, 236, 232 }, Case::none, true },
        { "cool grey paper", { 206, 207, 210 }, Case::none, true },
        { "untinted paper", { 222, 222, 222 }, Case::none, false },
        { "grey plate", { 238, 236, 232 }, Case::grey, false },
        { "dark plate in the paper's tint", { 238, 236, 232 }, Case::darkTinted, false },
    };
    const cv::Size size(240, 180);
    const cv::Point centre(110, 85);
    cv::Mat ring(size, CV_32F, cv::Scalar(0));
    cv::circle(ring, centre, 55, cv::Scalar(1.0), cv::FILLED, cv::LINE_AA);
    cv::Mat opening(size, CV_8U, cv::Scalar(0));
    cv::circle(opening, centre, 22, cv::Scalar(255), cv::FILLED);
    ring.setTo(0.0, opening);
    // The cast shadow (the ring moved away from the light and blurred) and the contact shadow
    // along its foot; 45 % of the light at most.
    cv::Mat shadow(size, CV_32F, cv::Scalar(0));
    ring(cv::Rect(0, 0, size.width - 8, size.height - 9))
        .copyTo(shadow(cv::Rect(8, 9, size.width - 8, size.height - 9)));
    cv::GaussianBlur(shadow, shadow, cv::Size(0, 0), 6.0);
    cv::Mat contact(size, CV_32F, cv::Scalar(0));
    cv::ellipse(contact, centre + cv::Point(0, 55), cv::Size(45, 4), 0, 0, 360, cv::Scalar(1.0), cv::FILLED);
    cv::GaussianBlur(contact, contact, cv::Size(0, 0), 2.0);
    shadow = cv::max(shadow, contact);
    cv::Mat subject = ring >= 0.5;
    subject.setTo(255, opening);
    // Away from the opening's blurred edge: its inside, and the rest of the subject.
    cv::Mat inside, beyond;
    cv::erode(opening, inside, cv::getStructuringElement(cv::MORPH_ELLIPSE, cv::Size(7, 7)));
    cv::dilate(opening, beyond, cv::getStructuringElement(cv::MORPH_ELLIPSE, cv::Size(7, 7)));
    beyond = subject & ~beyond;

    for (const Case& c : cases) {
        cv::Mat rgb(size, CV_32FC3);
        for (int y = 0; y < size.height; ++y) {
            for (int x = 0; x < size.width; ++x) {
                const float cover = ring.at<float>(y, x);
                const cv::Vec3f backdrop = c.paper * (1.0f - 0.45f * shadow.at<float>(y, x));
                rgb.at<cv::Vec3f>(y, x) = backdrop * (1.0f - cover) + cv::Vec3f(150, 150, 150) * cover;
            }
        }
        if (c.plate == Case::grey)
            rgb.setTo(cv::Scalar::all(0.6 * c.paper[1]), opening);
        else if (c.plate == Case::darkTinted)
            rgb.setTo(cv::Scalar(c.paper * 0.45f), opening);
        cv::Mat paper(size, CV_32FC3, cv::Scalar(c.paper));
        const cv::Mat surface = labOf(paper);

        const cv::Mat result = withOpeningsCleared(labOf(rgb), surface, subject, SeeThroughLimits());

        const double kept = double(cv::countNonZero(result & inside)) / cv::countNonZero(inside);
        if (c.opened)
            EXPECT_LE(kept, 0.05) << c.name;
        else
            EXPECT_GE(kept, 0.95) << c.name;
        EXPECT_EQ(cv::countNonZero(result & beyond), cv::countNonZero(beyond)) << c.name;
    }
}

} // namespace
} // namespace corvia
