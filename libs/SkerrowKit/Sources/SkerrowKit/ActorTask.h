#pragma once

#include "SerialQueue.h"

#include <QFuture>
#include <QPromise>
#include <QString>

#include <atomic>
#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace SkerrowKit {

// The serial executor of an actor: one thread that runs the actor's work one piece at a time.
// Coroutines of the actor (ActorTask) run on it, and every wait of theirs on a future ends with
// their resumption posted back to it, so whatever else was queued meanwhile (another call of the
// actor) runs in between. That is the whole of the interleaving: between two waits a coroutine
// has the actor's state to itself.
class ActorExecutor {
public:
    explicit ActorExecutor(QString label)
        : m_queue(std::move(label))
    {
    }

    // Queues `work` behind everything already queued; returns at once.
    void post(std::function<void()> work)
    {
        m_queue.run([this, work = std::move(work)] {
            const ActorExecutor* outer = std::exchange(s_current, this);
            work();
            s_current = outer;
        });
    }

    // True on the executor's thread while it runs a piece of work.
    bool isCurrent() const { return s_current == this; }

private:
    static inline thread_local const ActorExecutor* s_current = nullptr;
    Platform::SerialQueue m_queue;
};

namespace ActorDetail {
template <typename T> struct Slot {
    std::optional<T> value;
    template <typename V> void return_value(V&& result) { value.emplace(std::forward<V>(result)); }
    T take() { return std::move(*value); }
};
template <> struct Slot<void> {
    void return_void() { }
    void take() { }
};
} // namespace ActorDetail

// One operation of an actor, written as a coroutine. It starts when first awaited (by another
// operation of the same actor, which it resumes when it ends) or when handed to start(); an
// exception it throws reaches whoever awaits it.
template <typename T = void> class [[nodiscard]] ActorTask {
public:
    struct promise_type : ActorDetail::Slot<T> {
        std::exception_ptr error;
        std::coroutine_handle<> continuation;

        ActorTask get_return_object() { return ActorTask(Handle::from_promise(*this)); }
        std::suspend_always initial_suspend() noexcept { return {}; }
        struct Final {
            bool await_ready() noexcept { return false; }
            std::coroutine_handle<> await_suspend(std::coroutine_handle<promise_type> done) noexcept
            {
                const std::coroutine_handle<> next = done.promise().continuation;
                return next ? next : std::noop_coroutine();
            }
            void await_resume() noexcept { }
        };
        Final final_suspend() noexcept { return {}; }
        void unhandled_exception() { error = std::current_exception(); }
    };
    using Handle = std::coroutine_handle<promise_type>;

    ActorTask(ActorTask&& other) noexcept
        : m_handle(std::exchange(other.m_handle, {}))
    {
    }
    ActorTask& operator=(ActorTask&&) = delete;
    ~ActorTask()
    {
        if (m_handle)
            m_handle.destroy();
    }

    bool await_ready() const noexcept { return false; }
    std::coroutine_handle<> await_suspend(std::coroutine_handle<> awaiting) noexcept
    {
        m_handle.promise().continuation = awaiting;
        return m_handle;
    }
    T await_resume()
    {
        if (m_handle.promise().error)
            std::rethrow_exception(m_handle.promise().error);
        return m_handle.promise().take();
    }

private:
    explicit ActorTask(Handle handle)
        : m_handle(handle)
    {
    }
    Handle m_handle;
};

namespace ActorDetail {
// A coroutine nobody awaits; its frame goes away when it ends.
struct Detached {
    struct promise_type {
        Detached get_return_object() { return {}; }
        std::suspend_never initial_suspend() noexcept { return {}; }
        std::suspend_never final_suspend() noexcept { return {}; }
        void return_void() { }
        void unhandled_exception() { std::terminate(); }
    };
};

template <typename T>
Detached drive(ActorTask<T> task, std::shared_ptr<QPromise<T>> promise, std::shared_ptr<const void> keepAlive)
{
    try {
        if constexpr (std::is_void_v<T>) {
            co_await task;
        } else {
            T value = co_await task;
            promise->addResult(std::move(value));
        }
    } catch (...) {
        promise->setException(std::current_exception());
    }
    promise->finish();
    keepAlive.reset();
}
} // namespace ActorDetail

// Runs `task` on `executor` as an operation of its own and answers its future, which carries
// the task's exception if it throws. `keepAlive` (the actor, as a rule) is held until the task
// has ended.
template <typename T>
QFuture<T> start(ActorExecutor& executor, ActorTask<T> task, std::shared_ptr<const void> keepAlive)
{
    auto promise = std::make_shared<QPromise<T>>();
    promise->start();
    QFuture<T> future = promise->future();
    auto held = std::make_shared<ActorTask<T>>(std::move(task));
    executor.post([held, promise, keepAlive = std::move(keepAlive)]() mutable {
        ActorDetail::drive<T>(std::move(*held), promise, std::move(keepAlive));
    });
    return future;
}

// What an actor's coroutine awaits to wait for a future done elsewhere: it resumes on the
// executor once the future has finished (with a result, an exception or cancelled) and hands
// the finished future back. Await a named local: `auto answer = resumeOn(...); co_await answer;`.
// A QFuture carries one continuation: a second resumeOn of the same future replaces the first,
// whose coroutine then resumes at once as if the future were cancelled. Let one coroutine wait
// for each future, and give every other waiter a future of its own.
template <typename T> class Resumption {
public:
    Resumption(QFuture<T> future, ActorExecutor& executor)
        : m_future(std::move(future))
        , m_executor(&executor)
    {
    }

    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> waiting)
    {
        // A finished future runs its continuation or its cancellation handler, never both; the
        // flag keeps a second resumption out all the same, since resuming twice is fatal.
        auto once = std::make_shared<std::atomic<bool>>(false);
        const auto resume = [executor = m_executor, waiting, once] {
            if (!once->exchange(true))
                executor->post([waiting] { waiting.resume(); });
        };
        m_future.then(QtFuture::Launch::Sync, [resume](const QFuture<T>&) { resume(); }).onCanceled(resume);
    }
    QFuture<T> await_resume() { return m_future; }

private:
    QFuture<T> m_future;
    ActorExecutor* m_executor;
};

template <typename T> Resumption<T> resumeOn(QFuture<T> future, ActorExecutor& executor)
{
    return Resumption<T>(std::move(future), executor);
}

} // namespace SkerrowKit
