#pragma once

#include "EditRecipe.h"
#include "EditSnapshot.h"
#include "LayerRenderer.h"

#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <optional>

namespace corvia {

// The fixed values of the editor's canvas. Distances are in drawn points (device-independent
// pixels), placement values in unit coordinates of the canvas.
namespace CanvasMetrics {
inline constexpr qreal cornerRadius = 14;
inline constexpr qreal shadowOpacity = 0.14;
inline constexpr qreal shadowRadius = 18;
inline constexpr qreal shadowOffsetY = 8;
// Room around the offered area for the shadow, which reaches its radius beyond the canvas and
// is shifted down by its offset.
inline constexpr int shadowMarginSide = 18;
inline constexpr int shadowMarginTop = 10;
inline constexpr int shadowMarginBottom = 26;
// A product centre closer than this to a centre line is put on it.
inline constexpr qreal snapDistance = 6;
inline constexpr double snapCoordinate = 0.5;
inline constexpr double keyStep = 0.01;
inline constexpr double largeKeyStep = 0.05;
inline constexpr double accessibilityStep = 0.05;
inline constexpr qreal minimumDragDistance = 1;
inline constexpr double minimumMagnificationChange = 0.01;
// Backdrop and original are decoded no larger than this.
inline constexpr int imagePixelSize = 2048;
// Layer renders are bounded in steps of this many pixels, between one step and the maximum.
inline constexpr int renderStep = 256;
inline constexpr int maximumRenderSize = 2048;
inline constexpr qreal checkerSquare = 16;
inline constexpr qreal guideWidth = 1;
} // namespace CanvasMetrics

// Where the product sits while the user drags or pinches it, and whether it sits on the
// vertical (snapsX) or horizontal (snapsY) centre line.
struct Placement {
    PhotoPoint position;
    double scale = 1;
    bool snapsX = false;
    bool snapsY = false;
    bool operator==(const Placement&) const = default;
};

// The running value of the combined drag-and-pinch gesture: the drag's translation in drawn
// points since the gesture began, and the pinch's magnification since it began. Either part is
// missing until it has started.
struct PlacementGestureValue {
    std::optional<QPointF> translation;
    std::optional<double> magnification;
};

// How the picture already rendered is moved to show another placement at once: scaled by
// `scale` about `anchor` (a unit point of the canvas), then shifted by `offset` (drawn points).
struct CanvasTransform {
    double scale = 1;
    QPointF anchor { 0.5, 0.5 };
    QPointF offset;
    bool operator==(const CanvasTransform&) const = default;
};

// The recipe everything on the canvas follows: the draft, except while the draft asks for a
// background other than the original and the photo has no cut-out yet; then the stored recipe,
// so a background chosen too early is never previewed over the uncut photo.
EditRecipe shownRecipe(const EditRecipe& draft, const EditSnapshot& edit);

// The pixel bound of the layer renders for the area offered to the canvas: its longer side times
// the display scale, rounded up to a multiple of 256, from 256 to 2048. A resize changes it only
// when it crosses a multiple, so small resizes never re-render. Not finite counts as small.
int maximumDimension(QSizeF offered, qreal displayScale);

// The rectangle of a canvas of `frame` pixels drawn in the offered area: as large as fits with
// its aspect kept, centred, at least 1 × 1 point. A frame with a zero or negative side draws a
// 1-point-high strip or a square point, never a NaN.
QRectF fittedCanvas(PixelSize frame, QSizeF offered);

// The shape the canvas is drawn in: the canvas of the subject picture on screen when there is
// one, else the shown recipe's, so a new shape appears only with the picture rendered for it.
PixelSize frameCanvas(const EditRecipe& shown, const std::optional<LayerRenderer::Request>& renderedSubject);

// The placement the gesture value gives on a canvas drawn at `drawn`, starting from the draft's
// position and scale (the translation is the total since the gesture began). A centre within
// 6 drawn points of a centre line snaps onto it, tested before clamping; then the position is
// clamped to 0...1 (not a number becomes 0) and the scale to 0.1...2.
Placement placed(const PlacementGestureValue& value, QSizeF drawn, const EditRecipe& draft);

// Whether an alignment guide turned on between two gesture states (none while no gesture runs):
// only a guide that was off in a running gesture and is on in the next state counts.
bool alignmentTurnedOn(const std::optional<Placement>& before, const std::optional<Placement>& after);

// How the subject picture rendered for `from` is drawn to show the placement of `to` on a canvas
// drawn at `size`. Only a picture of the same canvas size and a positive scale is moved; any
// other is drawn as it is.
CanvasTransform transform(const EditRecipe& from, const EditRecipe& to, QSizeF size);

// The backdrop to draw: the shown recipe's background, except that a subject picture rendered
// with the original background under a shown colour (or the other way round) is drawn on white,
// since the picture is the whole photo or the cut-out that the other look needs.
PhotoBackground backdropKind(const EditRecipe& shown, const std::optional<LayerRenderer::Request>& renderedSubject);

// The two layer requests for the shown recipe. The overlay layer is none without a caption and
// a logo.
LayerRenderer::Request subjectRequest(const EditSnapshot& edit, const EditRecipe& shown, int maximumDimension);
std::optional<LayerRenderer::Request> overlayRequest(const EditRecipe& shown, int maximumDimension);

// The steps of the keys, the accessibility actions and the inspector's position menu: each
// returns the recipe with its position or scale changed and clamped to its range.
EditRecipe moved(const EditRecipe& recipe, double dx, double dy);
EditRecipe resized(const EditRecipe& recipe, double delta);
EditRecipe centered(const EditRecipe& recipe);

// The recipe after a key press on the canvas, or none when the canvas does not handle the key
// (then the press passes on). The arrows move and "+", "=", "-" resize, by 0.01, or by 0.05
// whenever Shift is among the modifiers.
std::optional<EditRecipe> nudged(const EditRecipe& recipe, int key, Qt::KeyboardModifiers modifiers);

// The accessibility label for the photo of `recipe` ("Product on a lilac background").
QString photoDescription(const EditRecipe& recipe);
// The accessibility value of a placement: "Product centered, 85 percent size", "Product left of
// center, below center, 120 percent size".
QString placementDescription(PhotoPoint position, double scale);

} // namespace corvia
