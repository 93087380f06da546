/*
 * Tests SubjectAdjustments, which applies exposure, saturation, a white-point shift, sharpening
 * and noise reduction in place to a premultiplied 8-bit RGBA cv::Mat. SubjectAdjustments::of turns
 * an EditRecipe into optional steps, and isIdentity reports when none would change a pixel. The
 * helpers build flat bitmaps and read one pixel back, so most tests trace a single colour through
 * apply. The rest check that alpha is kept, results stay premultiplied, and spatial steps act only
 * where there is detail.
 */
#include "SubjectAdjustments.h"

#include "RecipeFields.h"

#include <opencv2/core.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>

namespace corvia {
namespace {

// A bitmap of one premultiplied RGBA colour.
cv::Mat uniform(int width, int height, cv::Vec4b premultiplied)
{
    // cv::Mat takes rows before columns, so height comes first; the Scalar fills every pixel with
    // the same four channels.
    return cv::Mat(
        height, width, CV_8UC4, cv::Scalar(premultiplied[0], premultiplied[1], premultiplied[2], premultiplied[3]));
}

// Reading the interior pixel (2, 2) of a flat 4 × 4 bitmap keeps the border handling of any
// neighbourhood step out of the result.
cv::Vec4b adjusted(const SubjectAdjustments& adjustments, cv::Vec4b pixel)
{
    cv::Mat image = uniform(4, 4, pixel);
    adjustments.apply(image);
    return image.at<cv::Vec4b>(2, 2);
}

TEST(SubjectAdjustmentsTests, StepsRunOnlyWhenTheirValueAsksForThem)
{
    // Each row gives the recipe values and the optional fields of() must produce; nullopt means
    // that step is absent, not merely neutral.
    struct Case {
        double warmth, sharpness, noise;
        std::optional<double> targetNeutral, expectedSharpness, expectedNoise;
    };
    // Warmth 0 gives no target at all; 0.5, 1 and -1 give 7500, 8500 and 4500, and non-zero
    // sharpness and noise pass through unchanged.
    const Case cases[] = {
        { 0, 0, 0, std::nullopt, std::nullopt, std::nullopt },
        { 0.5, 0, 0, 7500, std::nullopt, std::nullopt },
        { -1, 0, 0, 4500, std::nullopt, std::nullopt },
        { 1, 0.4, 0.02, 8500, 0.4, 0.02 },
    };
    for (const Case& c : cases) {
        EditRecipe recipe;
        recipe.warmth = c.warmth;
        recipe.sharpness = c.sharpness;
        recipe.noiseReduction = c.noise;
        const auto adjustments = SubjectAdjustments::of(recipe);
        EXPECT_EQ(adjustments.targetNeutral, c.targetNeutral) << c.warmth;
        EXPECT_EQ(adjustments.sharpness, c.expectedSharpness);
        EXPECT_EQ(adjustments.noiseLevel, c.expectedNoise);
    }
}

TEST(SubjectAdjustmentsTests, NeutralRecipeChangesNoPixel)
{
    const auto adjustments = SubjectAdjustments::of(EditRecipe {});
    EXPECT_TRUE(adjustments.isIdentity());
    // randu draws each byte uniformly from [0, 256), so every channel value occurs.
    cv::Mat noise(64, 64, CV_8UC4);
    cv::randu(noise, 0, 256);
    // Keep it a valid premultiplied picture: colour at most alpha.
    for (auto& pixel : cv::Mat_<cv::Vec4b>(noise))
        for (int c = 0; c < 3; ++c)
            pixel[c] = std::min(pixel[c], pixel[3]);
    cv::Mat copy = noise.clone();
    adjustments.apply(copy);
    // A NORM_INF of 0 means no byte changed anywhere, not just on average.
    EXPECT_EQ(cv::norm(noise, copy, cv::NORM_INF), 0);
}

TEST(SubjectAdjustmentsTests, ExposureDoublesLinearLightPerStop)
{
    SubjectAdjustments brighter;
    brighter.exposure = 1;
    // sRGB 128 is 0.2159 in linear light; twice that encodes as 0.6890, which is 176.
    const cv::Vec4b grey = adjusted(brighter, { 128, 128, 128, 255 });
    EXPECT_NEAR(grey[0], 176, 1);
    EXPECT_EQ(grey[0], grey[1]);
    EXPECT_EQ(grey[1], grey[2]);

    SubjectAdjustments darker;
    darker.exposure = -2;
    // A quarter of 0.2159 encodes as 0.2576, which is 66.
    EXPECT_NEAR(adjusted(darker, { 128, 128, 128, 255 })[0], 66, 1);
    // White clips rather than wrapping.
    EXPECT_EQ(adjusted(brighter, { 255, 255, 255, 255 }), cv::Vec4b(255, 255, 255, 255));
}

TEST(SubjectAdjustmentsTests, SaturationMixesWithLuminance)
{
    SubjectAdjustments grey;
    grey.saturation = 0;
    const cv::Vec4b flat = adjusted(grey, { 200, 40, 40, 255 });
    EXPECT_EQ(flat[0], flat[1]);
    EXPECT_EQ(flat[1], flat[2]);

    SubjectAdjustments vivid;
    vivid.saturation = 2;
    const cv::Vec4b strong = adjusted(vivid, { 160, 100, 100, 255 });
    EXPECT_GT(strong[0], 160);
    EXPECT_LT(strong[1], 100);
    // A grey has nothing to saturate.
    EXPECT_EQ(adjusted(vivid, { 90, 90, 90, 255 }), cv::Vec4b(90, 90, 90, 255));
}

TEST(SubjectAdjustmentsTests, PositiveWarmthWarmsAndNegativeCools)
{
    SubjectAdjustments warm;
    warm.targetNeutral = 7500;
    const cv::Vec4b warmed = adjusted(warm, { 180, 180, 180, 255 });
    EXPECT_GT(warmed[0], 180);
    EXPECT_LT(warmed[2], 180);

    SubjectAdjustments cool;
    cool.targetNeutral = 4500;
    const cv::Vec4b cooled = adjusted(cool, { 180, 180, 180, 255 });
    EXPECT_LT(cooled[0], 180);
    EXPECT_GT(cooled[2], 180);

    // The shift is a white-point adaptation: its own neutral stays where it is.
    SubjectAdjustments none;
    // A target equal to neutralTemperature must count as no step at all.
    none.targetNeutral = SubjectAdjustments::neutralTemperature;
    EXPECT_TRUE(none.isIdentity());
}

TEST(SubjectAdjustmentsTests, TranslucentPixelsKeepTheirAlphaAndStayPremultiplied)
{
    // Every step at once on random translucent pixels; the fixed seed keeps failures reproducible.
    SubjectAdjustments every;
    every.exposure = 2;
    every.saturation = 2;
    every.targetNeutral = 8500;
    every.sharpness = 2;
    every.noiseLevel = 0.1;
    cv::Mat image(32, 32, CV_8UC4);
    std::mt19937 random(7);
    for (auto& pixel : cv::Mat_<cv::Vec4b>(image)) {
        pixel[3] = std::uint8_t(random() % 256);
        for (int c = 0; c < 3; ++c)
            pixel[c] = std::uint8_t(pixel[3] ? random() % (pixel[3] + 1) : 0);
    }
    cv::Mat alphaBefore;
    cv::extractChannel(image, alphaBefore, 3);
    every.apply(image);
    cv::Mat alphaAfter;
    cv::extractChannel(image, alphaAfter, 3);
    EXPECT_EQ(cv::norm(alphaBefore, alphaAfter, cv::NORM_INF), 0);
    for (const auto& pixel : cv::Mat_<cv::Vec4b>(image))
        for (int c = 0; c < 3; ++c)
            ASSERT_LE(pixel[c], pixel[3]);

    // Half-covered mid grey brightens like the opaque one, at half the value.
    SubjectAdjustments brighter;
    brighter.exposure = 1;
    // 64 at alpha 128 unpremultiplies to 128, brightens to 176 as in the opaque test, then
    // premultiplies back to about 88.
    EXPECT_NEAR(adjusted(brighter, { 64, 64, 64, 128 })[0], 88, 1);
}

TEST(SubjectAdjustmentsTests, SharpeningSteepensEdgesAndLeavesFlatAreas)
{
    // A vertical step from 80 to 160 between columns 7 and 8.
    cv::Mat edge = uniform(16, 16, { 80, 80, 80, 255 });
    edge(cv::Rect(8, 0, 8, 16)).setTo(cv::Scalar(160, 160, 160, 255));
    SubjectAdjustments sharp;
    sharp.sharpness = 1;
    sharp.apply(edge);
    // The darker side must dip below 80 and the brighter side rise above 160, an overshoot on each
    // side of the step.
    EXPECT_LT(edge.at<cv::Vec4b>(8, 7)[0], 80);
    EXPECT_GT(edge.at<cv::Vec4b>(8, 8)[0], 160);
    // Columns 3 and 12 lie four or more pixels from the step and must come out unchanged, so
    // sharpening must not reach that far.
    EXPECT_EQ(edge.at<cv::Vec4b>(8, 3), cv::Vec4b(80, 80, 80, 255));
    EXPECT_EQ(edge.at<cv::Vec4b>(8, 12), cv::Vec4b(160, 160, 160, 255));
}

TEST(SubjectAdjustmentsTests, SharpeningDrawsNoRimAlongSoftEdges)
{
    // A disc of one colour whose edge fades out over eight pixels, on a transparent layer: its
    // colour is the same everywhere, so there is no detail to sharpen, at the edge as much as
    // inside. The adjusted part is a region of the layer, as in a render. Counting the
    // transparent surround as black lit the edge up by up to 12 levels.
    const cv::Vec3b colours[] = { { 197, 197, 197 }, { 40, 30, 20 }, { 230, 60, 40 } };
    const double sharpnesses[] = { RecipeFields::sharpness.step, 1, RecipeFields::sharpness.maximum };
    for (const cv::Vec3b& colour : colours) {
        cv::Mat layer = uniform(72, 72, { 0, 0, 0, 0 });
        for (int y = 0; y < layer.rows; ++y)
            for (int x = 0; x < layer.cols; ++x) {
                // Distance from the pixel centre to (36, 36); alpha is 255 within 18, falls
                // linearly to 0 at 26, so distance 22 gives 0.5 and alpha 128.
                const double distance = std::hypot(x + 0.5 - 36, y + 0.5 - 36);
                const int alpha = int(std::lround(255 * std::clamp((26 - distance) / 8, 0.0, 1.0)));
                auto& pixel = layer.at<cv::Vec4b>(y, x);
                for (int c = 0; c < 3; ++c)
                    pixel[c] = std::uint8_t(std::lround(colour[c] * alpha / 255.0));
                pixel[3] = std::uint8_t(alpha);
            }
        for (const double sharpness : sharpnesses) {
            SCOPED_TRACE(testing::Message() << "colour " << colour << ", sharpness " << sharpness);
            cv::Mat image = layer.clone();
            SubjectAdjustments sharp;
            sharp.sharpness = sharpness;
            // region is a view into image, so apply writes through; the disc spans 10 to 62 and
            // lies inside the region, while the surround outside stays transparent.
            cv::Mat region = image(cv::Rect(6, 6, 60, 60));
            sharp.apply(region);
            cv::Mat difference;
            cv::absdiff(image, layer, difference);
            // Rounding to whole levels, times the gain, is all that may change.
            EXPECT_LE(cv::norm(difference, cv::NORM_INF), 2);
        }
    }
}

TEST(SubjectAdjustmentsTests, NoiseReductionSmoothsGrainButKeepsEdges)
{
    cv::Mat image = uniform(64, 64, { 100, 100, 100, 255 });
    image(cv::Rect(32, 0, 32, 64)).setTo(cv::Scalar(220, 220, 220, 255));
    std::mt19937 random(3);
    for (auto& pixel : cv::Mat_<cv::Vec4b>(image)) {
        // Grain from -4 to 4, the same on all three channels; 100 - 4 and 220 + 4 cannot wrap.
        const int grain = int(random() % 9) - 4;
        for (int c = 0; c < 3; ++c)
            pixel[c] = std::uint8_t(pixel[c] + grain);
    }
    const auto deviation = [](const cv::Mat& patch) {
        cv::Scalar mean;
        cv::Scalar spread;
        cv::meanStdDev(patch, mean, spread);
        return spread[0];
    };
    // The patch spans columns 4 to 27, away from the edge at column 32, so it measures grain
    // alone.
    const double grainBefore = deviation(image(cv::Rect(4, 4, 24, 56)));
    SubjectAdjustments smooth;
    smooth.noiseLevel = 0.05;
    smooth.apply(image);
    EXPECT_LT(deviation(image(cv::Rect(4, 4, 24, 56))), grainBefore * 0.7);
    // Columns 31 and 32 sit either side of the edge; each must stay near its own level, which
    // rules out blurring across it.
    EXPECT_LT(image.at<cv::Vec4b>(30, 31)[0], 110);
    EXPECT_GT(image.at<cv::Vec4b>(30, 32)[0], 210);
}

} // namespace
} // namespace corvia
