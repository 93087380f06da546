#pragma once

#include "EditRecipe.h"
#include "PhotoExportFormat.h"
#include "PixelSize.h"
#include "PreviewLayer.h"

#include <QByteArray>
#include <QImage>

#include <optional>
#include <stop_token>

namespace corvia {

class SubjectCache;

// Turns a recipe and the photo's images into pixels: the finished canvas for export and the two
// layers of the editor's live preview. Both go through the same subject layer, caption and logo
// drawing, so a preview matches its export. The renderer borrows the processor's subject cache
// and, like it, is used from one thread at a time; the pixel work itself spreads over threads.
class CanvasRenderer {
public:
    explicit CanvasRenderer(SubjectCache& subjects);

    // The finished photo as PNG or JPEG data. The canvas has the recipe's size, or that size
    // limited to `maximumDimension` when one is given (which also lets the subject come from the
    // cache). Drawn in order: white under everything for JPEG (which has no transparency), the
    // background, the subject layer, the caption when there is one, and the logo when `logo` is
    // given and the recipe names a logo asset. Throws the recipe's validation errors first,
    // PhotoError::unreadableImage for undecodable subject, background or logo data,
    // PhotoError::missingAsset for a picture background without `background` data,
    // PhotoError::invalidDimensions for a maximum dimension below 1, and
    // Platform::CancellationError before validation, between the stages (decoding, the subject
    // layer, the background) and inside encoding at its next band.
    QByteArray render(const QByteArray& subject, const std::optional<QByteArray>& background,
        const std::optional<QByteArray>& logo, const EditRecipe& recipe, PhotoExportFormat format,
        std::optional<int> maximumDimension, const std::stop_token& stop);

    // One transparent layer of the editor's preview at the canvas size limited to
    // `maximumDimension`: the subject layer, or the overlay with the caption and logo (the
    // editor paints the background itself). Errors as for render().
    QImage renderLayer(PreviewLayer layer, const QByteArray& subject, const std::optional<QByteArray>& logo,
        const EditRecipe& recipe, int maximumDimension, const std::stop_token& stop);

    // The prepared `subject` image (the whole photo for an `original` background, else the
    // cut-out cropped to its visible content) adjusted, scaled and placed as `recipe` says on a
    // transparent canvas of `canvas` pixels, over its shadow when the recipe has one and the
    // background is not `original`. Throws Platform::CancellationError once `stop` asks to,
    // between placing, adjusting and shadowing.
    static QImage subjectLayer(
        const QImage& subject, const EditRecipe& recipe, PixelSize canvas, const std::stop_token& stop = {});

    // A transparent canvas with the caption and, when `logo` is given and the recipe names a logo
    // asset, the logo.
    static QImage overlayLayer(const std::optional<QByteArray>& logo, const EditRecipe& recipe, PixelSize canvas);

private:
    // The recipe validated, after the first cancellation check.
    static EditRecipe admitted(const EditRecipe& recipe, const std::stop_token& stop);
    QImage preparedSubject(const QByteArray& subject, const EditRecipe& recipe, std::optional<int> maximumDimension);

    SubjectCache& m_subjects;
};

} // namespace corvia
