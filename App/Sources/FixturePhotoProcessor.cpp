#include "FixturePhotoProcessor.h"

#include "Cancellation.h"
#include "PhotoError.h"

#include <QPromise>
#include <QThreadPool>

#include <functional>
#include <mutex>
#include <utility>

namespace corvia {

// One held background removal. `proceed` continues the call; it runs once, on the thread that
// lets the call go. The stop handler is kept until then and dropped before the call goes on.
struct FixturePhotoProcessor::Hold {
    using StopHandler = std::stop_callback<std::function<void()>>;

    std::mutex mutex;
    bool resumed = false;
    std::function<void()> proceed;
    std::unique_ptr<StopHandler> onStop;

    // Lets the call go on, once.
    static void resume(const std::shared_ptr<Hold>& hold)
    {
        std::unique_ptr<StopHandler> onStop;
        std::function<void()> proceed;
        {
            std::lock_guard lock(hold->mutex);
            if (hold->resumed)
                return;
            hold->resumed = true;
            onStop = std::move(hold->onStop);
            proceed = std::move(hold->proceed);
        }
        // Dropping the handler waits for it when it is running on another thread; it only
        // queues a task, so that wait is short and takes no lock of ours.
        onStop.reset();
        proceed();
    }

    // Keeps the stop handler unless the call has already gone on, in which case it is dropped.
    void keep(std::unique_ptr<StopHandler> handler)
    {
        {
            std::lock_guard lock(mutex);
            if (!resumed) {
                onStop = std::move(handler);
                return;
            }
        }
        handler.reset();
    }
};

// Shared with the stop handlers of held calls, which may fire after the processor is gone.
struct FixturePhotoProcessor::Controls {
    mutable std::mutex mutex;
    std::optional<qint64> countdown;
    bool holdsNext = false;
    std::shared_ptr<Hold> held;

    // Lets the held call go; with `only`, just when that is the one held.
    void release(const std::shared_ptr<Hold>& only = nullptr)
    {
        std::shared_ptr<Hold> hold;
        {
            std::lock_guard lock(mutex);
            if (!held || (only && held != only))
                return;
            hold = std::exchange(held, nullptr);
        }
        Hold::resume(hold);
    }
};

namespace {

QFuture<QByteArray> failed(std::exception_ptr error)
{
    QPromise<QByteArray> promise;
    promise.start();
    promise.setException(std::move(error));
    promise.finish();
    return promise.future();
}

// Passes the outcome of `future` on to `promise`: its value, its error, or cancellation when
// it ended with neither.
void forward(QFuture<QByteArray> future, std::shared_ptr<QPromise<QByteArray>> promise)
{
    future.then(QtFuture::Launch::Sync, [promise](QFuture<QByteArray> done) {
        try {
            done.waitForFinished();
            if (done.resultCount() == 0)
                throw Platform::CancellationError();
            promise->addResult(done.result());
        } catch (...) {
            promise->setException(std::current_exception());
        }
        promise->finish();
    });
}

} // namespace

FixturePhotoProcessor::FixturePhotoProcessor(std::shared_ptr<PhotoImageProcessing> live)
    : m_live(std::move(live))
    , m_controls(std::make_shared<Controls>())
{
}

FixturePhotoProcessor::~FixturePhotoProcessor()
{
    m_controls->release();
}

QFuture<QByteArray> FixturePhotoProcessor::normalize(const QByteArray& data, std::stop_token stop)
{
    return m_live->normalize(data, stop);
}

qint64 FixturePhotoProcessor::normalizingBytes(const QByteArray& data) const
{
    return m_live->normalizingBytes(data);
}

QFuture<QByteArray> FixturePhotoProcessor::removeBackground(const QByteArray& photo, std::stop_token stop)
{
    auto hold = std::make_shared<Hold>();
    auto promise = std::make_shared<QPromise<QByteArray>>();
    promise->start();
    hold->proceed = [live = m_live, photo, stop, promise] {
        try {
            Platform::checkCancellation(stop);
            forward(live->removeBackground(photo, stop), promise);
        } catch (...) {
            promise->setException(std::current_exception());
            promise->finish();
        }
    };

    std::shared_ptr<Hold> earlier;
    bool holds = false;
    {
        std::lock_guard lock(m_controls->mutex);
        if (const auto count = m_controls->countdown) {
            m_controls->countdown = *count >= 2 ? std::optional(*count - 1) : std::nullopt;
            // The failing call neither waits nor takes the pending hold.
            if (*count == 1)
                return failed(std::make_exception_ptr(PhotoError::noSubject()));
        }
        holds = std::exchange(m_controls->holdsNext, false);
        if (holds)
            earlier = std::exchange(m_controls->held, hold);
    }
    if (!holds)
        return m_live->removeBackground(photo, stop);
    if (earlier)
        Hold::resume(earlier);

    // Stopping the call lets it go, so it ends as cancelled. The handler may run on any thread
    // (at once, when the token has already stopped); it only queues the release.
    std::weak_ptr<Controls> controls = m_controls;
    std::weak_ptr<Hold> held = hold;
    hold->keep(std::make_unique<Hold::StopHandler>(std::move(stop), std::function<void()>([controls, held] {
        QThreadPool::globalInstance()->start([controls, held] {
            const auto liveControls = controls.lock();
            const auto heldCall = held.lock();
            if (liveControls && heldCall)
                liveControls->release(heldCall);
        });
    })));
    return promise->future();
}

QFuture<QByteArray> FixturePhotoProcessor::removePlainBackground(const QByteArray& photo, std::stop_token stop)
{
    return m_live->removePlainBackground(photo, stop);
}

QFuture<QByteArray> FixturePhotoProcessor::brush(
    const QByteArray& image, const QByteArray& original, const BrushStroke& stroke, std::stop_token stop)
{
    return m_live->brush(image, original, stroke, stop);
}

QFuture<QByteArray> FixturePhotoProcessor::render(const QByteArray& subject,
    const std::optional<QByteArray>& background, const std::optional<QByteArray>& logo, const EditRecipe& recipe,
    PhotoExportFormat format, std::optional<int> maximumDimension, std::stop_token stop)
{
    return m_live->render(subject, background, logo, recipe, format, maximumDimension, stop);
}

QFuture<QImage> FixturePhotoProcessor::renderLayer(PreviewLayer layer, const QByteArray& subject,
    const std::optional<QByteArray>& logo, const EditRecipe& recipe, int maximumDimension, std::stop_token stop)
{
    return m_live->renderLayer(layer, subject, logo, recipe, maximumDimension, stop);
}

void FixturePhotoProcessor::setFailureCountdown(std::optional<qint64> countdown)
{
    std::lock_guard lock(m_controls->mutex);
    m_controls->countdown = countdown;
}

std::optional<qint64> FixturePhotoProcessor::failureCountdown() const
{
    std::lock_guard lock(m_controls->mutex);
    return m_controls->countdown;
}

void FixturePhotoProcessor::holdNext()
{
    std::lock_guard lock(m_controls->mutex);
    m_controls->holdsNext = true;
}

bool FixturePhotoProcessor::holdsNext() const
{
    std::lock_guard lock(m_controls->mutex);
    return m_controls->holdsNext;
}

void FixturePhotoProcessor::release()
{
    m_controls->release();
}

bool FixturePhotoProcessor::isHeld() const
{
    std::lock_guard lock(m_controls->mutex);
    return m_controls->held != nullptr;
}

} // namespace corvia
