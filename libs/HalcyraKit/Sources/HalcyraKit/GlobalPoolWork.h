#pragma once

#include <QFuture>
#include <QPromise>
#include <QThreadPool>

#include <exception>
#include <memory>
#include <type_traits>

namespace HalcyraKit {

// Runs `work` on a thread of the global pool. Its future carries the result or the exception
// `work` threw, of its own type (QtConcurrent would wrap anything but a QException).
template <typename F> auto onGlobalPool(F work) -> QFuture<std::invoke_result_t<F>>
{
    using Result = std::invoke_result_t<F>;
    auto promise = std::make_shared<QPromise<Result>>();
    QFuture<Result> future = promise->future();
    promise->start();
    QThreadPool::globalInstance()->start([promise, work = std::move(work)] {
        try {
            if constexpr (std::is_void_v<Result>)
                work();
            else
                promise->addResult(work());
        } catch (...) {
            promise->setException(std::current_exception());
        }
        promise->finish();
    });
    return future;
}

} // namespace HalcyraKit
