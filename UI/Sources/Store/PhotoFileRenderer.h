#pragma once

#include "EditSnapshot.h"
#include "PhotoExportFormat.h"

#include <QByteArray>
#include <QString>

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>
#include <stop_token>

namespace corvia {

class PhotoImageProcessing;
class PhotoLibraryStorage;

// Renders an edit snapshot to an encoded image through the library storage (which holds the
// images) and the image processor (which draws the canvas). A plain value: copies share the
// two workers, and a render keeps them alive until it ends, whoever made the renderer.
//
// Each operation comes in two forms. The asynchronous one runs the work on a small pool of
// transfer threads and resumes the awaiting coroutine on its own thread, so the GUI thread is
// never held. The blocking one ("Now") serves the places where Qt asks for data synchronously,
// such as another application reading a drag; it waits on the workers' own threads, so calling
// it on the GUI thread blocks that thread but cannot deadlock. Neither caches anything.
struct PhotoFileRenderer {
    std::shared_ptr<PhotoLibraryStorage> storage;
    std::shared_ptr<PhotoImageProcessing> processor;

    // The whole canvas of `snapshot` encoded in `format`, its longer side at most
    // `maximumDimension` pixels (none renders at full size). Reads the subject the snapshot's
    // recipe shows, then the background image and the logo when the recipe has them, one
    // after another, and renders them; any read or render error is thrown unchanged. A stop
    // asked of `stop` ends it with Platform::CancellationError between the reads, or in the
    // render at its next band.
    QCoro::Task<QByteArray> render(const EditSnapshot& snapshot, PhotoExportFormat format,
        std::optional<int> maximumDimension, std::stop_token stop = {}) const;
    QByteArray renderNow(const EditSnapshot& snapshot, PhotoExportFormat format, std::optional<int> maximumDimension,
        const std::stop_token& stop = {}) const;

    // The file that a drag, a copy or a share hands over: the edit rendered as PNG at full
    // canvas size, whatever the library's export format, written by the storage as a new file
    // in a fresh folder of its exports area, named from `name` with the extension "png".
    // Returns the file's path. Every call renders and writes a new file. Errors of the reads,
    // the render or the export are thrown unchanged; an export that returns no file throws
    // PhotoError::unreadableImage.
    QCoro::Task<QString> exportFile(const QString& name, const EditSnapshot& snapshot) const;
    QString exportFileNow(const QString& name, const EditSnapshot& snapshot) const;
};

} // namespace corvia
