#pragma once

#include "SerialQueue.h"

#include <QFuture>

#include <algorithm>
#include <atomic>
#include <exception>
#include <vector>

namespace corvia::ParallelWork {

// The threads that help with the library's bulk work (reading and decoding thousands of
// records, gathering the assets they name): one fewer than the cores, as the calling thread
// works too. Shared by every library folder in the process.
Platform::SerialQueue& helpers();

// Calls `work(i)` for every i below `count` on the helper threads and the calling thread
// together, returning once every call has finished; throws the first error any call threw.
// The calls must be independent of one another.
template <typename Work> void forEachIndex(std::size_t count, const Work& work)
{
    Platform::SerialQueue& queue = helpers();
    std::atomic<std::size_t> next = 0;
    const auto drain = [&] {
        for (std::size_t index = next++; index < count; index = next++)
            work(index);
    };
    // A helper for every few items at most: a small library is read faster than threads start.
    constexpr std::size_t itemsPerHelper = 16;
    const std::size_t helperCount = std::min<std::size_t>(std::size_t(queue.width()), count / itemsPerHelper);
    std::vector<QFuture<void>> running;
    running.reserve(helperCount);
    for (std::size_t helper = 0; helper < helperCount; ++helper)
        running.push_back(queue.run(drain));
    std::exception_ptr error;
    try {
        drain();
    } catch (...) {
        // The helpers still use `work`: wait for them before letting it go.
        error = std::current_exception();
        next = count;
    }
    for (QFuture<void>& helper : running) {
        try {
            helper.waitForFinished();
        } catch (...) {
            if (!error)
                error = std::current_exception();
        }
    }
    if (error)
        std::rethrow_exception(error);
}

} // namespace corvia::ParallelWork
