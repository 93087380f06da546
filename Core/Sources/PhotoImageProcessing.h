#pragma once

#include "BrushStroke.h"
#include "EditRecipe.h"
#include "PhotoExportFormat.h"
#include "PreviewLayer.h"

#include <QByteArray>
#include <QFuture>
#include <QImage>

#include <optional>
#include <stop_token>

namespace corvia {

// The photo store's view of the image processor. Every call takes encoded image bytes (PNG,
// JPEG, ...) and returns encoded bytes, except renderLayer, which returns a bitmap for display
// in QImage::Format_RGBA8888_Premultiplied. Implementations run one image operation at a time
// for the whole application; calls from previews and the store may overlap and simply queue.
// Each call checks `stop` at its own fixed points and then fails with
// Platform::CancellationError; other failures are PhotoError.
class PhotoImageProcessing {
public:
    virtual ~PhotoImageProcessing() = default;

    // An imported file, or a chosen background or logo, decoded and re-encoded in the form the
    // other calls accept.
    virtual QFuture<QByteArray> normalize(const QByteArray& data, std::stop_token stop) = 0;

    // The most memory, in bytes, that normalize() holds at once for `data`, its result
    // included, judged from the file's header without decoding: an import admits photos while
    // their working memory fits its budget. It errs on the high side, never fails and may be
    // called on any thread. 0 means the processor cannot tell, and the import then bounds its
    // photos by count alone.
    virtual qint64 normalizingBytes(const QByteArray& data) const
    {
        Q_UNUSED(data);
        return 0;
    }

    // The subject of `photo` on a transparent background (PhotoError::noSubject when none is found).
    virtual QFuture<QByteArray> removeBackground(const QByteArray& photo, std::stop_token stop) = 0;

    // The same for a photo taken against a plain background.
    virtual QFuture<QByteArray> removePlainBackground(const QByteArray& photo, std::stop_token stop) = 0;

    // `image` (the cut-out, or the working photo for healing) with `stroke` applied; `original`
    // is the working photo that `restore` takes pixels back from.
    virtual QFuture<QByteArray> brush(
        const QByteArray& image, const QByteArray& original, const BrushStroke& stroke, std::stop_token stop)
        = 0;

    // The finished photo as a file in `format`. `background` and `logo` are the recipe's images
    // when it has them; `maximumDimension` bounds the longer side for previews and is none for
    // a full-size file.
    virtual QFuture<QByteArray> render(const QByteArray& subject, const std::optional<QByteArray>& background,
        const std::optional<QByteArray>& logo, const EditRecipe& recipe, PhotoExportFormat format,
        std::optional<int> maximumDimension, std::stop_token stop)
        = 0;

    // One layer of the editor's live preview with its longer side at most `maximumDimension`
    // pixels. `logo` is passed for the overlay layer when the recipe has one.
    virtual QFuture<QImage> renderLayer(PreviewLayer layer, const QByteArray& subject,
        const std::optional<QByteArray>& logo, const EditRecipe& recipe, int maximumDimension, std::stop_token stop)
        = 0;
};

} // namespace corvia
