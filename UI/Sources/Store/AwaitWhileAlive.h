#pragma once

#include <QFuture>
#include <QFutureWatcher>
#include <QObject>
#include <QPromise>

#include <QCoro/QCoroTask>

#include <coroutine>
#include <exception>
#include <memory>
#include <type_traits>

namespace corvia {

// Awaits a worker's future inside a coroutine that belongs to `context` (a GUI-thread object
// such as the photo store). The coroutine resumes on the context's thread when the future
// finishes, but only while the context still exists: when the context is destroyed first, the
// watcher goes with it and the coroutine is never resumed, so code that touches the context's
// members after the await cannot run on a destroyed object. Such a coroutine's frame is then
// left behind; that happens only when the context is torn down with work still in flight.
template <typename T> class AwaitWhileAlive {
public:
    AwaitWhileAlive(QObject* context, QFuture<T> future)
        : m_context(context)
        , m_future(std::move(future))
    {
    }

    bool await_ready() const { return m_future.isFinished(); }

    void await_suspend(std::coroutine_handle<> awaiting)
    {
        auto* watcher = new QFutureWatcher<T>(m_context);
        QObject::connect(watcher, &QFutureWatcherBase::finished, watcher, [watcher, awaiting] {
            watcher->deleteLater();
            awaiting.resume();
        });
        watcher->setFuture(m_future);
    }

    // Returns the result or rethrows the exception the future holds.
    T await_resume()
    {
        if constexpr (std::is_void_v<T>)
            m_future.waitForFinished();
        else
            return m_future.result();
    }

private:
    QObject* m_context;
    QFuture<T> m_future;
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
