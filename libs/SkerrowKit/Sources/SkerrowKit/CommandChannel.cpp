/*
 * Implements the bounded command queue. yield charges a command's cost against the budget under
 * the mutex and wakes one waiter; next and tryNext take from the front through takeLocked, which
 * gives the cost back; finish sets the flag and wakes every waiter.
 */
#include "CommandChannel.h"

#include <algorithm>

namespace SkerrowKit {

CommandChannel::CommandChannel(std::int64_t maxCount, std::int64_t maxBytes)
    : m_maxCount(maxCount)
    , m_maxBytes(maxBytes)
{
}

void CommandChannel::yield(Command command)
{
    // The cost walks the attributes; it is worked out before the lock so that producers hold
    // the lock only for the bookkeeping and the push.
    const std::int64_t cost = command.dataCost();
    {
        std::unique_lock lock(m_mutex);
        if (m_finished)
            return; // `command` (and any continuation in it) is released after the lock
        if (cost > 0) {
            // Written as a subtraction so bytes + cost cannot overflow; with a 4 MiB maximum and 4
            // MiB − 100 held, a 200-byte command is refused.
            if (m_budget.count >= m_maxCount || m_maxBytes - m_budget.bytes < cost) {
                m_budget.dropped = countingRefusal(m_budget.dropped);
                return;
            }
            m_budget.count += 1;
            m_budget.bytes += cost;
        }
        m_queue.push_back(Pending { std::move(command), cost });
    }
    // Notified after the lock is released, so the consumer it wakes does not block on the lock
    // straight away.
    m_available.notify_one();
}

std::optional<CommandChannel::Pending> CommandChannel::takeLocked()
{
    if (m_queue.empty())
        return std::nullopt;
    Pending pending = std::move(m_queue.front());
    m_queue.pop_front();
    // Gives back exactly the cost recorded at acceptance, so zero-cost commands never touch the
    // count.
    if (pending.cost > 0) {
        m_budget.count -= 1;
        m_budget.bytes -= pending.cost;
    }
    return pending;
}

std::optional<CommandChannel::Pending> CommandChannel::next(std::stop_token stop)
{
    std::unique_lock lock(m_mutex);
    // Wakes on a queued item, on finish, or on a stop request; after finish the remaining commands
    // still drain before takeLocked returns none.
    m_available.wait(lock, stop, [this] { return !m_queue.empty() || m_finished; });
    return takeLocked();
}

std::optional<CommandChannel::Pending> CommandChannel::tryNext()
{
    std::lock_guard lock(m_mutex);
    return takeLocked();
}

void CommandChannel::finish()
{
    {
        std::lock_guard lock(m_mutex);
        m_finished = true;
    }
    m_available.notify_all();
}

bool CommandChannel::isFinished() const
{
    std::lock_guard lock(m_mutex);
    return m_finished;
}

std::int64_t CommandChannel::takeDropped()
{
    std::lock_guard lock(m_mutex);
    return std::exchange(m_budget.dropped, 0);
}

CommandChannel::Budget CommandChannel::budget() const
{
    std::lock_guard lock(m_mutex);
    return m_budget;
}

} // namespace SkerrowKit
