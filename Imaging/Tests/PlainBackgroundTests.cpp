#include "RasterImage.h"

#include "Cancellation.h"
#include "PhotoError.h"
#include "RasterFixtures.h"
#include "SyntheticProductScene.h"

#include <opencv2/imgproc.hpp>

#include <gtest/gtest.h>

using namespace corvia;
using namespace RasterFixtures;

namespace {

constexpr QRgb white = qRgb(255, 255, 255);
constexpr QRgb product = qRgb(40, 60, 140);

int alphaAt(const RasterImage& raster, int x, int y)
{
    return pixelAt(raster, x, y)[3];
}

int clearedCount(const RasterImage& raster)
{
    int cleared = 0;
    for (int y = 0; y < raster.height(); ++y)
        for (int x = 0; x < raster.width(); ++x)
            cleared += alphaAt(raster, x, y) == 0;
    return cleared;
}

QImage whiteWithProduct(int width, int height, QRect productArea)
{
    QImage image = filled(width, height, white, QImage::Format_RGB32);
    for (int y = productArea.top(); y <= productArea.bottom(); ++y)
        for (int x = productArea.left(); x <= productArea.right(); ++x)
            image.setPixel(x, y, product);
    return image;
}

PhotoError::Kind failureOf(RasterImage& raster)
{
    try {
        raster.removePlainBackground();
    } catch (const PhotoError& error) {
        return error.kind();
    }
    ADD_FAILURE() << "no error";
    return PhotoError::Kind::processing;
}

} // namespace

TEST(PlainBackgroundTests, clearsTheBorderConnectedBackgroundWithAHardEdge)
{
    // Corners (250,250,250), (255,255,255), (245,246,247), (255,255,255) give the reference
    // white; the darker corner is within 36 on every channel and goes too.
    QImage image = whiteWithProduct(40, 30, QRect(10, 8, 20, 14));
    image.setPixel(0, 0, qRgb(250, 250, 250));
    image.setPixel(0, 29, qRgb(245, 246, 247));
    // Two pixels touching the background: one within 36 of white on every channel goes with
    // it, one 37 away on a single channel stays.
    image.setPixel(9, 15, qRgb(219, 219, 219));
    image.setPixel(30, 15, qRgb(255, 218, 255));
    // A hole of background colour enclosed by the product is not connected to the border.
    image.setPixel(20, 15, white);

    RasterImage raster(image);
    raster.removePlainBackground();

    EXPECT_EQ(clearedCount(raster), 40 * 30 - 20 * 14 - 1);
    EXPECT_EQ(alphaAt(raster, 0, 29), 0);
    EXPECT_EQ(alphaAt(raster, 9, 15), 0);
    EXPECT_EQ(alphaAt(raster, 30, 15), 255);
    EXPECT_EQ(alphaAt(raster, 20, 15), 255);
    EXPECT_EQ(alphaAt(raster, 10, 8), 255);
    const auto cleared = raster.pixels().subspan(0, 4);
    EXPECT_TRUE(std::all_of(cleared.begin(), cleared.end(), [](std::uint8_t byte) { return byte == 0; }));
}

TEST(PlainBackgroundTests, removesOnlyBetweenOneAndNinetySevenPercent)
{
    struct Case {
        const char* name;
        QImage image;
        bool removed;
    };
    // 10,000 pixels each. In a single row only the two ends reach the border, so the share of
    // background is set exactly by how long they are.
    const auto row
        = [](int left, int right) { return whiteWithProduct(10'000, 1, QRect(left, 0, 10'000 - left - right, 1)); };
    QImage justOver97 = whiteWithProduct(100, 100, QRect(40, 35, 10, 30));
    justOver97.setPixel(40, 35, white);
    const Case cases[] = {
        { "exactly 97%", whiteWithProduct(100, 100, QRect(40, 35, 10, 30)), true },
        { "97.01%", justOver97, false },
        { "exactly 1%", row(50, 50), true },
        { "0.99%", row(50, 49), false },
        { "a plain wall", filled(50, 50, white, QImage::Format_RGB32), false },
        { "a single pixel", filled(1, 1, white, QImage::Format_RGB32), false },
    };
    for (const Case& c : cases) {
        RasterImage raster(c.image);
        const RasterImage before = raster;
        if (c.removed) {
            EXPECT_NO_THROW(raster.removePlainBackground()) << c.name;
            EXPECT_NE(raster, before) << c.name;
        } else {
            EXPECT_EQ(failureOf(raster), PhotoError::Kind::noSubject) << c.name;
            EXPECT_EQ(raster, before) << c.name;
        }
    }
}

TEST(PlainBackgroundTests, refusesABackgroundOfSeveralColors)
{
    QImage image = whiteWithProduct(40, 30, QRect(10, 8, 20, 14));
    image.setPixel(39, 29, qRgb(92, 60, 32)); // dark wood in the bottom-right corner
    RasterImage raster(image);
    try {
        raster.removePlainBackground();
        FAIL() << "no error";
    } catch (const PhotoError& error) {
        EXPECT_STREQ(error.what(),
            "This background has several colors. Use automatic selection or erase it with the Edges tool.");
    }
    EXPECT_EQ(raster, RasterImage(image));
}

TEST(PlainBackgroundTests, leavesPicturesWithTransparencyAloneAndStopsWhenCancelled)
{
    QImage image = whiteWithProduct(40, 30, QRect(10, 8, 20, 14)).convertToFormat(QImage::Format_ARGB32);
    image.setPixel(20, 15, qRgba(40, 60, 140, 249));
    RasterImage translucent(image);
    translucent.removePlainBackground();
    EXPECT_EQ(translucent, RasterImage(image));

    RasterImage opaque(whiteWithProduct(40, 30, QRect(10, 8, 20, 14)));
    const RasterImage before = opaque;
    std::stop_source stop;
    stop.request_stop();
    EXPECT_THROW(opaque.removePlainBackground(stop.get_token()), Platform::CancellationError);
    EXPECT_EQ(opaque, before);
}

// The automatic cut-out hands a photo to the removal only when its border is one plain
// backdrop; scenes whose colours merely stay near the corners' must not count as one.
TEST(PlainBackgroundTests, tellsAPlainBackdropFromAScene)
{
    const cv::Size size(800, 600);
    const synthetic::Scene onSweep = synthetic::scene(synthetic::Backdrop::plain, synthetic::Product::bottle, size);
    // A sweep with four times the noise of the scenes, as a phone photo in dim light has.
    cv::Mat noisy;
    onSweep.rgba.convertTo(noisy, CV_16SC4);
    cv::Mat noise(size, CV_16SC4);
    cv::RNG(4).fill(noise, cv::RNG::NORMAL, cv::Scalar(0, 0, 0, 0), cv::Scalar(8, 8, 8, 0));
    noisy += noise;
    noisy.convertTo(noisy, CV_8UC4);
    // A table top across the bottom third: two backdrops, not one.
    cv::Mat onTable = onSweep.rgba.clone();
    onTable(cv::Rect(0, 400, 800, 200)).setTo(cv::Scalar(120, 90, 60, 255));

    const struct {
        const char* name;
        cv::Mat rgba;
        bool plain;
    } cases[] = {
        { "product on a sweep", onSweep.rgba, true },
        { "noisy sweep", noisy, true },
        // The bottle's base is cut off by the bottom edge.
        { "product running off the frame", onSweep.rgba(cv::Rect(0, 0, 800, 470)).clone(), true },
        { "a table top below", onTable, false },
        { "meadow", synthetic::landscape(synthetic::Landscape::meadow, size), false },
        { "forest path", synthetic::landscape(synthetic::Landscape::forestPath, size), false },
    };
    for (const auto& c : cases)
        EXPECT_EQ(RasterImage(synthetic::imageOf(c.rgba)).hasPlainBorder(), c.plain) << c.name;
    EXPECT_TRUE(RasterImage(filled(1, 1, white)).hasPlainBorder());
}
