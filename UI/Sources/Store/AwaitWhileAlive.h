#pragma once

#include "Cancellation.h"

#include <QFuture>
#include <QFutureWatcher>
#include <QObject>
#include <QPointer>
#include <QPromise>

#include <QCoro/QCoroTask>

#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <stop_token>
#include <type_traits>

namespace corvia {

// Awaits a worker's future inside a coroutine that belongs to `context` (a GUI-thread object
// such as the photo store). The coroutine resumes on the context's thread when the future
// finishes, but only while the context still exists: when the context is destroyed first, the
// watcher goes with it and the coroutine is never resumed, so code that touches the context's
// members after the await cannot run on a destroyed object. Such a coroutine's frame is then
// left behind; that happens only when the context is torn down with work still in flight.
//
// Given a `stop` token, it also resumes as soon as the token is asked to stop, without waiting
// for the future, and throws Platform::CancellationError: the work behind the future is told
// through the same token and ends at its next check on its own, and whatever it still makes is
// dropped. That is for operations whose Cancel must answer at once while a render is under way.
// The stop is asked for on the context's thread (the GUI thread).
template <typename T> class AwaitWhileAlive {
public:
    AwaitWhileAlive(QObject* context, QFuture<T> future, std::stop_token stop = {})
        : m_context(context)
        , m_future(std::move(future))
        , m_stop(std::move(stop))
    {
    }

    bool await_ready() const { return m_future.isFinished() || m_stop.stop_requested(); }

    void await_suspend(std::coroutine_handle<> awaiting)
    {
        auto* watcher = new QFutureWatcher<T>(m_context);
        // Whichever comes first resumes the coroutine; the other finds it done.
        auto resumed = std::make_shared<bool>(false);
        auto resume = [watcher, awaiting, resumed] {
            if (*resumed)
                return;
            *resumed = true;
            watcher->deleteLater();
            awaiting.resume();
        };
        QObject::connect(watcher, &QFutureWatcherBase::finished, watcher, resume);
        // Queued, so the coroutine never runs inside the call that asked to stop. A token that
        // cannot stop registers nothing.
        if (m_stop.stop_possible())
            m_onStop = std::make_shared<std::stop_callback<std::function<void()>>>(
                m_stop, [guard = QPointer<QFutureWatcher<T>>(watcher), resume] {
                    if (guard)
                        QMetaObject::invokeMethod(guard.data(), resume, Qt::QueuedConnection);
                });
        watcher->setFuture(m_future);
    }

    // Returns the result or rethrows the exception the future holds; CancellationError once
    // the stop was asked for.
    T await_resume()
    {
        m_onStop.reset();
        if (m_stop.stop_requested())
            throw Platform::CancellationError();
        if constexpr (std::is_void_v<T>)
            m_future.waitForFinished();
        else
            return m_future.result();
    }

private:
    QObject* m_context;
    QFuture<T> m_future;
    std::stop_token m_stop;
    // Shared, since QCoro copies an awaiter it is handed by name.
    std::shared_ptr<std::stop_callback<std::function<void()>>> m_onStop;
};

template <typename T> AwaitWhileAlive<T> awaitWhileAlive(QObject* context, QFuture<T> future)
{
    return AwaitWhileAlive<T>(context, std::move(future));
}

namespace detail {

template <typename T> QCoro::Task<> fulfil(QCoro::Task<T> task, std::shared_ptr<QPromise<T>> promise)
{
    try {
        if constexpr (std::is_void_v<T>)
            co_await task;
        else
            promise->addResult(co_await task);
    } catch (...) {
        promise->setException(std::current_exception());
    }
    promise->finish();
}

} // namespace detail

// The outcome of a running coroutine as a future, so that awaitWhileAlive can guard it too.
template <typename T> QFuture<T> futureOf(QCoro::Task<T> task)
{
    auto promise = std::make_shared<QPromise<T>>();
    QFuture<T> future = promise->future();
    promise->start();
    detail::fulfil(std::move(task), std::move(promise));
    return future;
}

} // namespace corvia
