#pragma once

#include "EditSnapshot.h"
#include "PhotoExportFormat.h"

#include <QByteArray>

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

namespace corvia {

class PhotoImageProcessing;
class PhotoLibraryStorage;

// Renders an edit snapshot to an encoded image through the library storage (which holds the
// images) and the image processor (which draws the canvas). A plain value: copies share the
// two workers, and a render keeps them alive until it ends, whoever made the renderer.
struct PhotoFileRenderer {
    std::shared_ptr<PhotoLibraryStorage> storage;
    std::shared_ptr<PhotoImageProcessing> processor;

    // The whole canvas of `snapshot` encoded in `format`, its longer side at most
    // `maximumDimension` pixels (none renders at full size). Reads the subject the snapshot's
    // recipe shows, then the background image and the logo when the recipe has them, one
    // after another, and renders them; any read or render error is thrown unchanged. Nothing
    // is cached between calls.
    QCoro::Task<QByteArray> render(const EditSnapshot& snapshot, PhotoExportFormat format,
                                   std::optional<int> maximumDimension) const;
};

} // namespace corvia
