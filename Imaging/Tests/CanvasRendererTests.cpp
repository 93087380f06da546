/*
 * Renders a synthetic bottle cut-out through CanvasRenderer and judges the results by their
 * pixels. render returns encoded bytes in the requested format, which the tests decode;
 * renderLayer returns the subject or overlay layer as an image at a limited preview size. The
 * tests cover background handling, shadow, caption and logo placement, size limits, the accuracy
 * of the background resample and the errors thrown for bad input. All renderers within one test
 * share the fixture's SubjectCache, and a last test compares three renders with stored golden PNGs
 * within a tolerance.
 */
#include "CanvasRenderer.h"

#include "Cancellation.h"
#include "CanvasGeometry.h"
#include "CanvasPainting.h"
#include "DrawnCutouts.h"
#include "PhotoError.h"
#include "RasterImage.h"
#include "SubjectCache.h"
#include "TestFiles.h"

#include <QDir>
#include <QLinearGradient>
#include <QPainter>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <random>
#include <stop_token>

namespace corvia {
namespace {

// Converts to RasterImage::pixelFormat before encoding, so every fixture reaches the encoder in
// one layout whatever format it was drawn in.
QByteArray png(const QImage& image)
{
    return RasterImage::encode(image.convertToFormat(RasterImage::pixelFormat), PhotoExportFormat::png);
}

// Left at the default colour, the image is all zero bytes, which visibleBounds and
// fullyTransparent treat as empty.
QImage blank(int width, int height, QColor color = Qt::transparent)
{
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(color);
    return image;
}

// An opaque 640 × 360 scene: a vertical gradient with a flat band over the lowest 110 rows, used
// as the background picture in a golden render.
QImage scenery()
{
    QImage image = blank(640, 360, Qt::white);
    QPainter painter(&image);
    QLinearGradient sky(0, 0, 0, 360);
    sky.setColorAt(0, QColor(120, 170, 230));
    sky.setColorAt(0.6, QColor(250, 220, 180));
    sky.setColorAt(1, QColor(160, 120, 80));
    painter.fillRect(image.rect(), sky);
    painter.fillRect(QRect(0, 250, 640, 110), QColor(150, 110, 75));
    return image;
}

// The rounded rectangle fills the whole 200 × 100 image, so its visible bounds mark exactly where
// the logo landed, and its 2:1 shape matches the logo rectangle worked in the geometry tests.
QImage badge()
{
    QImage image = blank(200, 100);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(QColor(235, 120, 30));
    painter.setPen(Qt::NoPen);
    painter.drawRoundedRect(QRectF(0, 0, 200, 100), 20, 20);
    painter.setBrush(Qt::white);
    painter.drawEllipse(QRectF(20, 20, 60, 60));
    return image;
}

// The 4096 limit is above every canvas rendered here, so decoding never shrinks a render before it
// is checked.
QImage decoded(const QByteArray& data)
{
    return RasterImage::decode(data, 4096);
}

// The smallest rectangle of pixels with alpha of at least 9.
QRect visibleBounds(const QImage& image)
{
    return RasterImage(image).contentBounds();
}

// Every byte, colour and alpha alike, must be zero, so a clear pixel that still carries colour
// fails.
bool fullyTransparent(const QImage& image)
{
    const RasterImage bitmap(image);
    const auto pixels = bitmap.pixels();
    return std::all_of(pixels.begin(), pixels.end(), [](std::uint8_t byte) { return byte == 0; });
}

// Returns the kind of the PhotoError that the call throws; any other exception propagates. When
// nothing is thrown it records a failure and returns processing, a kind that none of the
// expectations in this file asks for.
template <typename Call> PhotoError::Kind photoErrorOf(Call&& call)
{
    try {
        call();
    } catch (const PhotoError& error) {
        return error.kind();
    }
    ADD_FAILURE() << "the render succeeded";
    return PhotoError::Kind::processing;
}

// gtest builds a fresh fixture for each test, so the SubjectCache is shared only by the renderers
// made within one test.
class CanvasRendererTests : public ::testing::Test {
protected:
    // Renders the fixture's bottle with an empty stop token, which can never be stopped. By
    // default the output is a PNG at the recipe's full canvas size, with no background picture and
    // no logo.
    QByteArray render(const EditRecipe& recipe, PhotoExportFormat format = PhotoExportFormat::png,
        std::optional<int> maximumDimension = std::nullopt, const std::optional<QByteArray>& background = std::nullopt,
        const std::optional<QByteArray>& logo = std::nullopt)
    {
        return CanvasRenderer(m_subjects).render(m_bottle, background, logo, recipe, format, maximumDimension, {});
    }

    QImage layer(PreviewLayer which, const EditRecipe& recipe, int maximumDimension,
        const std::optional<QByteArray>& logo = std::nullopt)
    {
        return CanvasRenderer(m_subjects).renderLayer(which, m_bottle, logo, recipe, maximumDimension, {});
    }

    SubjectCache m_subjects;
    // Encoded once per test and passed as the subject of every render.
    const QByteArray m_bottle = png(synthetic::bottleCutout());
};

TEST_F(CanvasRendererTests, JpegIsWhiteWhereTransparentPngIsClear)
{
    EditRecipe recipe;
    recipe.background = PhotoBackground::transparent;
    recipe.canvas = { 256, 256 };
    const QImage jpeg = decoded(render(recipe, PhotoExportFormat::jpeg));
    const QImage clear = decoded(render(recipe, PhotoExportFormat::png));
    // With nothing behind the subject, the JPEG's corners must come out at 250 or more, which
    // allows for compression error, while the PNG keeps the same corners fully clear.
    for (const QPoint corner : { QPoint(2, 2), QPoint(253, 2), QPoint(2, 253), QPoint(253, 253) }) {
        const QRgb white = jpeg.pixel(corner);
        EXPECT_GE(qRed(white), 250);
        EXPECT_GE(qGreen(white), 250);
        EXPECT_GE(qBlue(white), 250);
        EXPECT_EQ(qAlpha(clear.pixel(corner)), 0);
    }
    // The subject is there in both: the bottle's green neck.
    EXPECT_EQ(qAlpha(clear.pixel(128, 60)), 255);
    EXPECT_LT(qRed(jpeg.pixel(128, 60)), 150);
    EXPECT_GT(qGreen(jpeg.pixel(128, 60)), 150);
}

TEST_F(CanvasRendererTests, OriginalBackgroundPlacesTheWholePhotoWithoutShadow)
{
    EditRecipe recipe;
    recipe.canvas = { 400, 400 };
    recipe.scale = 1;

    recipe.background = PhotoBackground::original;
    const QImage plain = layer(PreviewLayer::subject, recipe, 400);
    // The 300 × 400 picture fits the height; its 40-pixel margins stay in, so the bottle stops
    // 40 pixels short of the canvas edges.
    EXPECT_EQ(visibleBounds(plain), QRect(110, 40, 180, 320));
    recipe.shadow = 0.5;
    EXPECT_EQ(layer(PreviewLayer::subject, recipe, 400), plain) << "no shadow under an original photo";

    recipe.background = PhotoBackground::white;
    recipe.shadow = 0;
    // The cut-out is cropped to the bottle (180 × 320), which then fits the height.
    const QRect cropped = visibleBounds(layer(PreviewLayer::subject, recipe, 400));
    EXPECT_EQ(cropped.top(), 0);
    EXPECT_EQ(cropped.bottom(), 399);
    EXPECT_NEAR(cropped.width(), 225, 1);
    EXPECT_NEAR(cropped.center().x(), 200, 1);
    recipe.shadow = 0.5;
    // The bottle spans x 87.5 to 312.5, so column 80 lies clear of it and any alpha there is
    // shadow.
    EXPECT_GT(qAlpha(layer(PreviewLayer::subject, recipe, 400).pixel(80, 200)), 0) << "soft shadow beside the bottle";
}

TEST_F(CanvasRendererTests, ShadowLiesUnderTheSubjectAndFollowsItsAmount)
{
    EditRecipe recipe;
    recipe.canvas = { 400, 400 };
    recipe.background = PhotoBackground::white;
    recipe.scale = 0.6;
    // Sets recipe.shadow before each render, then reads alpha at (200, 325), five pixels below the
    // bottle, where only shadow can be.
    const auto shadeBelow = [&](double amount) {
        recipe.shadow = amount;
        return qAlpha(layer(PreviewLayer::subject, recipe, 400).pixel(200, 325));
    };
    // The bottle ends at 200 + 0.6 × 200 = 320; the contact shadow reaches a few pixels lower.
    EXPECT_EQ(shadeBelow(0), 0);
    const int light = shadeBelow(0.3);
    const int dark = shadeBelow(1);
    // Only a floor and the ordering are checked, not exact values, so the way the shadow is drawn
    // can change without breaking the test.
    EXPECT_GT(light, 20);
    EXPECT_GT(dark, light);
    // Black shadow: colour stays zero where only shadow is.
    recipe.shadow = 1;
    EXPECT_EQ(qRed(layer(PreviewLayer::subject, recipe, 400).pixel(200, 325)), 0);
}

TEST_F(CanvasRendererTests, LongCaptionShrinksToNinetyPercentOfTheWidth)
{
    EditRecipe recipe;
    recipe.captionSize = 0.1;
    recipe.caption = QStringLiteral("Hand-thrown stoneware mug with a speckled glaze, 350 ml");
    // The default 2048 × 2048 canvas limited to 1000 gives the 1000 × 1000 layer; a caption size
    // of 0.1 then means a 100-pixel font.
    const QImage overlay = layer(PreviewLayer::overlay, recipe, 1000);
    ASSERT_EQ(overlay.size(), QSize(1000, 1000));
    const QRect inked = visibleBounds(overlay);
    // Ninety percent of 1000 is 900, and two extra pixels allow for antialiased edges. The lower
    // bound of 860 shows the text was shrunk to about that width and no further.
    EXPECT_LE(inked.width(), 902);
    EXPECT_GE(inked.width(), 860);
    EXPECT_NEAR(inked.center().x(), 500, 3);
    // The baseline is at 0.9 of the height: capitals sit on it, nothing hangs far below.
    EXPECT_LE(inked.bottom(), 900 + 15);

    recipe.caption = QStringLiteral("HUT");
    const QRect shortInk = visibleBounds(layer(PreviewLayer::overlay, recipe, 1000));
    // Far narrower than 900 pixels, so captionFit leaves the text at scale 1.
    EXPECT_LT(shortInk.width(), 300);
    EXPECT_NEAR(shortInk.center().x(), 500, 3);
    // Drawn at full size: a capital of a 100-pixel font is about 70 pixels tall.
    EXPECT_NEAR(shortInk.height(), 72, 6);
    // Row 899 is the last row above the baseline at 900, which is where the capitals end.
    EXPECT_NEAR(shortInk.bottom(), 899, 2);
}

TEST_F(CanvasRendererTests, OverlayWithoutCaptionOrLogoIsFullyTransparentAtTheLimitedSize)
{
    EditRecipe recipe;
    recipe.canvas = { 2048, 1536 };
    // Logo data without a logo asset in the recipe is ignored.
    const QImage overlay = layer(PreviewLayer::overlay, recipe, 500, png(badge()));
    // 2048 × 1536 limited to 500 on its longer side gives 500 × 375.
    EXPECT_EQ(overlay.size(), QSize(500, 375));
    EXPECT_TRUE(fullyTransparent(overlay));
}

TEST_F(CanvasRendererTests, LogoLandsOnItsWorkedRectangle)
{
    EditRecipe recipe;
    recipe.logoAsset = QStringLiteral("logo.png");
    // The default canvas is 2048 square, so a 2048 limit leaves it unshrunk and the rectangle
    // worked in the geometry tests applies unchanged.
    const QImage overlay = layer(PreviewLayer::overlay, recipe, 2048, png(badge()));
    // 368.64 × 184.32 centred at (1740.8, 245.76).
    const QRect logo = visibleBounds(overlay);
    EXPECT_NEAR(logo.left(), 1556.48, 1.5);
    // QRect's right and bottom are inclusive, so one is added to compare them with the rectangle's
    // far edges. The 1.5-pixel tolerance allows for antialiasing.
    EXPECT_NEAR(logo.right() + 1, 1925.12, 1.5);
    EXPECT_NEAR(logo.top(), 153.6, 1.5);
    EXPECT_NEAR(logo.bottom() + 1, 337.92, 1.5);

    // A recipe with a logo asset but no logo data simply has none.
    EXPECT_TRUE(fullyTransparent(layer(PreviewLayer::overlay, recipe, 256)));
}

TEST_F(CanvasRendererTests, PreviewRendersAtTheLimitedCanvasSize)
{
    EditRecipe recipe;
    recipe.canvas = { 2048, 1536 };
    // render and renderLayer apply the same limit: 2048 × 1536 at 1000 becomes 1000 × 750 for
    // both.
    EXPECT_EQ(decoded(render(recipe, PhotoExportFormat::png, 1000)).size(), QSize(1000, 750));
    EXPECT_EQ(layer(PreviewLayer::subject, recipe, 1000).size(), QSize(1000, 750));
    recipe.canvas = { 320, 200 };
    EXPECT_EQ(decoded(render(recipe, PhotoExportFormat::jpeg)).size(), QSize(320, 200));
}

TEST_F(CanvasRendererTests, SubjectEnlargedPastTheCanvasIsCutOffAtItsEdges)
{
    EditRecipe recipe;
    recipe.canvas = { 300, 200 };
    recipe.background = PhotoBackground::transparent;
    recipe.scale = 2;
    recipe.position = { 1, 0 };
    // Position (1, 0) is the canvas's top-right corner, since positions are measured from the top
    // left.
    const QImage corner = layer(PreviewLayer::subject, recipe, 300);
    // Centred on the top-right corner, 800 pixels tall: its lower-left quarter covers the
    // top-right of the canvas.
    EXPECT_EQ(visibleBounds(corner).topRight(), QPoint(299, 0));
    EXPECT_EQ(qAlpha(corner.pixel(299, 0)), 255);
    // The opposite corner, at the bottom left, stays clear.
    EXPECT_EQ(qAlpha(corner.pixel(2, 198)), 0);
}

TEST_F(CanvasRendererTests, SharpeningLeavesNoSeamWhereTheCanvasCutsTheSubjectOff)
{
    // A flat grey photo enlarged past every edge of the canvas has no detail to sharpen, at
    // the canvas's edges as much as inside.
    EditRecipe recipe;
    recipe.canvas = { 200, 160 };
    recipe.scale = 2;
    recipe.sharpness = 2;
    // At scale 2 the square photo first fits the 160-pixel height and then doubles to 320 × 320,
    // covering the whole 200 × 160 canvas.
    const QByteArray grey = png(blank(100, 100, QColor(128, 128, 128)));
    const QImage rendered
        = decoded(CanvasRenderer(m_subjects).render(grey, {}, {}, recipe, PhotoExportFormat::png, {}, {}));
    ASSERT_EQ(rendered.size(), QSize(200, 160));
    const RasterImage bitmap(rendered);
    const auto pixels = bitmap.pixels();
    // Steps four bytes at a time, so only the first byte of each pixel is compared. Any halo left
    // by sharpening at the canvas edge would move that byte off 128.
    for (std::size_t i = 0; i < pixels.size(); i += 4)
        ASSERT_EQ(pixels[i], 128) << "pixel " << i / 4;
}

TEST_F(CanvasRendererTests, EnlargedBackgroundIsAnExactlyRoundedBilinearResample)
{
    // A picture of random translucent pixels (the sharpest detail there is) filled into the
    // canvas, compared with bilinear samples worked out in floating point: pixel centres map
    // onto pixel centres and the edge pixels repeat. Dropping the fractions of the sums left
    // the result about 0.8 levels darker on average, and up to 3 levels off.
    QImage picture(41, 29, RasterImage::pixelFormat);
    std::mt19937 random(11);
    for (int y = 0; y < picture.height(); ++y) {
        uchar* pixel = picture.scanLine(y);
        for (int x = 0; x < picture.width(); ++x, pixel += 4) {
            // Columns 0 to 29 are opaque and the rest take random alpha, so both kinds of pixel go
            // through the resample.
            pixel[3] = uchar(x < 30 ? 255 : random() % 256);
            for (int c = 0; c < 3; ++c)
                pixel[c] = uchar(random() % (pixel[3] + 1));
        }
    }
    const QSize canvasSize(300, 200);
    // For the 41 × 29 picture on a 300 × 200 canvas the width decides the fill: 300 wide, about
    // 212.2 tall, at y about −6.1. The second target overhangs every edge by fractional amounts.
    const QRectF targets[] = {
        CanvasGeometry({ canvasSize.width(), canvasSize.height() }).fillRect(picture.size()),
        QRectF(-13.3, -7.6, 330.7, 215.2),
    };
    for (const QRectF& target : targets) {
        SCOPED_TRACE(testing::Message() << target.x() << ", " << target.y() << ", " << target.width() << " × "
                                        << target.height());
        QImage canvas = blank(canvasSize.width(), canvasSize.height()).convertToFormat(RasterImage::pixelFormat);
        CanvasPainting::drawFill(canvas, picture, target);

        // Maps a canvas pixel centre back into the picture and blends its four neighbours. For the
        // first target, x = 0 gives sx = 0.5 × 41 / 300 − 0.5 ≈ −0.43, so x0 is −1 and clamps to
        // 0, as does x0 + 1; the edge pixel therefore repeats.
        const auto sample = [&](int x, int y, int c) {
            const auto clamped = [](double v, int size) { return std::clamp(int(v), 0, size - 1); };
            const double sx = (x + 0.5 - target.x()) * picture.width() / target.width() - 0.5;
            const double sy = (y + 0.5 - target.y()) * picture.height() / target.height() - 0.5;
            const double fx = sx - std::floor(sx);
            const double fy = sy - std::floor(sy);
            const auto at = [&](double px, double py) {
                const uchar* row = picture.constScanLine(clamped(py, picture.height()));
                return double(row[clamped(px, picture.width()) * 4 + c]);
            };
            const double x0 = std::floor(sx);
            const double y0 = std::floor(sy);
            return (at(x0, y0) * (1 - fx) + at(x0 + 1, y0) * fx) * (1 - fy)
                + (at(x0, y0 + 1) * (1 - fx) + at(x0 + 1, y0 + 1) * fx) * fy;
        };
        double total = 0;
        double worst = 0;
        for (int y = 0; y < canvas.height(); ++y)
            for (int x = 0; x < canvas.width(); ++x)
                for (int c = 0; c < 4; ++c) {
                    // Errors are summed with their sign, so a bias shows in the mean, while the
                    // worst absolute error under 0.6 allows little more than rounding to the
                    // nearest level.
                    const double error = canvas.constScanLine(y)[x * 4 + c] - sample(x, y, c);
                    total += error;
                    worst = std::max(worst, std::abs(error));
                }
        EXPECT_NEAR(total / (canvas.width() * canvas.height() * 4), 0, 0.02);
        EXPECT_LT(worst, 0.6);
    }
}

TEST_F(CanvasRendererTests, BadInputFailsWithItsError)
{
    EditRecipe picture;
    // An image background with no picture data fails as a missing asset; data that does not decode
    // fails as an unreadable image.
    picture.background = PhotoBackground::image;
    picture.canvas = { 128, 128 };
    EXPECT_EQ(photoErrorOf([&] { render(picture); }), PhotoError::Kind::missingAsset);
    EXPECT_EQ(photoErrorOf([&] { render(picture, PhotoExportFormat::png, std::nullopt, QByteArray("not a picture")); }),
        PhotoError::Kind::unreadableImage);

    EditRecipe recipe;
    recipe.scale = 5;
    EXPECT_EQ(photoErrorOf([&] { render(recipe); }), PhotoError::Kind::invalidRecipe);
    recipe = {};
    // A 10 × 10 canvas and a preview limit of 0 are both refused as invalid dimensions.
    recipe.canvas = { 10, 10 };
    EXPECT_EQ(photoErrorOf([&] { layer(PreviewLayer::overlay, recipe, 100); }), PhotoError::Kind::invalidDimensions);
    recipe = {};
    EXPECT_EQ(photoErrorOf([&] { layer(PreviewLayer::subject, recipe, 0); }), PhotoError::Kind::invalidDimensions);
    EXPECT_EQ(photoErrorOf([&] {
        CanvasRenderer(m_subjects).render("garbage", {}, {}, recipe, PhotoExportFormat::png, 64, {});
    }),
        PhotoError::Kind::unreadableImage);

    std::stop_source cancelled;
    // Stop is requested before rendering starts. CancellationError is not a PhotoError, so
    // photoErrorOf would let it propagate, and EXPECT_THROW checks for it instead.
    cancelled.request_stop();
    EXPECT_THROW(
        CanvasRenderer(m_subjects).render(m_bottle, {}, {}, recipe, PhotoExportFormat::png, 64, cancelled.get_token()),
        Platform::CancellationError);
}

// Golden renders, stored as PNG so they can be looked at. Set CORVIA_UPDATE_GOLDENS=1 to
// rewrite them after an intended change; a mismatch leaves the actual render in the
// temporary folder beside the expected file's name.
struct Golden {
    const char* name;
    // Produces the image to compare, given a renderer made fresh for that golden.
    std::function<QImage(CanvasRenderer&)> render;
};

void expectMatchesGolden(const QImage& actual, const QString& name)
{
    const QString path = QStringLiteral(CORVIA_TEST_FIXTURES "/") + name;
    if (qEnvironmentVariableIntValue("CORVIA_UPDATE_GOLDENS") == 1) {
        Platform::testing::writeFile(path, png(actual));
        return;
    }
    const QByteArray golden = Platform::testing::readFile(path);
    // An empty read means the golden file is missing or empty, so the check stops before
    // comparing.
    ASSERT_FALSE(golden.isEmpty()) << path.toStdString();
    const QImage expected = decoded(golden);
    // Converted so that its bytes are laid out like the decoded golden, because the comparison
    // walks raw bytes.
    const QImage rendered = actual.convertToFormat(RasterImage::pixelFormat);
    ASSERT_EQ(rendered.size(), expected.size());

    // Font rasterisers and resamplers differ in their last bits between library versions, so
    // the comparison allows small differences everywhere and a few larger ones along edges.
    qint64 total = 0;
    qint64 farOff = 0;
    for (int y = 0; y < expected.height(); ++y) {
        const uchar* a = rendered.constScanLine(y);
        const uchar* b = expected.constScanLine(y);
        for (int x = 0; x < expected.width() * 4; ++x) {
            const int difference = std::abs(int(a[x]) - int(b[x]));
            total += difference;
            farOff += difference > 24;
        }
    }
    const double samples = double(expected.width()) * expected.height() * 4;
    const double meanDifference = total / samples;
    const double farShare = farOff / samples;
    // Fails when the mean difference exceeds one level, or when more than 0.3% of bytes differ by
    // more than 24. A 480 × 480 render has 921,600 bytes, so up to 2,764 of them may be far off.
    if (meanDifference > 1.0 || farShare > 0.003) {
        const QString saved = QDir::temp().filePath(QStringLiteral("actual-") + name);
        Platform::testing::writeFile(saved, png(rendered));
        ADD_FAILURE() << name.toStdString() << ": mean difference " << meanDifference << ", share far off " << farShare
                      << "; actual render saved as " << saved.toStdString();
    }
}

TEST_F(CanvasRendererTests, GoldenRenders)
{
    // Combines every colour adjustment with a shadow, a caption and a logo on a plain background.
    EditRecipe product;
    product.canvas = { 480, 480 };
    product.background = PhotoBackground::lilac;
    product.scale = 0.72;
    product.position = { 0.5, 0.46 };
    product.shadow = 0.6;
    product.exposure = 0.3;
    product.saturation = 1.25;
    product.warmth = 0.4;
    product.sharpness = 0.5;
    product.noiseReduction = 0.02;
    product.caption = QStringLiteral("Bottle, 750 ml — €24");
    product.captionPosition = { 0.5, 0.94 };
    product.logoAsset = QStringLiteral("logo.png");
    product.logoSize = 0.16;

    // A picture background with a light caption placed off centre and a negative warmth.
    EditRecipe scene;
    scene.canvas = { 800, 600 };
    scene.background = PhotoBackground::image;
    scene.backgroundAsset = QStringLiteral("scene.png");
    scene.shadow = 0.8;
    scene.position = { 0.35, 0.55 };
    scene.warmth = -0.6;
    scene.caption = QStringLiteral("Summer sale");
    scene.captionIsLight = true;
    scene.captionSize = 0.09;
    scene.captionPosition = { 0.7, 0.3 };

    EditRecipe preview;
    preview.canvas = { 1200, 900 };
    preview.background = PhotoBackground::charcoal;
    preview.shadow = 1;
    preview.exposure = -0.5;
    preview.saturation = 0.3;

    const QByteArray logo = png(badge());
    const QByteArray picture = png(scenery());
    const Golden goldens[] = {
        { "golden-canvas-lilac.png",
            [&](CanvasRenderer& renderer) {
                return decoded(renderer.render(m_bottle, {}, logo, product, PhotoExportFormat::png, {}, {}));
            } },
        { "golden-canvas-scene.png",
            [&](CanvasRenderer& renderer) {
                // The 800 × 600 canvas limited to 400 renders as a 400 × 300 JPEG.
                return decoded(renderer.render(m_bottle, picture, {}, scene, PhotoExportFormat::jpeg, 400, {}));
            } },
        { "golden-preview-subject.png",
            [&](CanvasRenderer& renderer) {
                // The 1200 × 900 canvas limited to 320 gives a 320 × 240 subject layer.
                return renderer.renderLayer(PreviewLayer::subject, m_bottle, {}, preview, 320, {});
            } },
    };
    for (const Golden& golden : goldens) {
        SCOPED_TRACE(golden.name);
        CanvasRenderer renderer(m_subjects);
        expectMatchesGolden(golden.render(renderer), QString::fromUtf8(golden.name));
    }
}

} // namespace
} // namespace corvia
