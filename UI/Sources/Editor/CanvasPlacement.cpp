/*
 * Turns the draft recipe, the stored edit and the area offered to the canvas into what the canvas
 * draws: the recipe shown, the drawn rectangle, the render bound, the backdrop kind and the two
 * layer requests. A running gesture becomes a Placement through placed, two successive placements
 * are compared by alignmentTurnedOn, and transform moves the picture already rendered for one
 * recipe so that another placement shows before a new render arrives. Keys and menus change the
 * recipe through nudged, moved, resized and centered; moved and resized clamp the way placed does.
 * The description functions build the accessibility texts.
 */
#include "CanvasPlacement.h"

#include "RecipeFields.h"
#include "SubjectLayer.h"

#include <algorithm>
#include <cmath>

namespace corvia {

namespace {

// Clamps to the range; not a number becomes the lower end, so nothing undefined reaches a
// recipe or the painter.
double clamped(double value, double low, double high)
{
    // std::clamp would pass a NaN straight through, since every comparison with it is false.
    if (std::isnan(value))
        return low;
    return std::clamp(value, low, high);
}

double clampedScale(double scale)
{
    return clamped(scale, RecipeFields::scale.minimum, RecipeFields::scale.maximum);
}

// A side of the offered area; negative or not finite counts as nothing.
double side(qreal length)
{
    // An invalid QSizeF such as -1 × -1 thus counts as an empty area.
    return std::isfinite(length) && length > 0 ? length : 0;
}

} // namespace

EditRecipe shownRecipe(const EditRecipe& draft, const EditSnapshot& edit)
{
    if (draft.background != PhotoBackground::original && !edit.cutoutAsset)
        return edit.recipe;
    return draft;
}

int maximumDimension(QSizeF offered, qreal displayScale)
{
    // For a 700 × 500 area at display scale 2 the longer side is 1400 pixels; 1400 / 256 is about
    // 5.47, rounded up to 6 steps, so the bound is 1536.
    const double longer = std::max(side(offered.width()), side(offered.height())) * displayScale;
    const double bound = std::ceil(longer / CanvasMetrics::renderStep) * CanvasMetrics::renderStep;
    // Written so that not a number takes the lower end.
    if (!(bound > CanvasMetrics::renderStep))
        return CanvasMetrics::renderStep;
    // A 3000-point side at scale 2 gives 6000, rounded to 6144, and is held at 2048.
    if (!(bound < CanvasMetrics::maximumRenderSize))
        return CanvasMetrics::maximumRenderSize;
    return int(bound);
}

QRectF fittedCanvas(PixelSize frame, QSizeF offered)
{
    const double offeredWidth = side(offered.width());
    const double offeredHeight = side(offered.height());
    // A 1080 × 1920 frame gives 0.5625; a zero height divides by 1 instead, and a negative width
    // gives aspect 0.
    const double aspect = std::max(0, frame.width) / double(std::max(frame.height, 1));
    // The width is the smaller of what the height allows and what the area has: that frame in 800
    // × 600 gets 600 × 0.5625 = 337.5 wide and 600 high, centred at x 231.25; a 2400 × 1600 frame
    // would want 900, so it gets 800 × 533.3 at y 33.3.
    const double width = std::min(offeredHeight * aspect, offeredWidth);
    // The height follows from the width before either minimum applies; a zero aspect has none.
    const double height = aspect > 0 ? width / aspect : 0;
    // For an empty offered area this still gives a 1 × 1 rectangle, whose centring puts it at
    // −0.5, −0.5.
    const QSizeF drawn(std::max(width, 1.0), std::max(height, 1.0));
    return QRectF(QPointF((offeredWidth - drawn.width()) / 2, (offeredHeight - drawn.height()) / 2), drawn);
}

PixelSize frameCanvas(const EditRecipe& shown, const std::optional<LayerRenderer::Request>& renderedSubject)
{
    return renderedSubject ? renderedSubject->recipe.canvas : shown.canvas;
}

Placement placed(const PlacementGestureValue& value, QSizeF drawn, const EditRecipe& draft)
{
    // The translation is in drawn points, so dividing by the drawn size makes it unit coordinates:
    // 40 points on a 400-point-wide canvas move the centre by 0.1. The floor of 1 keeps the
    // division finite.
    const double width = std::max<double>(drawn.width(), 1);
    const double height = std::max<double>(drawn.height(), 1);
    double x = draft.position.x;
    double y = draft.position.y;
    double scale = draft.scale;
    if (value.translation) {
        x += value.translation->x() / width;
        y += value.translation->y() / height;
    }
    // The pinch multiplies the draft's scale: 0.8 pinched by 1.5 gives 1.2.
    if (value.magnification)
        scale *= *value.magnification;

    Placement placement;
    // Snapping looks at the unclamped centre, so a product pushed past an edge never snaps.
    if (height * std::abs(y - CanvasMetrics::snapCoordinate) < CanvasMetrics::snapDistance) {
        y = CanvasMetrics::snapCoordinate;
        placement.snapsY = true;
    }
    if (width * std::abs(x - CanvasMetrics::snapCoordinate) < CanvasMetrics::snapDistance) {
        x = CanvasMetrics::snapCoordinate;
        placement.snapsX = true;
    }
    placement.position = { clamped(x, 0, 1), clamped(y, 0, 1) };
    placement.scale = clampedScale(scale);
    return placement;
}

bool alignmentTurnedOn(const std::optional<Placement>& before, const std::optional<Placement>& after)
{
    if (!before || !after)
        return false;
    // Only a rising edge counts; a guide that stays on, or one that turns off, gives false.
    return (!before->snapsX && after->snapsX) || (!before->snapsY && after->snapsY);
}

CanvasTransform transform(const EditRecipe& from, const EditRecipe& to, QSizeF size)
{
    // A scale of zero, below it or NaN would make the ratio meaningless, so such a recipe gets the
    // identity transform. From scale 1 at (0.5, 0.5) to scale 1.2 at (0.6, 0.5) on a 400-point
    // square, the result scales by 1.2 about (0.5, 0.5) and shifts 40 points right.
    if (from.canvas != to.canvas || !(from.scale > 0))
        return {};
    return { to.scale / from.scale, QPointF(from.position.x, from.position.y),
        QPointF(size.width() * (to.position.x - from.position.x), size.height() * (to.position.y - from.position.y)) };
}

PhotoBackground backdropKind(const EditRecipe& shown, const std::optional<LayerRenderer::Request>& renderedSubject)
{
    if (renderedSubject) {
        const bool shownOriginal = shown.background == PhotoBackground::original;
        const bool renderedOriginal = renderedSubject->recipe.background == PhotoBackground::original;
        // When exactly one of the shown and the rendered recipes has the original background, the
        // original kind is drawn whatever the shown colour is.
        if (shownOriginal != renderedOriginal)
            return PhotoBackground::original;
    }
    return shown.background;
}

LayerRenderer::Request subjectRequest(const EditSnapshot& edit, const EditRecipe& shown, int maximumDimension)
{
    return { edit.subjectAsset(shown), subjectLayer(shown), maximumDimension };
}

std::optional<LayerRenderer::Request> overlayRequest(const EditRecipe& shown, int maximumDimension)
{
    if (shown.caption.isEmpty() && !shown.logoAsset)
        return std::nullopt;
    // Only what the overlay draws; every other field keeps its default so that a change of the
    // product or the background never re-renders the overlay.
    EditRecipe overlay;
    overlay.canvas = shown.canvas;
    overlay.caption = shown.caption;
    overlay.captionSize = shown.captionSize;
    overlay.captionPosition = shown.captionPosition;
    overlay.captionIsLight = shown.captionIsLight;
    overlay.logoAsset = shown.logoAsset;
    overlay.logoSize = shown.logoSize;
    overlay.logoPosition = shown.logoPosition;
    // The asset slot that subjectRequest fills with the subject asset stays empty for the overlay
    // layer.
    return LayerRenderer::Request { std::nullopt, overlay, maximumDimension };
}

EditRecipe moved(const EditRecipe& recipe, double dx, double dy)
{
    EditRecipe changed = recipe;
    // Each axis is clamped on its own, so x 0.995 moved by 0.01 stops at 1 while y still moves
    // freely.
    changed.position = { clamped(recipe.position.x + dx, 0, 1), clamped(recipe.position.y + dy, 0, 1) };
    return changed;
}

EditRecipe resized(const EditRecipe& recipe, double delta)
{
    EditRecipe changed = recipe;
    // A scale already at the top of the recipe's range stays there when the key adds 0.05.
    changed.scale = clampedScale(recipe.scale + delta);
    return changed;
}

EditRecipe centered(const EditRecipe& recipe)
{
    EditRecipe changed = recipe;
    changed.position = PhotoPoint::center();
    return changed;
}

std::optional<EditRecipe> nudged(const EditRecipe& recipe, int key, Qt::KeyboardModifiers modifiers)
{
    // The same step serves moving and resizing: Shift with Right moves the centre by 0.05 of the
    // canvas width, Shift with "+" adds 0.05 to the scale.
    const double step = modifiers.testFlag(Qt::ShiftModifier) ? CanvasMetrics::largeKeyStep : CanvasMetrics::keyStep;
    switch (key) {
    case Qt::Key_Left:
        return moved(recipe, -step, 0);
    case Qt::Key_Right:
        return moved(recipe, step, 0);
    case Qt::Key_Up:
        return moved(recipe, 0, -step);
    case Qt::Key_Down:
        return moved(recipe, 0, step);
    case Qt::Key_Plus:
    case Qt::Key_Equal:
        return resized(recipe, step);
    case Qt::Key_Minus:
        return resized(recipe, -step);
    default:
        return std::nullopt;
    }
}

QString photoDescription(const EditRecipe& recipe)
{
    switch (recipe.background) {
    case PhotoBackground::original:
        return QStringLiteral("Product photo");
    case PhotoBackground::transparent:
        return QStringLiteral("Product on a transparent background");
    case PhotoBackground::image:
        return QStringLiteral("Product on a photo background");
    case PhotoBackground::white:
        return QStringLiteral("Product on a white background");
    case PhotoBackground::lilac:
        return QStringLiteral("Product on a lilac background");
    case PhotoBackground::peach:
        return QStringLiteral("Product on a peach background");
    case PhotoBackground::charcoal:
        return QStringLiteral("Product on a charcoal background");
    }
    // Reached only by a value outside the enumeration.
    return QStringLiteral("Product photo");
}

QString placementDescription(PhotoPoint position, double scale)
{
    QString horizontal = QStringLiteral("centered");
    // x from 0.45 to 0.55 inclusive reads as centered; 0.44 reads as left of center.
    if (position.x < 0.45)
        horizontal = QStringLiteral("left of center");
    else if (position.x > 0.55)
        horizontal = QStringLiteral("right of center");
    QString vertical;
    // A centred y leaves this empty, so the text reads "Product centered, 85 percent size" without
    // a vertical part.
    if (position.y < 0.45)
        vertical = QStringLiteral(", above center");
    else if (position.y > 0.55)
        vertical = QStringLiteral(", below center");
    // Truncated, but with a hair of slack: key steps leave scales such as 0.3 - 0.01 a rounding
    // error below 0.29, which must still read "29 percent".
    const double percent = std::isfinite(scale) ? std::trunc(scale * 100 + 1e-9) : 0;
    // The first arg fills %1 and %2 together and the second fills %3; a scale of 0.855 becomes
    // 85.5, truncated to 85.
    return QStringLiteral("Product %1%2, %3 percent size").arg(horizontal, vertical).arg(qint64(percent));
}

} // namespace corvia
