#pragma once

#include <QDateTime>

#include <chrono>
#include <optional>

namespace SkerrowKit {

// When the worker's journaled events are due for sending: once `maxEvents` are pending, or
// `interval` after the first of them.
struct Batcher {
    int maxEvents = 100;
    std::chrono::milliseconds interval { std::chrono::seconds(10) };
    int pending = 0;
    std::optional<QDateTime> firstPendingAt;

    bool operator==(const Batcher&) const = default;

    // Counts one journaled event; true once `maxEvents` are pending.
    bool recorded(const QDateTime& at)
    {
        pending += 1;
        if (!firstPendingAt)
            firstPendingAt = at;
        return pending >= maxEvents;
    }

    void reset()
    {
        pending = 0;
        firstPendingAt.reset();
    }
};

} // namespace SkerrowKit
