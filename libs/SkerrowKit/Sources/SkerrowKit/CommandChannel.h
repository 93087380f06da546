#pragma once

#include "Command.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <limits>
#include <mutex>
#include <optional>
#include <stop_token>

namespace SkerrowKit {

// The one queue between every caller of the diagnostics service and its worker. Producers on
// any thread never wait; one consumer takes the commands in the order they were accepted.
//
// A budget bounds what a burst of telemetry can hold while the worker is busy: at most
// `maxCount` costly commands and `maxBytes` of estimated payload (Command::dataCost) accepted
// and not yet taken. A costly command that does not fit is refused and counted in `dropped`,
// which the worker later reports as lost telemetry. Commands that cost nothing always pass, so
// consent changes, flushes and shutdown are never lost to a full channel.
//
// After finish() the channel accepts nothing: a yielded command is dropped without counting as
// a refusal and keeps no budget (its continuation, if any, resumes with its default answer).
// Commands accepted before finish() can still be taken.
class CommandChannel {
public:
    // What the consumer takes: the command and the cost it was accepted with.
    struct Pending {
        Command command;
        std::int64_t cost = 0;
    };

    struct Budget {
        // Costly commands accepted and not yet taken.
        std::int64_t count = 0;
        // The sum of their costs.
        std::int64_t bytes = 0;
        // Commands refused by the budget since the worker last read the count.
        std::int64_t dropped = 0;
        bool operator==(const Budget&) const = default;
    };

    static constexpr std::int64_t defaultMaxCount = 1024;
    static constexpr std::int64_t defaultMaxBytes = 4 * 1024 * 1024;

    explicit CommandChannel(std::int64_t maxCount = defaultMaxCount, std::int64_t maxBytes = defaultMaxBytes);

    // Offers one command; never blocks beyond the short lock and never reports anything to the
    // producer. The lock is held across the push, so commands enter the queue in the order
    // their producers took it.
    void yield(Command command);

    // Takes the oldest command, waiting for one; none once the channel is finished and empty,
    // or when `stop` is requested. The command's budget is given back as it is taken, so a
    // worker busy with one command leaves room for a full budget of new ones.
    std::optional<Pending> next(std::stop_token stop = {});

    // The same without waiting: none when nothing is queued.
    std::optional<Pending> tryNext();

    // Refuses every later command and wakes the consumer.
    void finish();
    bool isFinished() const;

    // Reads the refusal count and resets it to 0 in one step.
    std::int64_t takeDropped();

    Budget budget() const;

    // The refusal count after one more refusal: it saturates at the largest value rather than
    // wrapping to a negative count.
    static constexpr std::int64_t countingRefusal(std::int64_t dropped)
    {
        return std::min(dropped, std::numeric_limits<std::int64_t>::max() - 1) + 1;
    }

private:
    std::optional<Pending> takeLocked();

    const std::int64_t m_maxCount;
    const std::int64_t m_maxBytes;
    mutable std::mutex m_mutex;
    std::condition_variable_any m_available;
    Budget m_budget;
    std::deque<Pending> m_queue;
    bool m_finished = false;
};

} // namespace SkerrowKit
