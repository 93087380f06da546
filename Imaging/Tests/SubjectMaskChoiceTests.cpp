#include "SubjectMaskChoice.h"

#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include <string>

namespace corvia {
namespace {

double shareKept(const cv::Mat& kept, const cv::Mat& part)
{
    return double(cv::countNonZero(kept & part)) / cv::countNonZero(part);
}

// A dark product on pale paper, and five things one answer holds beyond it: a grey part on top
// with a sharp outline (a hat's crown the other answer took for shadow), the deep shadow it casts
// to its right, fading softly into the paper, the paper seen through a hole in it, a rim a pixel
// wide along its left side and a patch of bare paper beside it. Only the crown is a lost part of
// the product.
TEST(SubjectMaskChoice, keepsOnlyTheSharpEdgedPartsBeyondTheOtherAnswer)
{
    const cv::Size size(160, 120);
    const cv::Scalar paper(205, 203, 196);
    const cv::Rect body(40, 40, 50, 60);
    cv::Mat image(size, CV_8UC3, paper);

    cv::Mat cast = cv::Mat::zeros(size, CV_32F);
    cv::rectangle(cast, body + cv::Point(12, 0), cv::Scalar(1.0), cv::FILLED);
    cv::GaussianBlur(cast, cast, cv::Size(0, 0), 3.5);
    for (int y = 0; y < size.height; ++y)
        for (int x = 0; x < size.width; ++x)
            image.at<cv::Vec3b>(y, x) *= 1.0 - 0.75 * cast.at<float>(y, x);
    const cv::Rect crown(48, 22, 34, 18);
    cv::rectangle(image, crown, cv::Scalar(118, 118, 116), cv::FILLED);
    cv::rectangle(image, body, cv::Scalar(30, 30, 32), cv::FILLED);
    const cv::Rect hole(58, 60, 12, 12);
    image(hole).setTo(paper);

    cv::Mat subject = cv::Mat::zeros(size, CV_8U);
    subject(body).setTo(255);
    subject(hole).setTo(0);
    struct Part {
        std::string name;
        cv::Rect area;
        bool lost;
    };
    const Part parts[] = {
        { "crown", crown, true },
        // The shadow as far as it is still clearly dark: what an answer that kept it would hold.
        { "cast shadow", cv::Rect(body.x + body.width, body.y + 4, 12, body.height), false },
        { "hole", hole, false },
        { "rim", cv::Rect(body.x - 1, body.y, 1, body.height / 2), false },
        { "bare paper", cv::Rect(body.x - 14, body.y + 35, 14, 20), false },
    };
    cv::Mat extra = cv::Mat::zeros(size, CV_8U);
    for (const Part& part : parts)
        extra(part.area).setTo(255);

    const cv::Mat kept = sharpEdgedParts(extra, subject, edgeWidths(image), {});

    for (const Part& part : parts) {
        cv::Mat mask = cv::Mat::zeros(size, CV_8U);
        mask(part.area).setTo(255);
        EXPECT_EQ(shareKept(kept, mask), part.lost ? 1.0 : 0.0) << part.name;
    }
}

// A cable leaving the product, a rim hugging the other answer's edge, and a thick block reaching
// as far as the cable: only the cable is a thin part that answer lost.
TEST(SubjectMaskChoice, keepsThinPartsReachingWellBeyondTheOtherAnswer)
{
    const cv::Size size(160, 120);
    const cv::Rect body(40, 40, 50, 60);
    cv::Mat other = cv::Mat::zeros(size, CV_8U);
    other(body).setTo(255);
    struct Part {
        std::string name;
        cv::Mat mask;
        bool lost;
    };
    Part parts[] = {
        { "cable", cv::Mat::zeros(size, CV_8U), true },
        { "rim", cv::Mat::zeros(size, CV_8U), false },
        { "block", cv::Mat::zeros(size, CV_8U), false },
    };
    cv::line(parts[0].mask, { 90, 50 }, { 140, 20 }, 255, 1);
    parts[1].mask(cv::Rect(body.x - 2, body.y, 2, body.height)).setTo(255);
    parts[2].mask(cv::Rect(body.x, 10, 20, 30)).setTo(255);
    cv::Mat extra = cv::Mat::zeros(size, CV_8U);
    for (const Part& part : parts)
        extra |= part.mask;

    const cv::Mat kept = thinPartsReachingOut(extra, other, {});

    for (const Part& part : parts)
        EXPECT_EQ(shareKept(kept, part.mask), part.lost ? 1.0 : 0.0) << part.name;
}

// Beside a product on warm grey paper, three parts one answer holds beyond the other: the shaded
// side of a wooden handle, the paper in the product's shadow (the paper's colour, only darker) and
// a deep shadow with sensor noise. Only the wood is no shade of the paper.
TEST(SubjectMaskChoice, keepsOnlyPartsThatAreNoShadeOfTheBackdrop)
{
    const cv::Size size(160, 120);
    const cv::Vec3b paper(205, 203, 196);
    cv::Mat image(size, CV_8UC3, cv::Scalar(paper));
    cv::RNG noise(7);
    struct Part {
        std::string name;
        cv::Rect area;
        cv::Vec3f colour;
        double noise;
        bool lost;
    };
    const Part parts[] = {
        { "wooden handle in shade", cv::Rect(20, 40, 20, 40), cv::Vec3f(112, 84, 56), 0.0, true },
        { "paper in shadow", cv::Rect(70, 40, 20, 40), cv::Vec3f(paper) * 0.55f, 0.0, false },
        { "noisy deep shadow", cv::Rect(120, 40, 20, 40), cv::Vec3f(paper) * 0.3f, 3.0, false },
    };
    cv::Mat extra = cv::Mat::zeros(size, CV_8U);
    for (const Part& part : parts) {
        for (int y = part.area.y; y < part.area.br().y; ++y)
            for (int x = part.area.x; x < part.area.br().x; ++x)
                for (int c = 0; c < 3; ++c)
                    image.at<cv::Vec3b>(y, x)[c]
                        = cv::saturate_cast<unsigned char>(part.colour[c] + noise.gaussian(part.noise));
        extra(part.area).setTo(255);
    }

    const cv::Mat kept = partsUnlikeTheBackdropsShade(extra, ~extra, image, {});

    for (const Part& part : parts) {
        cv::Mat mask = cv::Mat::zeros(size, CV_8U);
        mask(part.area).setTo(255);
        EXPECT_EQ(shareKept(kept, mask), part.lost ? 1.0 : 0.0) << part.name;
    }
}

// A dark product on grey paper with four holes in one answer that the other holds: white lettering,
// the paper seen through the product, the same paper shaded by the product around it, and a notch
// open to the backdrop. Only the lettering is product; the notch is no hole.
TEST(SubjectMaskChoice, keepsOnlyTheHolesThatStandOutFromTheBackdrop)
{
    const cv::Size size(200, 150);
    const cv::Scalar paper(150, 148, 144);
    const cv::Rect body(40, 30, 120, 90);
    cv::Mat image(size, CV_8UC3, paper);
    image(body).setTo(cv::Scalar(28, 28, 30));
    struct Part {
        std::string name;
        cv::Rect area;
        cv::Scalar colour;
        bool lost;
    };
    const Part parts[] = {
        { "lettering", cv::Rect(55, 45, 24, 6), cv::Scalar(235, 235, 232), true },
        { "paper seen through", cv::Rect(95, 45, 14, 14), paper, false },
        { "shaded paper seen through", cv::Rect(125, 45, 14, 14), paper * 0.6, false },
        { "notch", cv::Rect(40, 90, 12, 12), cv::Scalar(235, 235, 232), false },
    };
    cv::Mat subject = cv::Mat::zeros(size, CV_8U);
    subject(body).setTo(255);
    cv::Mat extra = cv::Mat::zeros(size, CV_8U);
    for (const Part& part : parts) {
        image(part.area).setTo(part.colour);
        subject(part.area).setTo(0);
        extra(part.area).setTo(255);
    }
    // The notch reaches the open backdrop.
    subject(cv::Rect(38, 92, 2, 8)).setTo(0);

    const cv::Mat kept = enclosedPartsStandingOut(extra, subject, image, 10.0);

    for (const Part& part : parts) {
        cv::Mat mask = cv::Mat::zeros(size, CV_8U);
        mask(part.area).setTo(255);
        EXPECT_EQ(shareKept(kept, mask), part.lost ? 1.0 : 0.0) << part.name;
    }
}

// A product with four holes in one answer that the network's answer holds: two small parts of
// the backdrop's grey that the network is sure of (one beside a hole that both answers leave), an
// opening where the backdrop's colour leaves the network less than sure, and a notch open to the
// backdrop round the product that it is just as sure of. Only the grey parts are product.
TEST(SubjectMaskChoice, keepsTheEnclosedPartsTheNetworkIsSureOfThroughout)
{
    const cv::Size size(200, 150);
    const cv::Rect body(40, 30, 120, 90);
    const double sure = 0.98;
    cv::Mat probability = cv::Mat::zeros(size, CV_32F);
    probability(body).setTo(0.995);
    const cv::Rect bothLeave(120, 80, 10, 10);
    struct Part {
        std::string name;
        cv::Rect area;
        double leastProbability;
        bool lost;
    };
    const Part parts[] = {
        { "grey dial", cv::Rect(55, 45, 8, 6), 0.99, true },
        { "grey ring beside a hole both leave", cv::Rect(117, 77, 16, 3), 0.99, true },
        { "opening", cv::Rect(95, 45, 14, 14), 0.9, false },
        { "notch", cv::Rect(40, 90, 12, 12), 0.99, false }, // at the body's left edge: open to the backdrop
    };
    cv::Mat subject = cv::Mat::zeros(size, CV_8U);
    subject(body).setTo(255);
    cv::Mat extra = cv::Mat::zeros(size, CV_8U);
    for (const Part& part : parts) {
        subject(part.area).setTo(0);
        extra(part.area).setTo(255);
        // The network's doubt lies at the part's middle, where its coarser pixels see the most
        // of the backdrop.
        probability.at<float>((part.area.tl() + part.area.br()) / 2) = float(part.leastProbability);
    }
    subject(bothLeave).setTo(0);
    probability(bothLeave).setTo(0.5);

    const cv::Mat kept = enclosedPartsTheNetworkIsSureOf(extra, subject, probability, sure);

    for (const Part& part : parts) {
        cv::Mat mask = cv::Mat::zeros(size, CV_8U);
        mask(part.area).setTo(255);
        EXPECT_EQ(shareKept(kept, mask), part.lost ? 1.0 : 0.0) << part.name;
    }
}

} // namespace
} // namespace corvia
