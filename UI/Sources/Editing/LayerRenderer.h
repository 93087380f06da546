#pragma once

#include "EditRecipe.h"
#include "PreviewLayer.h"

#include <QImage>
#include <QObject>
#include <QString>

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>
#include <stop_token>

namespace corvia {

class PhotoStore;

// Renders one layer of the editor's live canvas from a stream of requests with as few renders
// as possible: one at a time, always towards the newest request, never again what it already
// shows. The canvas owns one renderer per layer and follows `image` and `rendered`.
//
// GUI thread only. Requests made while a render is in flight replace one another, and only the
// newest is rendered after it. The render in flight runs on while they change only the recipe,
// so that a slider's drag keeps showing frames; one of another subject or size would show a
// picture nobody wants, and stops at its next band, as it does on stop(). The render loop holds
// its renderer until it ends, also after the canvas has gone; make renderers with create(). The
// store outlives every renderer; a loop suspended when the store is destroyed is never resumed.
class LayerRenderer final : public QObject, public std::enable_shared_from_this<LayerRenderer> {
    Q_OBJECT

public:
    // What to draw: the subject image's asset (none draws from empty data), the recipe, and the
    // bound in pixels for the layer's longer side.
    struct Request {
        std::optional<QString> subject;
        EditRecipe recipe;
        int maximumDimension = 0;
        bool operator==(const Request&) const = default;
    };

    static std::shared_ptr<LayerRenderer> create(PreviewLayer layer);

    PreviewLayer layer() const { return m_layer; }
    // The last layer rendered successfully; null until the first success.
    const QImage& image() const { return m_image; }
    // The request that produced `image`.
    const std::optional<Request>& rendered() const { return m_rendered; }
    // The last render attempt failed; the image and request of the last success stay.
    bool failed() const { return m_failed; }

    // Asks for the layer to show `request`, rendered with `store`. A request equal to the one
    // shown drops any request waiting behind the running render and renders nothing. Otherwise
    // it replaces the waiting request, and a render starts from the event loop when none runs.
    // Cheap on the GUI thread: the reads and the drawing happen on the store's workers.
    void request(const Request& request, PhotoStore& store);

    // Drops the waiting request and stops the render in flight at its next band, for a canvas
    // that goes away. What is shown stays; a later request renders as usual.
    void stop();

signals:
    // Each fires only on a real change: a different image (by QImage::cacheKey()), an unequal
    // request, a different flag.
    void imageChanged();
    void renderedChanged();
    void failedChanged();

private:
    explicit LayerRenderer(PreviewLayer layer);

    static QCoro::Task<> renderLoop(std::shared_ptr<LayerRenderer> renderer);
    void setImage(const QImage& image);
    void setRendered(const Request& request);
    void setFailed(bool failed);

    PreviewLayer m_layer;
    QImage m_image;
    std::optional<Request> m_rendered;
    bool m_failed = false;
    // The newest request not yet started, and the store to render it with.
    std::optional<Request> m_pending;
    PhotoStore* m_store = nullptr;
    bool m_isRendering = false;
    // The request being rendered and the source of its render's stop token.
    std::optional<Request> m_inFlight;
    std::stop_source m_renderStop;
};

} // namespace corvia
