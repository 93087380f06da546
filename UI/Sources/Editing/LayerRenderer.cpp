#include "LayerRenderer.h"

#include "AwaitWhileAlive.h"
#include "Cancellation.h"
#include "PhotoStore.h"

#include <QMetaObject>

namespace corvia {

std::shared_ptr<LayerRenderer> LayerRenderer::create(PreviewLayer layer)
{
    // The constructor is private so that every renderer is shared, which its loop relies on.
    return std::shared_ptr<LayerRenderer>(new LayerRenderer(layer));
}

LayerRenderer::LayerRenderer(PreviewLayer layer)
    : m_layer(layer)
{
}

void LayerRenderer::request(const Request& request, PhotoStore& store)
{
    if (request == m_rendered) {
        m_pending.reset();
        return;
    }
    m_pending = request;
    m_store = &store;
    if (m_isRendering) {
        if (m_inFlight
            && (m_inFlight->subject != request.subject || m_inFlight->maximumDimension != request.maximumDimension))
            m_renderStop.request_stop();
        return;
    }
    m_isRendering = true;
    // Started from the event loop, so a render that fails at once never signals back into the
    // caller while it is still computing its requests. The queued call belongs to the store and
    // goes with it.
    QMetaObject::invokeMethod(
        &store, [renderer = shared_from_this()] { renderLoop(renderer); }, Qt::QueuedConnection);
}

void LayerRenderer::stop()
{
    m_pending.reset();
    m_renderStop.request_stop();
}

QCoro::Task<> LayerRenderer::renderLoop(std::shared_ptr<LayerRenderer> renderer)
{
    // Awaited values are named locals, and the loop condition holds no co_await (g++ 12).
    LayerRenderer& self = *renderer;
    for (;;) {
        if (!self.m_pending)
            break;
        const Request next = *self.m_pending;
        self.m_pending.reset();
        PhotoStore& store = *self.m_store;
        self.m_inFlight = next;
        self.m_renderStop = std::stop_source();
        try {
            QFuture<QImage> rendering = futureOf(store.previewLayer(
                self.m_layer, next.subject, next.recipe, next.maximumDimension, self.m_renderStop.get_token()));
            auto rendered = awaitWhileAlive(&store, rendering);
            const QImage image = co_await rendered;
            self.setImage(image);
            self.setRendered(next);
            self.setFailed(false);
        } catch (const Platform::CancellationError&) {
            // Stopped for a newer request, which comes next, or for stop(): nothing failed.
        } catch (...) {
            // A missing asset or a processor failure leaves the last good image on show; the
            // next differing request is tried as usual.
            self.setFailed(true);
        }
    }
    self.m_inFlight.reset();
    self.m_isRendering = false;
}

void LayerRenderer::setImage(const QImage& image)
{
    if (image.cacheKey() == m_image.cacheKey())
        return;
    m_image = image;
    emit imageChanged();
}

void LayerRenderer::setRendered(const Request& request)
{
    if (request == m_rendered)
        return;
    m_rendered = request;
    emit renderedChanged();
}

void LayerRenderer::setFailed(bool failed)
{
    if (failed == m_failed)
        return;
    m_failed = failed;
    emit failedChanged();
}

} // namespace corvia
