#include "SubjectMaskDetector.h"
#include "SubjectMaskNetwork.h"
#include "SyntheticProductScene.h"

#include "Cancellation.h"
#include "PhotoError.h"

#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include <cmath>
#include <string>
#include <thread>
#include <utility>

namespace corvia {
namespace {

using synthetic::Backdrop;
using synthetic::Product;

PhotoError::Kind detectionError(const cv::Mat& rgba)
{
    try {
        SubjectMaskDetector().detect(rgba, {});
    } catch (const PhotoError& error) {
        return error.kind();
    }
    ADD_FAILURE() << "detection succeeded";
    return PhotoError::Kind::processing;
}

struct SceneCase {
    Backdrop backdrop;
    Product product;
    cv::Size size;
};

class SubjectMaskDetectorScenes : public testing::TestWithParam<SceneCase> { };

// The set scored 0.993 or better (over several noise seeds) when the threshold was set; a
// drop below 0.98 means the detector has become worse at its job, not just different.
TEST_P(SubjectMaskDetectorScenes, findsTheProductOnItsBackdrop)
{
    const SceneCase c = GetParam();
    const synthetic::Scene scene = synthetic::scene(c.backdrop, c.product, c.size);

    const cv::Mat mask = SubjectMaskDetector().detect(scene.rgba, {});

    ASSERT_EQ(mask.size(), scene.rgba.size());
    ASSERT_EQ(mask.type(), CV_8U);
    EXPECT_GE(synthetic::intersectionOverUnion(mask, scene.mask), 0.98);
    // Far from the product the background is fully transparent, not merely faint.
    EXPECT_EQ(mask.at<unsigned char>(2, 2), 0);
    EXPECT_EQ(mask.at<unsigned char>(mask.rows - 3, mask.cols - 3), 0);
}

INSTANTIATE_TEST_SUITE_P(Synthetic, SubjectMaskDetectorScenes,
    testing::Values(SceneCase { Backdrop::plain, Product::bottle, { 800, 600 } },
        SceneCase { Backdrop::plain, Product::mug, { 600, 800 } },
        SceneCase { Backdrop::gradient, Product::box, { 800, 600 } },
        SceneCase { Backdrop::gradient, Product::bottle, { 1600, 1200 } },
        SceneCase { Backdrop::textured, Product::mug, { 800, 600 } },
        SceneCase { Backdrop::textured, Product::box, { 1200, 900 } }),
    [](const testing::TestParamInfo<SceneCase>& info) {
        return std::string(synthetic::name(info.param.backdrop)) + "_"
            + std::string(synthetic::name(info.param.product)) + "_" + std::to_string(info.param.size.width);
    });

// A product in a garden or a room, the surroundings as soft as a portrait lens leaves them. The
// border is no backdrop, so the subject is the region that stands out by focus, colour, place and
// outline. With a ball as sharp as the product cut by the frame's left edge, the product must
// still be the one chosen and the ball stay out of its mask; the wall seen through a mug's
// handle must stay out too.
TEST(SubjectMaskDetector, findsTheProductInABusyScene)
{
    struct Case {
        synthetic::Setting setting;
        Product product;
        bool competitor;
    };
    const cv::Size size(800, 600);
    const cv::Rect ballSide(0, int(size.height * 0.3), size.width / 20, size.height / 4);
    const double s = 6.0;
    const cv::Point handleHole(int(800 * 0.55 + 19 * s), int(600 * 0.55 + 4 * s));
    for (const Case c : { Case { synthetic::Setting::garden, Product::bottle, false },
             Case { synthetic::Setting::garden, Product::bottle, true },
             Case { synthetic::Setting::garden, Product::mug, false },
             Case { synthetic::Setting::garden, Product::mug, true },
             Case { synthetic::Setting::garden, Product::box, false },
             Case { synthetic::Setting::garden, Product::box, true },
             Case { synthetic::Setting::room, Product::bottle, false },
             Case { synthetic::Setting::room, Product::mug, false } }) {
        const synthetic::Scene scene = synthetic::busyScene(c.setting, c.product, size, 0.012, c.competitor);
        const std::string name = std::string(synthetic::name(c.setting)) + " " + std::string(synthetic::name(c.product))
            + (c.competitor ? " with a ball" : "");

        const cv::Mat mask = SubjectMaskDetector().detect(scene.rgba, {});

        EXPECT_GE(synthetic::intersectionOverUnion(mask, scene.mask), 0.98) << name;
        EXPECT_EQ(cv::countNonZero(mask(ballSide)), 0) << name;
        if (c.product == Product::mug) {
            ASSERT_EQ(scene.mask.at<unsigned char>(handleHole), 0);
            EXPECT_EQ(mask.at<unsigned char>(handleHole), 0) << name;
        }
    }
}

// Studio shadows take 45 to 75 % of the light off the backdrop, and GrabCut takes them with the
// product unless they are told apart: soft-edged, of the backdrop's hue, and no darker than a
// shadow can be. A black kettle on grey card is as dark as a deep shadow and must stay whole.
// Before shadows were told apart, the 75 % cases scored 0.84 to 0.90.
TEST(SubjectMaskDetector, leavesTheProductsShadowOut)
{
    struct Case {
        Backdrop backdrop;
        Product product;
        double darkness;
        double minimumIoU;
    };
    for (const Case c :
        { Case { Backdrop::plain, Product::bottle, 0.45, 0.98 }, Case { Backdrop::plain, Product::bottle, 0.6, 0.94 },
            Case { Backdrop::plain, Product::bottle, 0.75, 0.94 }, Case { Backdrop::plain, Product::mug, 0.75, 0.93 },
            Case { Backdrop::gradient, Product::box, 0.6, 0.97 }, Case { Backdrop::gradient, Product::box, 0.75, 0.94 },
            Case { Backdrop::textured, Product::mug, 0.75, 0.94 }, Case { Backdrop::grey, Product::kettle, 0.45, 0.88 },
            Case { Backdrop::grey, Product::kettle, 0.75, 0.88 } }) {
        const synthetic::Scene scene = synthetic::scene(c.backdrop, c.product, { 800, 600 }, 7, c.darkness);

        const cv::Mat mask = SubjectMaskDetector().detect(scene.rgba, {});

        EXPECT_GE(synthetic::intersectionOverUnion(mask, scene.mask), c.minimumIoU)
            << synthetic::name(c.product) << " on " << synthetic::name(c.backdrop) << ", shadow " << c.darkness;
    }
}

// The scene's backdrop (not the product) with `darkness` × `shadow` (CV_32F, 0 to 1) of its
// light taken away.
synthetic::Scene inShade(synthetic::Scene scene, double darkness, const cv::Mat& shadow)
{
    for (int y = 0; y < shadow.rows; ++y) {
        for (int x = 0; x < shadow.cols; ++x) {
            if (scene.mask.at<unsigned char>(y, x) == 0) {
                auto& pixel = scene.rgba.at<cv::Vec4b>(y, x);
                for (int c = 0; c < 3; ++c)
                    pixel[c] = cv::saturate_cast<unsigned char>(pixel[c] * (1.0 - darkness * shadow.at<float>(y, x)));
            }
        }
    }
    return scene;
}

// Where a product stands it shuts out nearly all the light: a flat band of shadow along the
// bottom of its outline, `darkness` of the light gone at its core, soft at its edge.
synthetic::Scene standingOnItsShadow(synthetic::Scene scene, double darkness)
{
    const cv::Rect box = cv::boundingRect(scene.mask);
    const int side = std::min(scene.rgba.cols, scene.rgba.rows);
    cv::Mat contact = cv::Mat::zeros(scene.mask.size(), CV_32F);
    cv::ellipse(contact, cv::Point(box.x + box.width / 2, box.y + box.height), cv::Size(box.width * 9 / 20, side / 60),
        0, 0, 360, cv::Scalar(1.0), cv::FILLED, cv::LINE_AA);
    cv::GaussianBlur(contact, contact, cv::Size(0, 0), side / 150.0);
    return inShade(std::move(scene), darkness, contact);
}

// A contact shadow takes more light than the 40 % that a cast shadow keeps, and its edge, though
// soft, is as steep as a product's; it must go all the same (before it was told apart, these
// scored 0.93 to 0.97). A black kettle standing on its own contact shadow is as dark as the
// shadow where they meet: what of the shadow goes with it may vary, but the kettle stays whole
// (taking shade for shadow wherever it joins the lit backdrop took it to 0.58).
TEST(SubjectMaskDetector, leavesTheContactShadowOut)
{
    struct Case {
        Backdrop backdrop;
        Product product;
        double darkness;
        double minimumIoU;
    };
    for (const Case c : { Case { Backdrop::plain, Product::bottle, 0.75, 0.97 },
             Case { Backdrop::plain, Product::mug, 0.85, 0.97 }, Case { Backdrop::gradient, Product::box, 0.75, 0.97 },
             Case { Backdrop::textured, Product::mug, 0.75, 0.97 },
             Case { Backdrop::grey, Product::kettle, 0.75, 0.85 } }) {
        const synthetic::Scene scene
            = standingOnItsShadow(synthetic::scene(c.backdrop, c.product, { 800, 600 }, 7, 0.45), c.darkness);

        const cv::Mat mask = SubjectMaskDetector().detect(scene.rgba, {});

        EXPECT_GE(synthetic::intersectionOverUnion(mask, scene.mask), c.minimumIoU)
            << synthetic::name(c.product) << " on " << synthetic::name(c.backdrop) << ", contact shadow " << c.darkness;
    }
}

// The light low and to one side: the product's outline falls `offset` (a share of the picture's
// width) beside it and a little below, blurred by `blur` of the shorter side, taking `darkness`
// of the backdrop's light where it is whole. Where it is deep, it shows as a dark strip along the
// product's side, as dark as a black product and no wider than a thin part of one.
synthetic::Scene castingItsShadowAside(synthetic::Scene scene, double darkness, double offset, double blur)
{
    const cv::Size size = scene.mask.size();
    const int dx = int(std::lround(offset * size.width)), dy = dx / 2;
    cv::Mat cover;
    scene.mask.convertTo(cover, CV_32F, 1.0 / 255.0);
    cv::Mat cast = cv::Mat::zeros(size, CV_32F);
    cover(cv::Rect(0, 0, size.width - dx, size.height - dy))
        .copyTo(cast(cv::Rect(dx, dy, size.width - dx, size.height - dy)));
    cv::GaussianBlur(cast, cast, cv::Size(0, 0), blur * std::min(size.width, size.height));
    return inShade(std::move(scene), darkness, cast);
}

// With the light low and to one side, the deep part of the cast shadow lies as a strip along the
// product's far side: as dark as a black product, thin, and soft only on its outer edge. The
// contact-shadow rule took such strips only along the product's bottom, so a strip up its side
// stayed (0.86 to 0.94 before); the side the shadow falls to is read from where the shade lies.
// Black kettles keep what they scored before.
TEST(SubjectMaskDetector, leavesTheShadowStripBesideTheProductOut)
{
    struct Case {
        Backdrop backdrop;
        Product product;
        double minimumIoU;
    };
    for (const Case c :
        { Case { Backdrop::plain, Product::bottle, 0.96 }, Case { Backdrop::gradient, Product::bottle, 0.96 },
            Case { Backdrop::gradient, Product::box, 0.96 }, Case { Backdrop::textured, Product::bottle, 0.955 },
            Case { Backdrop::grey, Product::bottle, 0.955 }, Case { Backdrop::textured, Product::kettle, 0.97 },
            Case { Backdrop::plain, Product::kettle, 0.9 }, Case { Backdrop::grey, Product::kettle, 0.78 } }) {
        const synthetic::Scene scene
            = castingItsShadowAside(synthetic::scene(c.backdrop, c.product, { 800, 600 }, 7, 0.0), 0.75, 0.025, 0.01);

        const cv::Mat mask = SubjectMaskDetector().detect(scene.rgba, {});

        EXPECT_GE(synthetic::intersectionOverUnion(mask, scene.mask), c.minimumIoU)
            << synthetic::name(c.product) << " on " << synthetic::name(c.backdrop);
    }
}

// A black product with a grey dial set into its face, as a camera has its chrome: the dial's
// plate is as pale as a shadow on the backdrop and dark enough to stand out from it, and the
// marking at its centre, which fades softly into the plate, is nearly the backdrop's grey. The
// plate, touching that marking, was taken for a shadow reaching the backdrop and cut out of the
// product (the whole dial lost); a shadow has to reach backdrop outside the product.
TEST(SubjectMaskDetector, keepsAPaleDialInsideADarkProduct)
{
    struct Case {
        Backdrop backdrop;
        double plate; // grey levels
        double marking;
    };
    const cv::Size size(800, 600);
    const cv::Rect body(270, 190, 280, 230);
    const cv::Point centre(410, 305);
    cv::Mat truth(size, CV_8U, cv::Scalar(0));
    truth(body).setTo(255);
    cv::Mat dial(size, CV_8U, cv::Scalar(0));
    cv::ellipse(dial, centre, cv::Size(48, 34), 0, 0, 360, cv::Scalar(255), cv::FILLED);
    cv::Mat marking(size, CV_32F, cv::Scalar(0));
    cv::ellipse(marking, centre, cv::Size(18, 12), 0, 0, 360, cv::Scalar(1.0), cv::FILLED);
    cv::GaussianBlur(marking, marking, cv::Size(0, 0), 5.0);
    SubjectMaskDetector::Parameters classical;
    classical.useNetwork = false;
    for (const Case c : { Case { Backdrop::plain, 115, 190 }, Case { Backdrop::gradient, 110, 180 } }) {
        cv::Mat image = synthetic::backdrop(c.backdrop, size, 7);
        image(body).setTo(cv::Scalar(20, 20, 22));
        image.setTo(cv::Scalar::all(c.plate), dial);
        for (int y = body.y; y < body.y + body.height; ++y) {
            for (int x = body.x; x < body.x + body.width; ++x) {
                const float cover = marking.at<float>(y, x);
                auto& pixel = image.at<cv::Vec3f>(y, x);
                pixel = pixel * (1.0f - cover) + cv::Vec3f::all(float(c.marking)) * cover;
            }
        }
        cv::Mat rgb, rgba;
        image.convertTo(rgb, CV_8UC3);
        cv::cvtColor(rgb, rgba, cv::COLOR_RGB2RGBA);

        const cv::Mat mask = SubjectMaskDetector(classical).detect(rgba, {}) >= 128;

        EXPECT_GE(cv::countNonZero(mask & dial), 0.98 * cv::countNonZero(dial)) << synthetic::name(c.backdrop);
        EXPECT_GE(synthetic::intersectionOverUnion(mask, truth), 0.97) << synthetic::name(c.backdrop);
    }
}

// A wheel on paper: a black tyre round a rim as pale as the paper, its spokes and hub drawn in
// grey lines. GrabCut leaves the rim out, for its colour is the backdrop's; but backdrop seen
// through a product is as smooth as the backdrop, and the rim is full of edges. The rim was lost
// whole (0.53 of the wheel kept); the mug's handle, which shows plain backdrop, stays a hole.
TEST(SubjectMaskDetector, keepsAPaleRimInsideATyre)
{
    const cv::Size size(800, 600);
    const cv::Point centre(400, 290);
    SubjectMaskDetector::Parameters classical;
    classical.useNetwork = false;
    for (const Backdrop kind : { Backdrop::plain, Backdrop::gradient }) {
        cv::Mat image = synthetic::backdrop(kind, size, 7);
        cv::Mat truth(size, CV_8U, cv::Scalar(0));
        cv::circle(truth, centre, 160, cv::Scalar(255), cv::FILLED);
        cv::Mat rim(size, CV_8U, cv::Scalar(0));
        cv::circle(rim, centre, 110, cv::Scalar(255), cv::FILLED);
        image.setTo(cv::Scalar::all(22), truth & ~rim);
        for (int spoke = 0; spoke < 7; ++spoke) {
            const double angle = spoke * 2.0 * CV_PI / 7.0;
            const cv::Point end = centre + cv::Point(int(100 * std::cos(angle)), int(100 * std::sin(angle)));
            cv::line(image, centre, end, cv::Scalar::all(150), 5, cv::LINE_AA);
        }
        cv::circle(image, centre, 30, cv::Scalar::all(120), 4, cv::LINE_AA);
        cv::circle(image, centre, 95, cv::Scalar::all(150), 3, cv::LINE_AA);
        cv::Mat rgb, rgba;
        image.convertTo(rgb, CV_8UC3);
        cv::cvtColor(rgb, rgba, cv::COLOR_RGB2RGBA);

        const cv::Mat mask = SubjectMaskDetector(classical).detect(rgba, {}) >= 128;

        EXPECT_GE(cv::countNonZero(mask & rim), 0.97 * cv::countNonZero(rim)) << synthetic::name(kind);
        EXPECT_GE(synthetic::intersectionOverUnion(mask, truth), 0.97) << synthetic::name(kind);
    }
}

// Right beside the product's edge, its cast shadow shares the edge's steep gradient: neither the
// pale-shadow rule nor the thin-band rule took it, and a strip of shadow a few pixels wide stayed
// along the side the shadow falls to (before: plain box 0.973 and 0.961, textured box 0.981 and
// 0.983). A black kettle, darker than pale shade, keeps its edge.
TEST(SubjectMaskDetector, leavesTheShadowAlongTheProductsEdgeOut)
{
    struct Case {
        Backdrop backdrop;
        Product product;
        double darkness;
        double minimumIoU;
    };
    SubjectMaskDetector::Parameters classical;
    classical.useNetwork = false;
    for (const Case c :
        { Case { Backdrop::plain, Product::box, 0.6, 0.99 }, Case { Backdrop::plain, Product::box, 0.75, 0.97 },
            Case { Backdrop::textured, Product::box, 0.6, 0.99 }, Case { Backdrop::textured, Product::box, 0.45, 0.99 },
            Case { Backdrop::plain, Product::kettle, 0.6, 0.97 } }) {
        const synthetic::Scene scene = castingItsShadowAside(
            synthetic::scene(c.backdrop, c.product, { 800, 600 }, 7, 0.0), c.darkness, 0.025, 0.01);

        const cv::Mat mask = SubjectMaskDetector(classical).detect(scene.rgba, {});

        EXPECT_GE(synthetic::intersectionOverUnion(mask, scene.mask), c.minimumIoU)
            << synthetic::name(c.product) << " on " << synthetic::name(c.backdrop) << ", shadow " << c.darkness;
    }
}

// A product whose own edge is soft (a lens slightly out of focus, or a small picture enlarged):
// its cover ramps from nothing to full over a dozen pixels, and the truth is where it covers half
// of a pixel. GrabCut, on the reduced copy, takes in pixels that the product covers only in part,
// and the guided filter cannot move an edge across so gentle a ramp: before the edge was placed
// by colour, these masks stood about 3 pixels outside the product all round (0.9 to 1 after).
TEST(SubjectMaskDetector, putsASoftEdgeWhereTheProductCoversHalfAPixel)
{
    struct Case {
        Backdrop backdrop;
        Product product;
    };
    const cv::Size size(1200, 900);
    for (const Case c : { Case { Backdrop::plain, Product::bottle }, Case { Backdrop::plain, Product::mug },
             Case { Backdrop::gradient, Product::bottle }, Case { Backdrop::textured, Product::mug },
             Case { Backdrop::gradient, Product::box } }) {
        cv::Mat cover;
        synthetic::productMask(c.product, size).convertTo(cover, CV_32F, 1.0 / 255.0);
        cv::GaussianBlur(cover, cover, cv::Size(0, 0), 0.0025 * size.height);
        cv::Mat alpha;
        cv::cvtColor(cover, alpha, cv::COLOR_GRAY2RGB);
        const cv::Mat image = synthetic::productColours(c.product, size).mul(alpha)
            + synthetic::backdrop(c.backdrop, size, 7).mul(cv::Scalar::all(1.0) - alpha);
        cv::Mat rgb, rgba;
        image.convertTo(rgb, CV_8UC3);
        cv::cvtColor(rgb, rgba, cv::COLOR_RGB2RGBA);
        const cv::Mat truth = cover >= 0.5;

        const cv::Mat mask = SubjectMaskDetector().detect(rgba, {}) >= 128;

        // Pixels wrongly taken or left, per pixel of the product's outline.
        std::vector<std::vector<cv::Point>> outline;
        cv::findContours(truth.clone(), outline, cv::RETR_EXTERNAL, cv::CHAIN_APPROX_NONE);
        double length = 0.0;
        for (const auto& part : outline)
            length += cv::arcLength(part, true);
        const std::string name
            = std::string(synthetic::name(c.product)) + " on " + std::string(synthetic::name(c.backdrop));
        const double taken = cv::countNonZero(mask & ~truth) / length;
        const double left = cv::countNonZero(truth & ~mask) / length;
        EXPECT_LE(taken, 1.5) << name;
        EXPECT_LE(left, 1.0) << name;
    }
}

// A cable thinner than a pixel of the reduced copy, running from the product: it has no inside of
// its own there, so the colours either side of its edge are the product's and the backdrop's, of
// which its white is no mixture. Reading its cover as one took a fifth of a 3-pixel cable away.
TEST(SubjectMaskDetector, keepsAThinPartOfAnotherColour)
{
    const cv::Size size(1200, 900);
    const cv::Rect body(450, 350, 260, 300);
    for (const int width : { 3, 6 }) {
        cv::Mat image(size, CV_8UC3, cv::Scalar(150, 150, 148));
        cv::Mat cable(size, CV_8U, cv::Scalar(0));
        cv::rectangle(image, body, cv::Scalar(150, 30, 40), cv::FILLED);
        cv::line(image, { 710, 500 }, { 1000, 380 }, cv::Scalar(245, 245, 240), width);
        cv::line(cable, { 710, 500 }, { 1000, 380 }, 255, width);
        cable(body).setTo(0);
        cv::Mat rgba;
        cv::cvtColor(image, rgba, cv::COLOR_RGB2RGBA);

        const cv::Mat mask = SubjectMaskDetector().detect(rgba, {}) >= 128;

        EXPECT_GE(cv::countNonZero(mask & cable), 0.98 * cv::countNonZero(cable)) << width << " pixels wide";
    }
}

// On the reduced copy, GrabCut cuts off a part a few pixels wide that leaves the product across the
// backdrop (a cello's neck and endpin on grained paper: 0.906 of the cello kept, with the part the
// network sees 0.952). What the network sees beyond the answer stays where it reaches out far,
// long for its thickness, over pixels that stand out from the backdrop; neither a stub, a shadow
// beside the product nor anything seen on bare backdrop or apart from the product does.
TEST(SubjectMaskDetector, keepsTheThinPartsTheNetworkSeesLeavingTheProduct)
{
    const cv::Size size(480, 360);
    const cv::Rect body(200, 150, 80, 120);
    struct Case {
        const char* name;
        cv::Rect seen; // what the network sees beyond the body
        bool standsOut;
        bool kept;
    };
    for (const Case c : { Case { "a neck", cv::Rect(236, 90, 6, 60), true, true },
             Case { "a neck on bare backdrop", cv::Rect(236, 90, 6, 60), false, false },
             Case { "a stub", cv::Rect(236, 144, 6, 6), true, false },
             Case { "a shadow beside the body", cv::Rect(280, 170, 24, 100), true, false },
             Case { "a part apart from the body", cv::Rect(236, 60, 6, 60), true, false } }) {
        cv::Mat subject(size, CV_8U, cv::Scalar(0));
        subject(body).setTo(255);
        cv::Mat probability(size, CV_32F, cv::Scalar(0.02));
        probability(body).setTo(0.99);
        probability(c.seen).setTo(0.8);
        cv::Mat standing(size, CV_8U, cv::Scalar(0));
        standing(body).setTo(255);
        if (c.standsOut)
            standing(c.seen).setTo(255);
        cv::Mat part(size, CV_8U, cv::Scalar(0));
        part(c.seen).setTo(255);
        part &= ~subject;

        const cv::Mat kept = thinPartsTheNetworkSees(subject, probability, standing, SeenThinPartLimits());

        EXPECT_EQ(cv::countNonZero(kept & ~part), 0) << c.name;
        EXPECT_EQ(cv::countNonZero(kept), c.kept ? cv::countNonZero(part) : 0) << c.name;
    }
}

// A disc striped in two colours of the backdrop's brightness (red and teal on grey card), its
// coarse mask exact on the reduced copy. The stripes are too narrow for the edge to be read as a
// mixture of two colours, and the brightness shows no edge at all: only the colour does. Guided by
// brightness, the edge kept the reduced copy's steps (0.18 pixels wrong per pixel of outline); the
// filter also works tile by tile, and this disc spans four tiles.
// A disc of radius 200 in the middle of a 1200 × 900 backdrop, in upright stripes of two colours.
struct StripedDisc {
    cv::Mat image; // RGB
    cv::Mat truth;
};

StripedDisc stripedDisc(const cv::Scalar& backdrop, const cv::Scalar& first, const cv::Scalar& second, int stripe)
{
    const cv::Size size(1200, 900);
    StripedDisc disc { cv::Mat(size, CV_8UC3, backdrop), cv::Mat(size, CV_8U, cv::Scalar(0)) };
    cv::circle(disc.truth, { 600, 450 }, 200, 255, cv::FILLED);
    for (int x = 0; x < size.width; x += 2 * stripe) {
        const cv::Rect one(x, 0, stripe, size.height), other(x + stripe, 0, stripe, size.height);
        disc.image(one).setTo(first, disc.truth(one));
        disc.image(other).setTo(second, disc.truth(other));
    }
    return disc;
}

TEST(SubjectMaskDetector, snapsTheEdgeWhereOnlyTheColourChanges)
{
    const auto [image, truth]
        = stripedDisc(cv::Scalar(120, 120, 120), cv::Scalar(220, 80, 60), cv::Scalar(60, 138, 190), 4);
    cv::Mat grey;
    cv::cvtColor(image, grey, cv::COLOR_RGB2GRAY);
    ASSERT_EQ(cv::countNonZero((grey < 119) | (grey > 121)), 0);
    cv::Mat rgba;
    cv::cvtColor(image, rgba, cv::COLOR_RGB2RGBA);
    cv::Mat coarse;
    cv::resize(truth, coarse, { 480, 360 }, 0, 0, cv::INTER_AREA);

    const cv::Mat mask = SubjectMaskDetector::refinedMask(rgba, coarse >= 128) >= 128;

    EXPECT_LE(cv::countNonZero(mask != truth) / (2.0 * CV_PI * 200.0), 0.05);
}

// GrabCut on the reduced copy takes in the pixels the product covers in part, so its edge can lie
// a reduced pixel outside the product's. On a striped product the colours inside the edge are no
// one colour, so the edge cannot be read as a mixture of two; the guided filter alone must bring
// it back, and it can only where its windows reach across the error and the edge together. With
// windows of one and a half reduced pixels, a disc whose coarse edge lay one reduced pixel out
// kept a rim of backdrop (0.95 pixels wrong per pixel of outline).
TEST(SubjectMaskDetector, bringsACoarseEdgeLyingOutsideBackToTheProduct)
{
    const auto [image, truth]
        = stripedDisc(cv::Scalar(200, 200, 196), cv::Scalar(200, 30, 40), cv::Scalar(250, 248, 240), 5);
    cv::Mat rgba;
    cv::cvtColor(image, rgba, cv::COLOR_RGB2RGBA);
    cv::Mat exact;
    cv::resize(truth, exact, { 480, 360 }, 0, 0, cv::INTER_AREA);
    exact = exact >= 128;
    for (const int outside : { 0, 1 }) {
        cv::Mat coarse = exact.clone();
        if (outside > 0)
            cv::dilate(exact, coarse, cv::getStructuringElement(cv::MORPH_ELLIPSE, cv::Size(3, 3)), cv::Point(-1, -1),
                outside);

        const cv::Mat mask = SubjectMaskDetector::refinedMask(rgba, coarse) >= 128;

        const double wrong = cv::countNonZero(mask != truth) / (2.0 * CV_PI * 200.0);
        EXPECT_LE(wrong, 0.25) << outside << " reduced pixels outside";
    }
}

TEST(SubjectMaskDetector, keepsTheBackdropInsideAMugHandleTransparent)
{
    const synthetic::Scene scene = synthetic::scene(Backdrop::plain, Product::mug, { 800, 600 });
    const cv::Mat mask = SubjectMaskDetector().detect(scene.rgba, {});

    // Inside the handle ring, halfway between the body and the far side of the ring.
    const double s = 6.0;
    const cv::Point hole(int(800 * 0.55 + 19 * s), int(600 * 0.55 + 4 * s));
    ASSERT_EQ(scene.mask.at<unsigned char>(hole), 0);
    EXPECT_EQ(mask.at<unsigned char>(hole), 0);
}

// A ring on a tinted backdrop, lit from the upper left: its shadow falls into the ring's
// opening, which shows the backdrop shaded there and lit beyond. Shaded backdrop stands out from
// the lit backdrop as much as a part of the product would, and on the blue-grey sweep the whole
// opening was filled in (0.84 of the ring); its colour is the backdrop's, only darker, where a
// grey plate in its place, nearly as dark, is the product's own.
TEST(SubjectMaskDetector, opensARingWhoseOpeningShowsTheBackdropShaded)
{
    struct Case {
        Backdrop backdrop;
        bool plate; // a grey plate fills the opening
    };
    const cv::Size size(800, 600);
    const cv::Point centre(400, 290);
    cv::Mat ring(size, CV_32F, cv::Scalar(0));
    cv::circle(ring, centre, 150, cv::Scalar(1.0), cv::FILLED, cv::LINE_AA);
    cv::Mat opening(size, CV_8U, cv::Scalar(0));
    cv::circle(opening, centre, 60, cv::Scalar(255), cv::FILLED);
    ring.setTo(0.0, opening);
    cv::Mat shadow(size, CV_32F, cv::Scalar(0));
    ring(cv::Rect(0, 0, size.width - 30, size.height - 40))
        .copyTo(shadow(cv::Rect(30, 40, size.width - 30, size.height - 40)));
    cv::GaussianBlur(shadow, shadow, cv::Size(0, 0), 10.0);
    for (const Case c :
        { Case { Backdrop::gradient, false }, Case { Backdrop::textured, false }, Case { Backdrop::gradient, true } }) {
        cv::Mat image = synthetic::backdrop(c.backdrop, size, 7);
        cv::Mat truth = ring >= 0.5;
        for (int y = 0; y < size.height; ++y) {
            for (int x = 0; x < size.width; ++x) {
                auto& pixel = image.at<cv::Vec3f>(y, x);
                const float cover = ring.at<float>(y, x);
                pixel
                    = pixel * (1.0f - 0.6f * shadow.at<float>(y, x)) * (1.0f - cover) + cv::Vec3f(70, 90, 120) * cover;
            }
        }
        if (c.plate) {
            image.setTo(cv::Scalar::all(120), opening);
            truth |= opening;
        }
        cv::Mat rgb, rgba;
        image.convertTo(rgb, CV_8UC3);
        cv::cvtColor(rgb, rgba, cv::COLOR_RGB2RGBA);

        const cv::Mat mask = SubjectMaskDetector().detect(rgba, {}) >= 128;

        const std::string name = std::string(synthetic::name(c.backdrop)) + (c.plate ? ", plate" : "");
        EXPECT_GE(synthetic::intersectionOverUnion(mask, truth), 0.97) << name;
        const int kept = cv::countNonZero(mask & opening);
        if (c.plate)
            EXPECT_GE(kept, 0.97 * cv::countNonZero(opening)) << name;
        else
            EXPECT_LE(kept, 0.03 * cv::countNonZero(opening)) << name;
    }
}

TEST(SubjectMaskDetector, findsAProductThatRunsOffTheFrame)
{
    // The bottle's base is cut off by the bottom edge, so the border band holds product too.
    const synthetic::Scene scene = synthetic::scene(Backdrop::textured, Product::bottle, { 800, 600 });
    const cv::Rect top(0, 0, 800, 470);
    ASSERT_GT(cv::countNonZero(scene.mask.row(469)), 0);

    const cv::Mat mask = SubjectMaskDetector().detect(scene.rgba(top).clone(), {});

    EXPECT_GE(synthetic::intersectionOverUnion(mask, scene.mask(top)), 0.98);
}

// A pale wall under uneven light: soft blotches `amplitude` brighter or darker than its colour, a
// few to a side, and no edge anywhere. The border's smooth surface cannot follow them, so the
// classical path takes the darkest for a subject; the network sees nothing in it.
cv::Mat blotchedWall(cv::Size size, cv::Size blotches, unsigned seed, float amplitude)
{
    cv::Mat cells(blotches, CV_32F);
    cv::RNG(seed).fill(cells, cv::RNG::NORMAL, 0, 1);
    cv::Mat light;
    cv::resize(cells, light, size, 0, 0, cv::INTER_CUBIC);
    cv::Mat channels[3];
    const float colour[3] = { 170, 182, 228 };
    for (int c = 0; c < 3; ++c)
        channels[c] = colour[c] + amplitude * light;
    cv::Mat wall, noise(size, CV_32FC3);
    cv::merge(channels, 3, wall);
    cv::RNG(3).fill(noise, cv::RNG::NORMAL, 0, 3);
    wall += noise;
    wall.convertTo(wall, CV_8UC3);
    cv::cvtColor(wall, wall, cv::COLOR_RGB2RGBA);
    return wall;
}

TEST(SubjectMaskDetector, findsNoSubjectWhereThereIsNone)
{
    const cv::Size size(640, 480);
    cv::Mat wall;
    cv::cvtColor(cv::Mat(size, CV_8UC3, cv::Scalar(228, 226, 220)), wall, cv::COLOR_RGB2RGBA);
    cv::Mat gradientWall, texturedWall;
    synthetic::backdrop(Backdrop::gradient, size, 3).convertTo(gradientWall, CV_8UC3);
    cv::cvtColor(gradientWall, gradientWall, cv::COLOR_RGB2RGBA);
    synthetic::backdrop(Backdrop::textured, size, 3).convertTo(texturedWall, CV_8UC3);
    cv::cvtColor(texturedWall, texturedWall, cv::COLOR_RGB2RGBA);
    // Premultiplied pixels of a fully transparent picture are all zero: a black blank.
    const cv::Mat transparent(size, CV_8UC4, cv::Scalar(0, 0, 0, 0));
    // A picture that is all subject: a close-up whose every part is a different colour, so
    // no backdrop runs along its border.
    // The patches are drawn into a matrix of their own: resizing a part of a matrix into that
    // same matrix overwrites patches before they are read, which (row bands running in
    // parallel) gave a one-colour picture most of the time and a patchwork only sometimes.
    cv::Mat patches(12, 16, CV_8UC3);
    cv::RNG(11).fill(patches, cv::RNG::UNIFORM, 0, 256);
    cv::Mat allSubject;
    cv::resize(patches, allSubject, size, 0, 0, cv::INTER_NEAREST);
    cv::cvtColor(allSubject, allSubject, cv::COLOR_RGB2RGBA);

    EXPECT_EQ(detectionError(wall), PhotoError::Kind::noSubject) << "plain wall";
    EXPECT_EQ(detectionError(gradientWall), PhotoError::Kind::noSubject) << "gradient wall";
    EXPECT_EQ(detectionError(texturedWall), PhotoError::Kind::noSubject) << "textured wall";
    EXPECT_EQ(detectionError(transparent), PhotoError::Kind::noSubject) << "transparent";
    EXPECT_EQ(detectionError(allSubject), PhotoError::Kind::noSubject) << "all subject";
    // The classical path alone finds a subject in both (8 % and 30 % of the picture).
    EXPECT_EQ(detectionError(blotchedWall(size, { 4, 3 }, 1, 14)), PhotoError::Kind::noSubject) << "blotched wall";
    EXPECT_EQ(detectionError(blotchedWall(size, { 6, 5 }, 7, 24)), PhotoError::Kind::noSubject)
        << "deeply blotched wall";
    // Outdoors: a border of grass, or of foliage, trunks and a path, is no backdrop, however
    // much a bright gap in the canopy or a near trunk stands out from it.
    for (const auto kind : { synthetic::Landscape::meadow, synthetic::Landscape::forestPath })
        EXPECT_EQ(detectionError(synthetic::landscape(kind, size)), PhotoError::Kind::noSubject)
            << synthetic::name(kind);
}

// Land under an overcast sky, seen from a road: smooth bands that the border takes for one
// backdrop, and a dark field that stands out from it across the whole picture. A product can run
// off the frame on one side, but a strip from side to side is no product.
TEST(SubjectMaskDetector, findsNoSubjectInAStripAcrossThePicture)
{
    const cv::Size size(800, 600);
    cv::Mat view(size, CV_8UC3);
    for (int y = 0; y < size.height; ++y) {
        const double v = double(y) / size.height;
        const cv::Vec3b colour = v < 0.55 ? cv::Vec3b(cv::saturate_cast<uchar>(90 + 80 * v), 110, 150)
            : v < 0.8                     ? cv::Vec3b(40, 48, 36)
                                          : cv::Vec3b(70, 72, 78);
        view.row(y).setTo(colour);
    }
    cv::GaussianBlur(view, view, cv::Size(0, 0), 3.0);
    cv::Mat photo;
    cv::cvtColor(view, photo, cv::COLOR_RGB2RGBA);

    EXPECT_EQ(detectionError(photo), PhotoError::Kind::noSubject);
}

// The mask of a photo may depend on nothing but the photo: not on the pictures cut out before it
// on the same thread, nor on which thread does the work.
TEST(SubjectMaskDetector, givesOnePhotoOneMaskWhateverRanBefore)
{
    // A box on a gradient: the scene whose mask varied most with the state of the random
    // generator that GrabCut's colour models start from.
    const cv::Mat photo = synthetic::scene(Backdrop::gradient, Product::box, { 800, 600 }).rgba;
    const SubjectMaskDetector detector;
    auto cutOthers = [&] {
        for (const Product product : { Product::bottle, Product::mug })
            detector.detect(synthetic::scene(Backdrop::textured, product, { 640, 480 }).rgba, {});
    };

    const cv::Mat first = detector.detect(photo, {});
    cutOthers();
    const cv::Mat afterOthers = detector.detect(photo, {});
    cv::Mat onAnotherThread;
    std::thread([&] {
        cutOthers();
        onAnotherThread = detector.detect(photo, {});
    }).join();

    EXPECT_EQ(cv::countNonZero(afterOthers != first), 0);
    ASSERT_EQ(onAnotherThread.size(), first.size());
    EXPECT_EQ(cv::countNonZero(onAnotherThread != first), 0);
}

// Where the network is sure of a product in a room, GrabCut grows its answer from colour models
// of the pixels on either side. When those models started from GrabCut's own k-means draw,
// these rooms scored 0.77 to 0.98 (the draw decided which colours went together); started from
// the colours alone they score 0.998 or more.
TEST(SubjectMaskDetector, growsTheNetworksAnswerAlongTheProductInARoom)
{
    struct Case {
        Product product;
        unsigned seed;
        bool competitor;
    };
    for (const Case c :
        { Case { Product::mug, 1, true }, Case { Product::box, 2, false }, Case { Product::bottle, 3, true } }) {
        const synthetic::Scene scene
            = synthetic::busyScene(synthetic::Setting::room, c.product, { 1600, 1200 }, 0.01, c.competitor, c.seed);
        const cv::Mat mask = SubjectMaskDetector().detect(scene.rgba, {});
        EXPECT_GE(synthetic::intersectionOverUnion(mask, scene.mask), 0.99)
            << synthetic::name(c.product) << " seed " << c.seed;
    }
}

// The weights are assembled into the library; a network that did not load, or that OpenCV reads
// differently from how it was trained (channel order, scale), answers noise here.
TEST(SubjectMaskNetwork, seesTheProductInItsSquare)
{
    for (const Backdrop backdrop : { Backdrop::plain, Backdrop::textured }) {
        const synthetic::Scene scene = synthetic::scene(backdrop, Product::bottle, { 800, 600 });
        cv::Mat rgb;
        cv::cvtColor(scene.rgba, rgb, cv::COLOR_RGBA2RGB);

        const cv::Mat probability = SubjectMaskNetwork::builtIn().probabilities(rgb);

        ASSERT_EQ(probability.size(), cv::Size(SubjectMaskNetwork::inputSide, SubjectMaskNetwork::inputSide));
        ASSERT_EQ(probability.type(), CV_32F);
        cv::Mat truth;
        cv::resize(scene.mask, truth, probability.size(), 0, 0, cv::INTER_AREA);
        cv::Mat inside, outside;
        cv::erode(truth >= 255, inside, cv::Mat());
        cv::dilate(truth > 0, outside, cv::Mat(), cv::Point(-1, -1), 2);
        EXPECT_GT(cv::mean(probability, inside)[0], 0.8) << synthetic::name(backdrop);
        EXPECT_LT(cv::mean(probability, ~outside)[0], 0.1) << synthetic::name(backdrop);
        double lowest, highest;
        cv::minMaxLoc(probability, &lowest, &highest);
        EXPECT_GE(lowest, 0.0);
        EXPECT_LE(highest, 1.0);
    }
}

// Under a deep shadow the classical path keeps a rim of shade, a pixel or two of the reduced copy,
// along the product's shaded side, where the shade is as dark as the product's own edge; the
// network leaves it out. Where the two answers agree this far, the mask is what both hold (with
// the classical answer standing wherever they agreed, these scored 0.974 to 0.982).
TEST(SubjectMaskDetector, leavesTheShadowRimOutWhereBothAnswersAgree)
{
    struct Case {
        Backdrop backdrop;
        Product product;
    };
    for (const Case c : { Case { Backdrop::plain, Product::box }, Case { Backdrop::gradient, Product::box },
             Case { Backdrop::textured, Product::box }, Case { Backdrop::plain, Product::bottle },
             Case { Backdrop::gradient, Product::bottle } }) {
        const synthetic::Scene scene = synthetic::scene(c.backdrop, c.product, { 800, 600 }, 3, 0.75);

        const cv::Mat mask = SubjectMaskDetector().detect(scene.rgba, {});

        EXPECT_GE(synthetic::intersectionOverUnion(mask, scene.mask), 0.99)
            << synthetic::name(c.product) << " on " << synthetic::name(c.backdrop);
    }
}

// A black hat seen from above its brim: over the rim, the lining inside the crown shades from dark
// grey by the near wall to nearly the backdrop's grey where it meets the backdrop. The lining,
// pale shade of the backdrop's own hue joined to the backdrop without a sharp edge, was cut out as
// shadow (0.29 to 0.31 of it kept); a shadow lies beyond the product, but the crown's sharp front
// edge lies ahead of the lining, below it.
TEST(SubjectMaskDetector, keepsAHatsLiningSeenOverItsRim)
{
    const cv::Size size(800, 600);
    const cv::Point top(400, 220);
    const cv::Size opening(110, 40);
    SubjectMaskDetector::Parameters classical;
    classical.useNetwork = false;
    for (const Backdrop kind : { Backdrop::plain, Backdrop::gradient }) {
        cv::Mat image = synthetic::backdrop(kind, size, 7);
        cv::Mat truth(size, CV_8U, cv::Scalar(0));
        cv::ellipse(truth, top, opening, 0, 0, 360, cv::Scalar(255), cv::FILLED);
        truth(cv::Rect(top.x - opening.width, top.y, 2 * opening.width, 200)).setTo(255);
        cv::ellipse(truth, top + cv::Point(0, 200), opening, 0, 0, 180, cv::Scalar(255), cv::FILLED);
        image.setTo(cv::Scalar::all(20), truth);
        // The lining: the opening's far half, lighter to the right, where it meets the backdrop.
        cv::Mat lining(size, CV_8U, cv::Scalar(0));
        cv::ellipse(lining, top, opening, 0, 180, 360, cv::Scalar(255), cv::FILLED);
        lining(cv::Rect(0, 0, top.x - 20, size.height)).setTo(0);
        const cv::Vec3f edge = image.at<cv::Vec3f>(top.y - 2 * opening.height, top.x + opening.width + 10);
        for (int y = 0; y < size.height; ++y) {
            for (int x = 0; x < size.width; ++x) {
                if (lining.at<unsigned char>(y, x)) {
                    const float towardsTheRim = float(x - (top.x - 20)) / float(opening.width + 20);
                    image.at<cv::Vec3f>(y, x) = edge * (0.4f + 0.5f * towardsTheRim);
                }
            }
        }
        cv::Mat rgb, rgba;
        image.convertTo(rgb, CV_8UC3);
        cv::cvtColor(rgb, rgba, cv::COLOR_RGB2RGBA);

        const cv::Mat mask = SubjectMaskDetector(classical).detect(rgba, {}) >= 128;

        EXPECT_GE(cv::countNonZero(mask & lining), 0.95 * cv::countNonZero(lining)) << synthetic::name(kind);
        EXPECT_GE(synthetic::intersectionOverUnion(mask, truth), 0.97) << synthetic::name(kind);
    }
}

// `scene` with the lower `share` of its product (a stand, a base) in the colour of the backdrop
// behind it (`backdrop`, CV_32FC3 RGB as synthetic::backdrop gives it), a little shaded.
synthetic::Scene withAStandLikeTheBackdrop(synthetic::Scene scene, const cv::Mat& backdrop, double share)
{
    const cv::Rect bounds = cv::boundingRect(scene.mask);
    cv::Mat stand = cv::Mat::zeros(scene.mask.size(), CV_8U);
    const int top = bounds.y + int((1.0 - share) * bounds.height);
    stand(cv::Rect(bounds.x, top, bounds.width, bounds.y + bounds.height - top)).setTo(255);
    stand &= scene.mask >= 255;
    cv::Mat rgb, rgba;
    backdrop.convertTo(rgb, CV_8UC3, 0.96);
    cv::cvtColor(rgb, rgba, cv::COLOR_RGB2RGBA);
    rgba.copyTo(scene.rgba, stand);
    return scene;
}

// Where a part of the product has the backdrop's colour and grain, only the network (trained on
// such scenes) can tell that it is product; the colours alone put it with the backdrop. GrabCut's
// growth of the network's answer dropped the stand however sure the network was of it (0.39 to
// 0.76 before the network's belief weighed in the cut).
TEST(SubjectMaskDetector, keepsAStandColouredLikeTheBackdrop)
{
    const cv::Size size(800, 600);
    const cv::Mat grain = synthetic::backdrop(Backdrop::textured, size, 7);
    for (const double share : { 0.3, 0.5 }) {
        for (const Product product : { Product::box, Product::bottle }) {
            const synthetic::Scene scene
                = withAStandLikeTheBackdrop(synthetic::scene(Backdrop::textured, product, size), grain, share);

            const cv::Mat mask = SubjectMaskDetector().detect(scene.rgba, {});

            EXPECT_GE(synthetic::intersectionOverUnion(mask, scene.mask), 0.9)
                << synthetic::name(product) << ", stand " << share;
        }
    }
}

TEST(SubjectMaskDetector, reportsThatItCannotRunOnWhatItCannotAnalyse)
{
    const cv::Mat onePixel(1, 1, CV_8UC4, cv::Scalar(200, 30, 30, 255));
    const cv::Mat sliver(400, 8, CV_8UC4, cv::Scalar(200, 30, 30, 255));
    const cv::Mat threeChannels(300, 300, CV_8UC3, cv::Scalar(200, 30, 30));

    for (const cv::Mat& input : { onePixel, sliver, threeChannels, cv::Mat() }) {
        try {
            SubjectMaskDetector().detect(input, {});
            ADD_FAILURE() << "detection succeeded on " << input.cols << "x" << input.rows;
        } catch (const PhotoError& error) {
            EXPECT_EQ(error, SubjectMaskDetecting::unavailable());
            EXPECT_STREQ(error.what(),
                "Automatic subject selection is unavailable for this photo. Use Edges to erase the background by "
                "hand.");
        }
    }
}

TEST(SubjectMaskDetector, stopsWhenCancelled)
{
    const synthetic::Scene scene = synthetic::scene(Backdrop::plain, Product::bottle, { 800, 600 });
    std::stop_source stop;
    stop.request_stop();
    EXPECT_THROW(SubjectMaskDetector().detect(scene.rgba, stop.get_token()), Platform::CancellationError);
}

} // namespace
} // namespace corvia
