// The editor canvas's rules as plain functions: render size, fitting, placement by gesture,
// moving the rendered picture, key steps, and the accessibility texts; and the gesture's state
// machine fed with event values.

#include "CanvasPlacement.h"
#include "PlacementGesture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace corvia;

namespace {

EditRecipe recipeAt(double x, double y, double scale = 0.85)
{
    EditRecipe recipe;
    recipe.position = { x, y };
    recipe.scale = scale;
    return recipe;
}

constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();

} // namespace

TEST(CanvasPlacementTest, RenderSizeStepsBy256FromTheOfferedArea)
{
    const struct {
        QSizeF offered;
        qreal scale;
        int expected;
    } cases[] = {
        { { 600, 400 }, 2, 1280 },
        { { 60, 60 }, 2, 256 },
        { { 1500, 900 }, 2, 2048 },
        { { 400, 640 }, 2, 1280 }, // the longer side, exactly on a step
        { { 400, 641 }, 2, 1536 }, // a point more is the next step
        { { 1024, 700 }, 1, 1024 },
        { { 0, 0 }, 2, 256 },
        { { notANumber, notANumber }, 2, 256 },
        { { 500, 500 }, notANumber, 256 },
    };
    for (const auto& c : cases)
        EXPECT_EQ(maximumDimension(c.offered, c.scale), c.expected) << c.offered.width() << " at " << c.scale;
}

TEST(CanvasPlacementTest, TheCanvasFitsTheOfferedAreaCentred)
{
    const struct {
        PixelSize frame;
        QSizeF offered;
        QRectF expected;
    } cases[] = {
        // A tall window with a square canvas: full width, centred vertically.
        { { 1000, 1000 }, { 400, 800 }, { 0, 200, 400, 400 } },
        { { 1000, 1000 }, { 800, 400 }, { 200, 0, 400, 400 } },
        { { 1080, 1920 }, { 900, 800 }, { 225, 0, 450, 800 } },
        // Nothing offered still draws a point.
        { { 1000, 1000 }, { 0, 0 }, { -0.5, -0.5, 1, 1 } },
        // A canvas with a zero side gives finite sizes of at least one point.
        { { 0, 1000 }, { 400, 800 }, { 199.5, 399.5, 1, 1 } },
        { { 1000, 0 }, { 400, 800 }, { 0, 399.5, 400, 1 } },
        { { 0, 0 }, { 400, 800 }, { 199.5, 399.5, 1, 1 } },
    };
    for (const auto& c : cases) {
        const QRectF fitted = fittedCanvas(c.frame, c.offered);
        EXPECT_EQ(fitted, c.expected) << c.frame.width << "x" << c.frame.height << " in " << c.offered.width() << "x"
                                      << c.offered.height();
    }
}

TEST(CanvasPlacementTest, PlacedSnapsBeforeClampingAndKeepsWhatTheGestureDoesNotMove)
{
    const QSizeF drawn(400, 400);
    const struct {
        const char* name;
        EditRecipe draft;
        PlacementGestureValue value;
        QSizeF drawn;
        Placement expected;
    } cases[] = {
        { "a drag to 2 points off the line snaps", recipeAt(0.2, 0.2), { QPointF(118, 0), {} }, drawn,
            { { 0.5, 0.2 }, 0.85, true, false } },
        { "4 points off still snaps", recipeAt(0.2, 0.2), { QPointF(124, 0), {} }, drawn,
            { { 0.5, 0.2 }, 0.85, true, false } },
        { "6 points off is free", recipeAt(0.2, 0.2), { QPointF(126, 0), {} }, drawn,
            { { 0.515, 0.2 }, 0.85, false, false } },
        { "both axes", recipeAt(0.3, 0.7), { QPointF(81, -79), {} }, drawn, { { 0.5, 0.5 }, 0.85, true, true } },
        { "beyond the edges stops at 0 and 1", recipeAt(0.2, 0.2), { QPointF(1000, -1000), {} }, drawn,
            { { 1, 0 }, 0.85, false, false } },
        // Clamped, 1.0 would be within 6 points of the line on a 10-point canvas; unclamped 1.9 is not.
        { "snapping sees the unclamped value", recipeAt(0.9, 0.2), { QPointF(10, 0), {} }, QSizeF(10, 400),
            { { 1, 0.2 }, 0.85, false, false } },
        { "a pinch alone keeps the position", recipeAt(0.3, 0.7), { {}, 1.5 }, drawn,
            { { 0.3, 0.7 }, 1.275, false, false } },
        { "pinching stops at 2", recipeAt(0.3, 0.7), { {}, 10.0 }, drawn, { { 0.3, 0.7 }, 2, false, false } },
        { "pinching stops at 0.1", recipeAt(0.3, 0.7), { {}, 0.01 }, drawn, { { 0.3, 0.7 }, 0.1, false, false } },
        { "a drag alone keeps the scale", recipeAt(0.3, 0.7, 1.2), { QPointF(40, 0), {} }, drawn,
            { { 0.4, 0.7 }, 1.2, false, false } },
        { "drag and pinch together", recipeAt(0.3, 0.7), { QPointF(40, 0), 2.0 }, drawn,
            { { 0.4, 0.7 }, 1.7, false, false } },
        { "not a number becomes 0", recipeAt(0.3, 0.7), { QPointF(notANumber, 0), {} }, drawn,
            { { 0, 0.7 }, 0.85, false, false } },
        // On an empty canvas, taken as one point, every centre is within snapping distance.
        { "an empty canvas counts as one point", recipeAt(0.3, 0.7), { QPointF(0.1, 0), {} }, QSizeF(0, 0),
            { { 0.5, 0.5 }, 0.85, true, true } },
    };
    for (const auto& c : cases) {
        const Placement result = placed(c.value, c.drawn, c.draft);
        EXPECT_NEAR(result.position.x, c.expected.position.x, 1e-9) << c.name;
        EXPECT_NEAR(result.position.y, c.expected.position.y, 1e-9) << c.name;
        EXPECT_NEAR(result.scale, c.expected.scale, 1e-9) << c.name;
        EXPECT_EQ(result.snapsX, c.expected.snapsX) << c.name;
        EXPECT_EQ(result.snapsY, c.expected.snapsY) << c.name;
    }
}

TEST(CanvasPlacementTest, AlignmentFeedbackOnlyWhenAGuideTurnsOnDuringAGesture)
{
    const Placement free { { 0.2, 0.2 }, 1, false, false };
    const Placement onX { { 0.5, 0.2 }, 1, true, false };
    const Placement onBoth { { 0.5, 0.5 }, 1, true, true };
    EXPECT_TRUE(alignmentTurnedOn(free, onX));
    EXPECT_TRUE(alignmentTurnedOn(onX, onBoth));
    EXPECT_FALSE(alignmentTurnedOn(onX, onX)); // staying snapped
    EXPECT_FALSE(alignmentTurnedOn(onBoth, free)); // turning off
    EXPECT_FALSE(alignmentTurnedOn(std::nullopt, onBoth)); // starting snapped
    EXPECT_FALSE(alignmentTurnedOn(free, std::nullopt)); // ending
}

TEST(CanvasPlacementTest, TheRenderedPictureMovesOnlyOnTheSameCanvasSize)
{
    const EditRecipe rendered = recipeAt(0.5, 0.5, 1);
    EditRecipe target = recipeAt(0.6, 0.4, 1.5);
    const CanvasTransform moved = transform(rendered, target, QSizeF(400, 200));
    EXPECT_DOUBLE_EQ(moved.scale, 1.5);
    EXPECT_EQ(moved.anchor, QPointF(0.5, 0.5));
    EXPECT_NEAR(moved.offset.x(), 40, 1e-9);
    EXPECT_NEAR(moved.offset.y(), -20, 1e-9);

    target.canvas = PixelSize { 1080, 1920 };
    EXPECT_EQ(transform(rendered, target, QSizeF(400, 200)), CanvasTransform());
    // A picture rendered at no scale cannot be scaled from.
    EXPECT_EQ(transform(recipeAt(0.5, 0.5, 0), recipeAt(0.6, 0.4, 1.5), QSizeF(400, 200)), CanvasTransform());
}

TEST(CanvasPlacementTest, KeysStepAndClampAndLettersPassOn)
{
    const struct {
        EditRecipe start;
        int key;
        Qt::KeyboardModifiers modifiers;
        std::optional<Placement> expected; // none: not handled
    } cases[] = {
        { recipeAt(0.5, 0.5), Qt::Key_Left, Qt::NoModifier, Placement { { 0.49, 0.5 }, 0.85 } },
        { recipeAt(0.5, 0.5), Qt::Key_Down, Qt::NoModifier, Placement { { 0.5, 0.51 }, 0.85 } },
        { recipeAt(0.5, 0.5), Qt::Key_Up, Qt::ShiftModifier, Placement { { 0.5, 0.45 }, 0.85 } },
        { recipeAt(0.98, 0.5), Qt::Key_Right, Qt::ShiftModifier, Placement { { 1, 0.5 }, 0.85 } },
        { recipeAt(0.5, 0.5, 0.12), Qt::Key_Minus, Qt::ShiftModifier, Placement { { 0.5, 0.5 }, 0.1 } },
        { recipeAt(0.5, 0.5), Qt::Key_Plus, Qt::NoModifier, Placement { { 0.5, 0.5 }, 0.86 } },
        { recipeAt(0.5, 0.5), Qt::Key_Equal, Qt::NoModifier, Placement { { 0.5, 0.5 }, 0.86 } },
        { recipeAt(0.5, 0.5, 1.99), Qt::Key_Equal, Qt::ShiftModifier, Placement { { 0.5, 0.5 }, 2 } },
        // Shift with other modifiers still takes the large step.
        { recipeAt(0.5, 0.5), Qt::Key_Right, Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier,
            Placement { { 0.55, 0.5 }, 0.85 } },
        { recipeAt(0.5, 0.5), Qt::Key_A, Qt::NoModifier, std::nullopt },
        { recipeAt(0.5, 0.5), Qt::Key_Space, Qt::ShiftModifier, std::nullopt },
    };
    for (const auto& c : cases) {
        const std::optional<EditRecipe> result = nudged(c.start, c.key, c.modifiers);
        ASSERT_EQ(result.has_value(), c.expected.has_value()) << c.key;
        if (!result)
            continue;
        EXPECT_NEAR(result->position.x, c.expected->position.x, 1e-9) << c.key;
        EXPECT_NEAR(result->position.y, c.expected->position.y, 1e-9) << c.key;
        EXPECT_NEAR(result->scale, c.expected->scale, 1e-9) << c.key;
    }
}

TEST(CanvasPlacementTest, DescriptionsNameTheLookAndThePlacement)
{
    const struct {
        PhotoBackground background;
        const char* label;
    } looks[] = {
        { PhotoBackground::original, "Product photo" },
        { PhotoBackground::transparent, "Product on a transparent background" },
        { PhotoBackground::image, "Product on a photo background" },
        { PhotoBackground::white, "Product on a white background" },
        { PhotoBackground::lilac, "Product on a lilac background" },
        { PhotoBackground::peach, "Product on a peach background" },
        { PhotoBackground::charcoal, "Product on a charcoal background" },
    };
    for (const auto& look : looks) {
        EditRecipe recipe;
        recipe.background = look.background;
        EXPECT_EQ(photoDescription(recipe), QString::fromLatin1(look.label));
    }

    const struct {
        PhotoPoint position;
        double scale;
        const char* value;
    } placements[] = {
        { { 0.5, 0.5 }, 0.85, "Product centered, 85 percent size" },
        { { 0.3, 0.7 }, 1.2, "Product left of center, below center, 120 percent size" },
        { { 0.56, 0.44 }, 2, "Product right of center, above center, 200 percent size" },
        // The bounds themselves count as centred.
        { { 0.45, 0.55 }, 0.1, "Product centered, 10 percent size" },
        // Truncated, not rounded...
        { { 0.5, 0.5 }, 0.857, "Product centered, 85 percent size" },
        // ...but a key step's rounding error never costs a percent.
        { { 0.5, 0.5 }, 0.3 - 0.01, "Product centered, 29 percent size" },
    };
    for (const auto& p : placements)
        EXPECT_EQ(placementDescription(p.position, p.scale), QString::fromLatin1(p.value));
}

TEST(CanvasPlacementTest, TheShownRecipeWaitsForTheCutOut)
{
    EditSnapshot edit { QStringLiteral("working.png"), std::nullopt, recipeAt(0.5, 0.5) };
    EditRecipe draft = recipeAt(0.3, 0.3);
    draft.background = PhotoBackground::lilac;
    // A colour chosen before the cut-out exists shows the stored look...
    EXPECT_EQ(shownRecipe(draft, edit), edit.recipe);
    // ...the original background needs no cut-out...
    draft.background = PhotoBackground::original;
    EXPECT_EQ(shownRecipe(draft, edit), draft);
    // ...and with a cut-out the draft shows.
    draft.background = PhotoBackground::lilac;
    edit.cutoutAsset = QStringLiteral("cutout.png");
    EXPECT_EQ(shownRecipe(draft, edit), draft);
}

TEST(CanvasPlacementTest, LayerRequestsAndTheBackdropFollowTheShownRecipe)
{
    const EditSnapshot edit { QStringLiteral("working.png"), QStringLiteral("cutout.png"), {} };
    EditRecipe shown;
    shown.background = PhotoBackground::lilac;
    shown.exposure = 0.4;
    EXPECT_EQ(subjectRequest(edit, shown, 512).subject, QStringLiteral("cutout.png"));
    EXPECT_EQ(subjectRequest(edit, shown, 512).maximumDimension, 512);
    EXPECT_EQ(overlayRequest(shown, 512), std::nullopt);

    shown.caption = QStringLiteral("New in");
    shown.canvas = PixelSize { 1080, 1920 };
    const std::optional<LayerRenderer::Request> overlay = overlayRequest(shown, 512);
    ASSERT_TRUE(overlay);
    EXPECT_EQ(overlay->subject, std::nullopt);
    EXPECT_EQ(overlay->recipe.caption, shown.caption);
    EXPECT_EQ(overlay->recipe.canvas, shown.canvas);
    // The product's own fields stay at their defaults: a product change never re-renders it.
    EXPECT_EQ(overlay->recipe.exposure, EditRecipe().exposure);
    EXPECT_EQ(overlay->recipe.background, EditRecipe().background);

    // A picture rendered for the other side of "original" is drawn on white until its successor.
    const LayerRenderer::Request cutOut = subjectRequest(edit, shown, 512);
    EditRecipe original = shown;
    original.background = PhotoBackground::original;
    const LayerRenderer::Request uncut = subjectRequest(edit, original, 512);
    EXPECT_EQ(backdropKind(shown, uncut), PhotoBackground::original);
    EXPECT_EQ(backdropKind(original, cutOut), PhotoBackground::original);
    EXPECT_EQ(backdropKind(shown, cutOut), PhotoBackground::lilac);
    EXPECT_EQ(backdropKind(shown, std::nullopt), PhotoBackground::lilac);
    EXPECT_EQ(frameCanvas(shown, std::nullopt), shown.canvas);
    EXPECT_EQ(frameCanvas(shown, subjectRequest(edit, EditRecipe(), 512)), EditRecipe().canvas);
}

TEST(PlacementGestureTest, StartsPastItsThresholdsAndEndsWhenBothPartsAreOver)
{
    using Change = PlacementGesture::Change;
    PlacementGesture gesture;

    // A click that moves less than a point is no gesture.
    EXPECT_EQ(gesture.press({ 10, 10 }), Change::none);
    EXPECT_EQ(gesture.move({ 10.5, 10.5 }), Change::none);
    EXPECT_EQ(gesture.release(), Change::none);
    EXPECT_FALSE(gesture.isRunning());

    // Past the threshold the translation is the total since the press.
    gesture.press({ 10, 10 });
    EXPECT_EQ(gesture.move({ 11, 10 }), Change::changed);
    EXPECT_EQ(gesture.value().translation, QPointF(1, 0));
    EXPECT_EQ(gesture.move({ 30, 5 }), Change::changed);
    EXPECT_EQ(gesture.value().translation, QPointF(20, -5));
    EXPECT_EQ(gesture.value().magnification, std::nullopt);

    // A pinch joins in once it has changed by 0.01; the gesture outlasts the button.
    gesture.pinchBegin();
    EXPECT_EQ(gesture.pinchUpdate(0.005), Change::none);
    EXPECT_EQ(gesture.pinchUpdate(0.005), Change::changed);
    EXPECT_NEAR(*gesture.value().magnification, 1.010025, 1e-9);
    EXPECT_EQ(gesture.release(), Change::none);
    EXPECT_TRUE(gesture.isRunning());
    EXPECT_EQ(gesture.pinchEnd(), Change::ended);
    EXPECT_EQ(gesture.value().translation, QPointF(20, -5));

    // The next gesture starts afresh; a cancelled one ends without an end.
    gesture.pinchBegin();
    EXPECT_EQ(gesture.pinchUpdate(-0.5), Change::changed);
    EXPECT_EQ(gesture.value().translation, std::nullopt);
    EXPECT_TRUE(gesture.cancel());
    EXPECT_EQ(gesture.pinchEnd(), Change::none);
    EXPECT_FALSE(gesture.cancel());
}
