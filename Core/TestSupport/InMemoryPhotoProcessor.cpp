/*
 * Stands in for the image processor by tagging bytes instead of touching pixels. Every operation
 * goes through perform, which queues its work on one serial queue. There it logs the call kind,
 * waits while the processor is held, then checks the stop token and any failure set for that kind,
 * and only after that runs the operation's own work. All shared state (held flag, failures, call
 * log, weigh function) sits behind one mutex, and setHeld wakes waiting calls through the
 * condition variable.
 */
#include "InMemoryPhotoProcessor.h"

#include "Cancellation.h"
#include "PhotoError.h"

namespace corvia {

namespace {

// Prefixes `data` with `tag`, so "jpeg" under "normalized:" becomes "normalized:jpeg"; empty data
// throws unreadableImage instead of producing a bare tag.
QByteArray tagged(const char* tag, const QByteArray& data)
{
    if (data.isEmpty())
        throw PhotoError::unreadableImage();
    return QByteArray(tag) + data;
}

} // namespace

InMemoryPhotoProcessor::~InMemoryPhotoProcessor()
{
    // Held calls must be released first, or waitForDone would block forever on a call still
    // waiting in perform.
    setHeld(false);
    m_queue.waitForDone();
}

template <typename F> auto InMemoryPhotoProcessor::perform(Call call, std::stop_token stop, F&& work)
{
    // The lambda captures `this`, which is why the destructor drains the queue before members go
    // away.
    return m_queue.run([this, call, stop, work = std::forward<F>(work)]() mutable {
        std::exception_ptr failure;
        {
            std::unique_lock lock(m_mutex);
            // The kind is logged before waiting, so calls() already lists a call that is still
            // held.
            m_calls.append(call);
            // The stop-token overload also returns when stop is requested, so a held call does not
            // hang; checkCancellation below then throws.
            m_released.wait(lock, stop, [this] { return !m_held; });
            // Read after the wait, so a failure set while a call was held still applies to it; the
            // failure stays set for later calls.
            failure = m_failures.value(call);
        }
        Platform::checkCancellation(stop);
        if (failure)
            std::rethrow_exception(failure);
        return work();
    });
}

QFuture<QByteArray> InMemoryPhotoProcessor::normalize(const QByteArray& data, std::stop_token stop)
{
    return perform(Call::normalize, stop, [data] { return tagged("normalized:", data); });
}

qint64 InMemoryPhotoProcessor::normalizingBytes(const QByteArray& data) const
{
    // The function is copied under the lock and called outside it, so a slow or re-entrant weigh
    // function never holds the mutex; with none set the answer is 0.
    std::function<qint64(const QByteArray&)> weigh;
    {
        std::lock_guard lock(m_mutex);
        weigh = m_weigh;
    }
    return weigh ? weigh(data) : 0;
}

QFuture<QByteArray> InMemoryPhotoProcessor::removeBackground(const QByteArray& photo, std::stop_token stop)
{
    return perform(Call::removeBackground, stop, [photo] { return tagged("cutout:", photo); });
}

QFuture<QByteArray> InMemoryPhotoProcessor::removePlainBackground(const QByteArray& photo, std::stop_token stop)
{
    return perform(Call::removePlainBackground, stop, [photo] { return tagged("plain:", photo); });
}

QFuture<QByteArray> InMemoryPhotoProcessor::brush(
    const QByteArray& image, const QByteArray& original, const BrushStroke& stroke, std::stop_token stop)
{
    // An empty original throws unreadableImage even when the image itself is non-empty; the tag is
    // built in a temporary string that outlives the tagged call.
    return perform(Call::brush, stop, [image, original, mode = stroke.mode] {
        if (original.isEmpty())
            throw PhotoError::unreadableImage();
        return tagged(("brush:" + toString(mode).toStdString() + ":").c_str(), image);
    });
}

QFuture<QByteArray> InMemoryPhotoProcessor::render(const QByteArray& subject,
    const std::optional<QByteArray>& background, const std::optional<QByteArray>& logo, const EditRecipe& recipe,
    PhotoExportFormat format, std::optional<int> maximumDimension, std::stop_token stop)
{
    // Background and logo are not captured, so only subject, recipe, format and size shape the
    // result, e.g. "render:jpeg@256:" plus the subject.
    return perform(Call::render, stop, [subject, recipe, format, maximumDimension] {
        // An invalid recipe throws here, before any tagging.
        recipe.validated();
        std::string tag = "render:" + toString(format).toStdString();
        if (maximumDimension)
            tag += "@" + std::to_string(*maximumDimension);
        return tagged((tag + ":").c_str(), subject);
    });
}

QFuture<QImage> InMemoryPhotoProcessor::renderLayer(PreviewLayer layer, const QByteArray& subject,
    const std::optional<QByteArray>& logo, const EditRecipe& recipe, int maximumDimension, std::stop_token stop)
{
    return perform(Call::renderLayer, stop, [layer, subject, recipe, maximumDimension] {
        recipe.validated();
        if (subject.isEmpty())
            throw PhotoError::unreadableImage();
        if (maximumDimension < 1)
            throw PhotoError::invalidDimensions();
        // The canvas shrunk to fit the limit, e.g. the default 2048x2048 with 300 gives 300x300.
        const PixelSize size = recipe.canvas.limited(maximumDimension);
        QImage image(size.width, size.height, QImage::Format_RGBA8888_Premultiplied);
        image.fill(layer == PreviewLayer::subject ? Qt::white : Qt::transparent);
        return image;
    });
}

void InMemoryPhotoProcessor::setFailure(Call call, std::exception_ptr error)
{
    std::lock_guard lock(m_mutex);
    // A null error clears the kind's failure, otherwise the new error replaces any earlier one.
    if (error)
        m_failures.insert(call, std::move(error));
    else
        m_failures.remove(call);
}

void InMemoryPhotoProcessor::setHeld(bool held)
{
    {
        std::lock_guard lock(m_mutex);
        m_held = held;
    }
    m_released.notify_all();
}

QList<InMemoryPhotoProcessor::Call> InMemoryPhotoProcessor::calls() const
{
    std::lock_guard lock(m_mutex);
    return m_calls;
}

void InMemoryPhotoProcessor::setNormalizingBytes(std::function<qint64(const QByteArray&)> weigh)
{
    std::lock_guard lock(m_mutex);
    m_weigh = std::move(weigh);
}

} // namespace corvia
