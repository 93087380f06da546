/*
 * Tests RasterImage's brush strokes and heal. The tests cover which strokes it refuses, the exact
 * pixels a stamp and a stroke clear, and how restore and heal set pixels. They also check that a
 * refused, oversized or cancelled call leaves the picture as it was. As the worked pixel counts
 * show, the radius is a fraction of the shorter side and the points are fractions of width and
 * height. clearedBy reads each pixel's fourth byte as alpha to find what an erase stroke cleared,
 * and maskOf marks the pixels heal should fill.
 */
#include "RasterImage.h"

#include "BrushStroke.h"
#include "Cancellation.h"
#include "PhotoError.h"
#include "RasterFixtures.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>

using namespace corvia;
using namespace RasterFixtures;

namespace {

constexpr QRgb opaqueGrey = qRgb(128, 128, 128);

BrushStroke stroke(QList<PhotoPoint> points, double radius, BrushMode mode = BrushMode::erase)
{
    return { std::move(points), radius, mode };
}

// The pixels a stroke cleared, as a mask.
std::vector<bool> clearedBy(const BrushStroke& brush, int width, int height)
{
    // An opaque grey picture that is its own original, so any alpha of 0 afterwards is the
    // stroke's doing.
    RasterImage raster(filled(width, height, opaqueGrey, QImage::Format_RGB32));
    raster.apply(brush, raster);
    std::vector<bool> cleared(std::size_t(width * height));
    for (int i = 0; i < width * height; ++i)
        cleared[std::size_t(i)] = raster.pixels()[std::size_t(i) * 4 + 3] == 0;
    return cleared;
}

std::vector<std::uint8_t> maskOf(int width, int height, QList<QPoint> points)
{
    // Row-major, one byte per pixel, 1 where heal should fill; a repeated point marks the same
    // pixel again.
    std::vector<std::uint8_t> mask(std::size_t(width * height), 0);
    for (const QPoint& point : points)
        mask[std::size_t(point.y() * width + point.x())] = 1;
    return mask;
}

} // namespace

TEST(BrushTests, refusesStrokesOutsideTheSupportedRange)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const RasterImage image(filled(50, 40, opaqueGrey, QImage::Format_RGB32));
    const RasterImage smaller(filled(49, 40, opaqueGrey, QImage::Format_RGB32));
    struct Case {
        const char* name;
        BrushStroke brush;
        const RasterImage& original;
        bool accepted;
    };
    // The radius must lie in [0.002, 0.2] and every point in [0, 1] on both axes, bounds included.
    // One bad point refuses the whole stroke, as the x = 1.0001 case shows behind a valid first
    // point.
    const Case cases[] = {
        { "smallest radius", stroke({ { 0.5, 0.5 } }, 0.002), image, true },
        { "largest radius", stroke({ { 0.5, 0.5 } }, 0.2), image, true },
        { "x = 1 and y = 0", stroke({ { 1, 0 } }, 0.05), image, true },
        { "radius 0.0019", stroke({ { 0.5, 0.5 } }, 0.0019), image, false },
        { "radius 0.21", stroke({ { 0.5, 0.5 } }, 0.21), image, false },
        { "radius NaN", stroke({ { 0.5, 0.5 } }, nan), image, false },
        { "no points", stroke({}, 0.05), image, false },
        { "x = 1.0001", stroke({ { 0.5, 0.5 }, { 1.0001, 0.5 } }, 0.05), image, false },
        { "y below 0", stroke({ { 0.5, -0.01 } }, 0.05), image, false },
        { "x NaN", stroke({ { nan, 0.5 } }, 0.05), image, false },
        { "original of another size", stroke({ { 0.5, 0.5 } }, 0.05), smaller, false },
    };
    for (const Case& c : cases) {
        RasterImage target = image;
        if (c.accepted) {
            EXPECT_NO_THROW(target.apply(c.brush, c.original)) << c.name;
            continue;
        }
        // A refused stroke must throw PhotoError of kind invalidRecipe and leave target unchanged,
        // which is checked for every case.
        try {
            target.apply(c.brush, c.original);
            ADD_FAILURE() << c.name << " accepted";
        } catch (const PhotoError& error) {
            EXPECT_EQ(error.kind(), PhotoError::Kind::invalidRecipe) << c.name;
        }
        EXPECT_EQ(target, image) << c.name;
    }
}

TEST(BrushTests, stampsAreHardEdgedDiscsOfAtLeastOnePixel)
{
    // Radius 0.1 on 100 × 100 is r = 10: exactly the 317 pixels within 10 of (50, 50).
    const std::vector<bool> disc = clearedBy(stroke({ { 0.5, 0.5 } }, 0.1), 100, 100);
    EXPECT_EQ(std::count(disc.begin(), disc.end(), true), 317);
    // Every pixel is checked against x² + y² ≤ 100 around the centre, not just the count.
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 100; ++x)
            ASSERT_EQ(disc[std::size_t(y * 100 + x)], (x - 50) * (x - 50) + (y - 50) * (y - 50) <= 100)
                << x << "," << y;

    // Radius 0.002: r = 1.6 on 1000 × 800 (a 3 × 3 square), r = 1 on 300 × 300 (a plus sign).
    const std::vector<bool> large = clearedBy(stroke({ { 0.5, 0.5 } }, 0.002), 1000, 800);
    // 0.002 × 800 = 1.6, so the eight neighbours at distance √2 are inside and those at 2 are not.
    EXPECT_EQ(std::count(large.begin(), large.end(), true), 9);
    const std::vector<bool> small = clearedBy(stroke({ { 0.5, 0.5 } }, 0.002), 300, 300);
    // 0.002 × 300 = 0.6 is raised to one pixel, which reaches only the four direct neighbours.
    EXPECT_EQ(std::count(small.begin(), small.end(), true), 5);
}

TEST(BrushTests, aStrokePaintsAnUnbrokenBandAlongItsPath)
{
    // r = 5 along y = 50 from x = 20 to x = 180, stamps at most 2.5 pixels apart.
    const std::vector<bool> band = clearedBy(stroke({ { 0.1, 0.5 }, { 0.9, 0.5 } }, 0.05), 200, 100);
    for (int y = 0; y < 100; ++y) {
        for (int x = 0; x < 200; ++x) {
            // The clamp gives the nearest point of the segment, so distance is how far the pixel
            // lies from the path. Pixels between 4.5 and 5 are not checked, as the stamp spacing
            // may leave scallops there.
            const double along = std::clamp(double(x), 20.0, 180.0);
            const double distance = std::hypot(x - along, y - 50.0);
            if (distance <= 4.5) {
                ASSERT_TRUE(band[std::size_t(y * 200 + x)]) << x << "," << y;
            }
            if (distance > 5) {
                ASSERT_FALSE(band[std::size_t(y * 200 + x)]) << x << "," << y;
            }
        }
    }
}

TEST(BrushTests, restoreCopiesTheOriginalBackIncludingAlpha)
{
    const RasterImage original(filled(40, 40, qRgb(200, 100, 50), QImage::Format_RGB32));
    RasterImage cutOut(filled(40, 40, qRgba(0, 0, 0, 0)));
    // r is 0.1 × 40 = 4 around (20, 20): (24, 20) is on the rim and takes the original's opaque
    // pixel, (25, 20) is outside and stays transparent.
    cutOut.apply(stroke({ { 0.5, 0.5 } }, 0.1, BrushMode::restore), original);

    EXPECT_EQ(pixelAt(cutOut, 20, 20), (std::array<int, 4> { 200, 100, 50, 255 }));
    EXPECT_EQ(pixelAt(cutOut, 24, 20), (std::array<int, 4> { 200, 100, 50, 255 }));
    EXPECT_EQ(pixelAt(cutOut, 25, 20), (std::array<int, 4> { 0, 0, 0, 0 }));
    EXPECT_EQ(pixelAt(cutOut, 0, 0), (std::array<int, 4> { 0, 0, 0, 0 }));
}

TEST(BrushTests, healAveragesTheSettledNeighboursRoundedDown)
{
    RasterImage grey(filled(9, 9, opaqueGrey, QImage::Format_RGB32));
    // Changes only the first byte of pixel (4, 4); heal must ignore the marked pixel's own value.
    grey.pixels()[(4 * 9 + 4) * 4] = 7; // a blemish
    grey.heal(maskOf(9, 9, { { 4, 4 } }));
    EXPECT_EQ(pixelAt(grey, 4, 4), (std::array<int, 4> { 128, 128, 128, 255 }));

    QImage picture = filled(9, 9, qRgb(255, 255, 255), QImage::Format_RGB32);
    picture.setPixel(3, 4, qRgb(0, 0, 0));
    picture.setPixel(4, 4, qRgb(10, 200, 30));
    RasterImage blackOnTheLeft(picture);
    blackOnTheLeft.heal(maskOf(9, 9, { { 4, 4 } }));
    // Only the four direct neighbours count: three white and one black give 765 / 4 = 191.25,
    // rounded down to 191, where eight neighbours would give 223.
    EXPECT_EQ(pixelAt(blackOnTheLeft, 4, 4), (std::array<int, 4> { 191, 191, 191, 255 }));
}

TEST(BrushTests, healFillsRingByRingFromTheStateBeforeEachPass)
{
    // Two marked pixels side by side between 90 and 30: both sit on the first ring and each
    // sees only its own settled neighbour, not the other's new value.
    QImage row = filled(9, 1, qRgb(0, 0, 0), QImage::Format_RGB32);
    row.setPixel(2, 0, qRgb(90, 90, 90));
    row.setPixel(5, 0, qRgb(30, 30, 30));
    RasterImage raster(row);
    // Had pixel 4 seen pixel 3's new 90, it would get (90 + 30) / 2 = 60 instead of 30.
    raster.heal(maskOf(9, 1, { { 3, 0 }, { 4, 0 } }));
    EXPECT_EQ(pixelAt(raster, 3, 0)[0], 90);
    EXPECT_EQ(pixelAt(raster, 4, 0)[0], 30);

    // A plus of five: the arms take the grey around them, then the centre takes the arms.
    RasterImage plus(filled(20, 20, opaqueGrey, QImage::Format_RGB32));
    // r = 0.05 × 20 = 1 clears a plus of five; the heal stroke then takes the erased raster as its
    // original and must bring back opaque grey, alpha included.
    plus.apply(stroke({ { 0.5, 0.5 } }, 0.05, BrushMode::erase), plus);
    plus.apply(stroke({ { 0.5, 0.5 } }, 0.05, BrushMode::heal), plus);
    EXPECT_EQ(plus, RasterImage(filled(20, 20, opaqueGrey, QImage::Format_RGB32)));
}

TEST(BrushTests, healRefusesAThirdOfThePictureAndChangesNothingWhenItStops)
{
    const RasterImage picture(filled(3, 3, opaqueGrey, QImage::Format_RGB32));
    RasterImage tooMuch = picture;
    try {
        // Three of nine pixels is refused, while the two healed below are accepted, so the limit
        // lies above two ninths.
        tooMuch.heal(maskOf(3, 3, { { 0, 0 }, { 1, 0 }, { 2, 0 } }));
        FAIL() << "healed a third of the picture";
    } catch (const PhotoError& error) {
        EXPECT_STREQ(error.what(), "Retouch a smaller area so the tool can sample the surrounding background.");
    }
    EXPECT_EQ(tooMuch, picture);

    RasterImage two = picture;
    // The first bytes of pixels (0, 0) and (1, 0); healing from their grey neighbours brings both
    // back to 128.
    two.pixels()[0] = 0;
    two.pixels()[4] = 0;
    two.heal(maskOf(3, 3, { { 0, 0 }, { 1, 0 } }));
    EXPECT_EQ(two, picture);

    RasterImage cancelled = two;
    cancelled.pixels()[0] = 0;
    const RasterImage before = cancelled;
    std::stop_source stop;
    // The stop is requested before either call, so heal and apply must both throw
    // CancellationError and leave the picture as before.
    stop.request_stop();
    EXPECT_THROW(cancelled.heal(maskOf(3, 3, { { 0, 0 } }), stop.get_token()), Platform::CancellationError);
    EXPECT_THROW(
        cancelled.apply(stroke({ { 0.5, 0.5 } }, 0.1), cancelled, stop.get_token()), Platform::CancellationError);
    EXPECT_EQ(cancelled, before);
}
