#pragma once

#include <QFuture>
#include <QPromise>
#include <QString>
#include <QThread>
#include <QThreadPool>

#include <memory>
#include <type_traits>
#include <utility>

namespace Platform {

// A private executor that runs its work items one at a time, in submission order, on a thread
// named after the queue's label (or at most `width` at a time for a bounded concurrent queue).
// Work still queued when the queue is destroyed runs to the end first.
class SerialQueue {
public:
    // When the work still queued is waited for. A queue kept in a function-local static finishes
    // `withApplication`: its work is waited for when the application object is destroyed, while
    // Qt's own global objects (the shared thread pool among them) still exist. Waited for only in
    // the static destructors after main, running work could reach those objects after they have
    // gone.
    enum class Finish { withQueue, withApplication };

    explicit SerialQueue(QString label, int width = 1, Finish finish = Finish::withQueue);
    ~SerialQueue();

    SerialQueue(const SerialQueue&) = delete;
    SerialQueue& operator=(const SerialQueue&) = delete;

    const QString& label() const { return m_label; }
    int width() const { return m_pool.maxThreadCount(); }

    // Queues `work` and returns its future. An exception thrown by `work` is stored in the
    // future and rethrown to whoever awaits or reads it.
    template <typename F> auto run(F&& work) -> QFuture<std::invoke_result_t<std::decay_t<F>>>
    {
        using Result = std::invoke_result_t<std::decay_t<F>>;
        // The future is fed by a promise of our own rather than by QtConcurrent::run: a
        // QtConcurrent future lets a waiting thread steal a queued task and run it at once,
        // which would break the one-at-a-time order. The promise also keeps a thrown
        // exception's own type instead of wrapping it.
        auto promise = std::make_shared<QPromise<Result>>();
        auto job = std::make_shared<std::decay_t<F>>(std::forward<F>(work));
        QFuture<Result> future = promise->future();
        promise->start();
        m_pool.start([promise, job] {
            try {
                if constexpr (std::is_void_v<Result>)
                    (*job)();
                else
                    promise->addResult((*job)());
            } catch (...) {
                promise->setException(std::current_exception());
            }
            promise->finish();
        });
        return future;
    }

    // Blocks until every queued item has finished.
    void waitForDone();

private:
    QString m_label;
    Finish m_finish;
    QThreadPool m_pool;
};

} // namespace Platform
