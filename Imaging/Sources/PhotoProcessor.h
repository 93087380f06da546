#pragma once

#include "PhotoImageProcessing.h"
#include "SerialQueue.h"
#include "SubjectCache.h"
#include "SubjectMaskDetecting.h"

#include <memory>

namespace corvia {

class RasterImage;

// The application's image processor. One instance serves the whole application, and every
// call it receives, from the store and from the editor's previews alike, runs on its one
// serial queue: a single image operation at a time, so memory stays bounded by one photo of
// the working size and the subject cache needs no lock. The futures it returns finish on that
// queue. Normalising is the exception: it keeps no state, and an import hands over several
// photos at once, so up to `normalizingWidth` of them are decoded and encoded side by side on
// a queue of their own. Their memory is bounded by the import, which hands over only as many
// as its budget holds by normalizingBytes().
class PhotoProcessor final : public PhotoImageProcessing {
public:
    // `detector` finds subjects for the automatic cut-out; the classical detector by default.
    static constexpr int normalizingWidth = 5;

    explicit PhotoProcessor(std::shared_ptr<const SubjectMaskDetecting> detector = nullptr);
    ~PhotoProcessor() override;

    // Decodes the file upright at most `maximumWorkingDimension` pixels on its longer side and
    // re-encodes it as PNG without metadata: the form in which imports, backgrounds and logos
    // are stored.
    QFuture<QByteArray> normalize(const QByteArray& data, std::stop_token stop) override;

    // Decoding holds the decoded picture and its copy at the working size; encoding holds the
    // working bitmap, its compressed bands and the PNG they are joined into. The decoded size
    // comes from the header: the codec's own reduction for JPEGs at least twice the working
    // size, the full picture for every other format. A picture whose header tells no size (a
    // GIF) counts as the most any decode may hold; data no decoder reads counts as nothing,
    // since it is refused before anything is allocated.
    qint64 normalizingBytes(const QByteArray& data) const override;

    // The photo's subject on a transparent background, as PNG of the decoded photo's size. A
    // photo that already has transparency (some alpha below 250) is taken to be a cut-out and
    // comes back re-encoded. When the automatic cut-out fails, plain-background removal is
    // tried; if that fails too, the automatic cut-out's error is thrown, since it tells the
    // user more. A cancellation is never replaced by the fallback.
    QFuture<QByteArray> removeBackground(const QByteArray& photo, std::stop_token stop) override;

    // The border-connected plain background made transparent, as PNG.
    QFuture<QByteArray> removePlainBackground(const QByteArray& photo, std::stop_token stop) override;

    // `image` with `stroke` applied, restoring from `original`, as PNG.
    QFuture<QByteArray> brush(
        const QByteArray& image, const QByteArray& original, const BrushStroke& stroke, std::stop_token stop) override;

    // The finished photo as PNG or JPEG, and one layer of the editor's preview, drawn by
    // CanvasRenderer; previews take their decoded subject from the subject cache.
    QFuture<QByteArray> render(const QByteArray& subject, const std::optional<QByteArray>& background,
        const std::optional<QByteArray>& logo, const EditRecipe& recipe, PhotoExportFormat format,
        std::optional<int> maximumDimension, std::stop_token stop) override;
    QFuture<QImage> renderLayer(PreviewLayer layer, const QByteArray& subject, const std::optional<QByteArray>& logo,
        const EditRecipe& recipe, int maximumDimension, std::stop_token stop) override;

private:
    // The automatic cut-out of an opaque photo: its PNG, the subject kept and the rest clear.
    QByteArray foregroundCutout(const RasterImage& photo, const std::stop_token& stop) const;

    std::shared_ptr<const SubjectMaskDetecting> m_detector;
    // Reached only from m_queue. Filled by preview renders.
    SubjectCache m_subjects;
    // Declared last so they are destroyed first: queued work finishes while the members it
    // uses still exist.
    Platform::SerialQueue m_normalizing;
    Platform::SerialQueue m_queue;
};

} // namespace corvia
