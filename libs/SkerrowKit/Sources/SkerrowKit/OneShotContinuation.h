#pragma once

#include <QFuture>
#include <QPromise>

#include <memory>
#include <mutex>
#include <type_traits>
#include <utility>

namespace SkerrowKit {

// The answer a command promises to whoever waits for it (flush, the pending counts, shutdown).
// It is resumed exactly once: the first resume delivers its value to the future, later ones
// are ignored, and when the last copy goes away unresumed (the channel was finished, or the
// worker dropped the command) it resumes with T's default value, so a waiter can never hang on
// a command that no longer runs. Copies share one state; the class is safe to use from any
// thread.
template <typename T = void> class OneShotContinuation {
public:
    OneShotContinuation()
        : m_state(std::make_shared<State>())
    {
    }

    // What the waiter awaits (with QCoro) or blocks on.
    QFuture<T> future() const { return m_state->promise.future(); }

    // Delivers the answer: nothing for void, one T otherwise. Returns false when the
    // continuation had already been resumed, which changes nothing.
    template <typename... V> bool resume(V&&... value) const { return m_state->resume(std::forward<V>(value)...); }

    bool isResumed() const
    {
        std::lock_guard lock(m_state->mutex);
        return m_state->resumed;
    }

    // Copies of one continuation are equal; two continuations made separately are not.
    bool operator==(const OneShotContinuation&) const = default;

private:
    struct State {
        std::mutex mutex;
        bool resumed = false;
        QPromise<T> promise;

        State() { promise.start(); }
        ~State()
        {
            if constexpr (std::is_void_v<T>)
                resume();
            else
                resume(T {});
        }

        template <typename... V> bool resume(V&&... value)
        {
            std::lock_guard lock(mutex);
            if (resumed)
                return false;
            resumed = true;
            if constexpr (!std::is_void_v<T>)
                promise.addResult(std::forward<V>(value)...);
            promise.finish();
            return true;
        }
    };

    std::shared_ptr<State> m_state;
};

} // namespace SkerrowKit
