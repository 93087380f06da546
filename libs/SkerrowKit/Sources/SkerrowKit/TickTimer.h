#pragma once

#include "CommandChannel.h"

#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace SkerrowKit {

// The worker's one wake-up call: at most one pending moment at which a tick is yielded into the
// worker's command channel. A thread waits on a timer of the boot clock, which keeps counting
// while the computer sleeps, so a retry due during the night is due at once on waking. The
// thread touches nothing of the worker but the channel.
//
// Arming again replaces the pending moment (the thread stays and only its timer is set anew, as
// every journaled event arms it); cancelling stops the thread through its stop token. A tick
// whose moment was replaced or cancelled before it fell due is never yielded. Not thread-safe:
// one owner arms and cancels.
class TickTimer {
public:
    TickTimer();
    ~TickTimer();
    TickTimer(const TickTimer&) = delete;
    TickTimer& operator=(const TickTimer&) = delete;

    // One tick `delay` from now (at once for 0 or less) into `channel`; nothing is yielded when
    // there is no channel.
    void arm(std::chrono::nanoseconds delay, std::shared_ptr<CommandChannel> channel);
    // Drops the pending tick and stops the thread.
    void cancel();
    // True while a tick is armed and not yet yielded.
    bool isPending() const;

private:
    struct Shared {
        mutable std::mutex mutex;
        // Boot-clock nanoseconds of the pending tick.
        std::optional<std::int64_t> deadline;
        std::shared_ptr<CommandChannel> channel;
    };

    static void run(std::stop_token stop, int timerFD, int wakeFD, std::shared_ptr<Shared> shared);

    int m_timerFD = -1;
    int m_wakeFD = -1;
    std::shared_ptr<Shared> m_shared = std::make_shared<Shared>();
    std::jthread m_thread;
};

} // namespace SkerrowKit
