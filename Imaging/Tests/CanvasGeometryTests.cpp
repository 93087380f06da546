/*
 * Checks the placement arithmetic of CanvasGeometry. A geometry is built from a canvas pixel size
 * and turns recipe fractions into rectangles and points: the logo, the subject, a background
 * picture filled over the canvas, and the caption's shrink factor and origin. The static
 * canvasSize applies a preview limit to a recipe's canvas. Expected values are worked by hand from
 * the fractions and compared within 1e-9.
 */
#include "CanvasGeometry.h"

#include <gtest/gtest.h>

namespace corvia {
namespace {

// Compares field by field within a tolerance instead of using QRectF equality, since the expected
// values are products of decimal fractions such as 0.18 × 2048.
void expectRect(const QRectF& actual, double x, double y, double width, double height)
{
    EXPECT_NEAR(actual.x(), x, 1e-9);
    EXPECT_NEAR(actual.y(), y, 1e-9);
    EXPECT_NEAR(actual.width(), width, 1e-9);
    EXPECT_NEAR(actual.height(), height, 1e-9);
}

TEST(CanvasGeometryTests, LogoOfTheDefaultRecipeSitsNearTheTopRightCorner)
{
    const EditRecipe recipe;
    const CanvasGeometry geometry(recipe.canvas);
    // 0.18 × 2048 wide, centred 0.85 × 2048 from the left and 0.12 × 2048 from the top.
    const QRectF logo = geometry.logoRect(QSizeF(400, 200), recipe.logoSize, recipe.logoPosition);
    // The 400 × 200 badge keeps its 2:1 shape, so the 368.64 width gives a height of 184.32.
    // Subtracting half of each from the centre gives a left edge of 1556.48 and a top of 153.6.
    expectRect(logo, 1740.8 - 184.32, 245.76 - 92.16, 368.64, 184.32);
    EXPECT_NEAR(logo.center().x(), 1740.8, 1e-9);
    EXPECT_NEAR(logo.center().y(), 245.76, 1e-9);
}

TEST(CanvasGeometryTests, CanvasSizeIsLimitedOnlyForPreviews)
{
    EditRecipe recipe;
    recipe.canvas = { 2048, 1536 };
    // The limit applies to the longer side and keeps the 4:3 shape, so 2048 × 1536 limited to 1000
    // becomes 1000 × 750. A limit above the canvas, such as 4096, does not enlarge it.
    EXPECT_EQ(CanvasGeometry::canvasSize(recipe, 1000), (PixelSize { 1000, 750 }));
    EXPECT_EQ(CanvasGeometry::canvasSize(recipe, std::nullopt), (PixelSize { 2048, 1536 }));
    EXPECT_EQ(CanvasGeometry::canvasSize(recipe, 4096), (PixelSize { 2048, 1536 }));
}

TEST(CanvasGeometryTests, SubjectJustFitsAtScaleOneAndIsCentredOnItsPosition)
{
    struct Case {
        PixelSize canvas;
        QSizeF subject;
        double scale;
        PhotoPoint position;
        QRectF expected;
    };
    const Case cases[] = {
        // Wide subject on a square canvas: the width decides.
        { { 2048, 2048 }, { 1000, 500 }, 1, { 0.5, 0.5 }, { 0, 512, 2048, 1024 } },
        // Tall subject on a landscape canvas: the height decides.
        { { 2048, 1536 }, { 500, 1000 }, 0.85, { 0.5, 0.5 }, { 1024 - 326.4, 768 - 652.8, 652.8, 1305.6 } },
        // Off centre, measured from the top left: y = 0.25 lies in the upper quarter.
        { { 1000, 1000 }, { 100, 100 }, 0.5, { 0.25, 0.25 }, { 0, 0, 500, 500 } },
        // Enlarged past the canvas.
        { { 1000, 500 }, { 100, 100 }, 2, { 0.5, 0.5 }, { 0, -250, 1000, 1000 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected.x());
        const QRectF placed = CanvasGeometry(c.canvas).subjectRect(c.subject, c.scale, c.position);
        expectRect(placed, c.expected.x(), c.expected.y(), c.expected.width(), c.expected.height());
    }
}

TEST(CanvasGeometryTests, BackgroundPictureFillsTheCanvasCentred)
{
    const CanvasGeometry square(PixelSize { 2048, 2048 });
    // The picture is scaled until it covers the canvas, so the larger ratio wins. For the square
    // canvas, 2048 / 200 beats 2048 / 400, giving 4096 × 2048 centred at x = −1024.
    expectRect(square.fillRect(QSizeF(400, 200)), -1024, 0, 4096, 2048);
    const CanvasGeometry wide(PixelSize { 1000, 500 });
    expectRect(wide.fillRect(QSizeF(4000, 4000)), 0, -250, 1000, 1000);
}

TEST(CanvasGeometryTests, CaptionWiderThanNinetyPercentShrinksToThatWidth)
{
    const CanvasGeometry geometry(PixelSize { 2048, 1024 });
    // For a width of 4000, captionFit is 1843.2 / 4000 = 0.4608. Any width up to 1843.2, including
    // zero, gives exactly 1, so a caption is never enlarged.
    EXPECT_NEAR(geometry.captionFit(4000), 0.9 * 2048 / 4000, 1e-12);
    EXPECT_NEAR(geometry.captionFit(4000) * 4000, 0.9 * 2048, 1e-9);
    EXPECT_EQ(geometry.captionFit(0.9 * 2048), 1);
    EXPECT_EQ(geometry.captionFit(100), 1);
    EXPECT_EQ(geometry.captionFit(0.5), 1);
    EXPECT_EQ(geometry.captionFit(0), 1);

    // Centred on x, baseline at y from the top.
    const QPointF origin = geometry.captionOrigin(4000, geometry.captionFit(4000), { 0.5, 0.9 });
    EXPECT_NEAR(origin.x(), 1024 - 0.45 * 2048, 1e-9);
    EXPECT_NEAR(origin.y(), 0.9 * 1024, 1e-9);
}

} // namespace
} // namespace corvia
