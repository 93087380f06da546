#pragma once

#include <QFuture>
#include <QPromise>
#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace SkerrowUI {

// Runs `step` over `elements` on `pool` with at most `limit` steps at once, started in element
// order, and gives the results in element order however the steps finish. The future is
// resolved on the pool; awaiting it from the GUI thread brings the results back there.
template <typename Element, typename Result>
QFuture<std::vector<Result>> concurrentMap(
    std::vector<Element> elements, int limit, std::function<Result(const Element&)> step, QThreadPool* pool)
{
    struct Run {
        std::vector<Element> elements;
        std::function<Result(const Element&)> step;
        std::vector<std::optional<Result>> outcomes;
        std::atomic<std::size_t> next { 0 };
        std::atomic<int> running { 0 };
        QPromise<std::vector<Result>> promise;
    };
    auto run = std::make_shared<Run>();
    run->elements = std::move(elements);
    run->step = std::move(step);
    run->outcomes.resize(run->elements.size());
    QFuture<std::vector<Result>> future = run->promise.future();
    run->promise.start();

    const int workers = int(std::min<std::size_t>(std::max(limit, 1), run->elements.size()));
    if (workers == 0) {
        run->promise.addResult(std::vector<Result> {});
        run->promise.finish();
        return future;
    }
    run->running = workers;
    // Each worker takes the next element not yet started until none is left; the last worker
    // to stop hands over the results in element order.
    for (int i = 0; i < workers; ++i) {
        pool->start([run] {
            for (std::size_t index = run->next++; index < run->elements.size(); index = run->next++)
                run->outcomes[index].emplace(run->step(run->elements[index]));
            if (--run->running == 0) {
                std::vector<Result> results;
                results.reserve(run->outcomes.size());
                for (auto& slot : run->outcomes)
                    results.push_back(std::move(*slot));
                run->promise.addResult(std::move(results));
                run->promise.finish();
            }
        });
    }
    return future;
}

} // namespace SkerrowUI
