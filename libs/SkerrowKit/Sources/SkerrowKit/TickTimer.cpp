/*
 * Implements a one-shot wake-up on a boot-clock timerfd, with an eventfd that interrupts the
 * waiting thread. arm stores the deadline and channel in the shared block, sets the timerfd to
 * that absolute moment and starts the thread once. The thread polls both descriptors and yields a
 * Tick, clearing the deadline, once the deadline is reached. cancel joins the thread before
 * clearing state, disarming the timer and draining the eventfd.
 */
#include "TickTimer.h"

#include <cerrno>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/timerfd.h>
#include <time.h>
#include <unistd.h>

namespace SkerrowKit {

namespace {

constexpr std::int64_t nanosecondsPerSecond = 1'000'000'000;

std::int64_t bootNanoseconds()
{
    timespec now {};
    ::clock_gettime(CLOCK_BOOTTIME, &now);
    // For example, 5 s and 250 ns give 5'000'000'250.
    return std::int64_t(now.tv_sec) * nanosecondsPerSecond + now.tv_nsec;
}

// Sets the timer to fire once at `deadline` (boot-clock nanoseconds), or disarms it for none.
void setTimer(int timerFD, std::optional<std::int64_t> deadline)
{
    itimerspec value {};
    if (deadline) {
        // A zero expiry would disarm; the boot clock is far past it anyway.
        const std::int64_t at = std::max<std::int64_t>(*deadline, 1);
        value.it_value.tv_sec = time_t(at / nanosecondsPerSecond);
        value.it_value.tv_nsec = long(at % nanosecondsPerSecond);
    }
    ::timerfd_settime(timerFD, TFD_TIMER_ABSTIME, &value, nullptr);
}

} // namespace

// Both descriptors are non-blocking, so the reads in run and cancel return at once when nothing is
// waiting. A failed creation leaves -1, and arm then only cancels.
TickTimer::TickTimer()
    : m_timerFD(::timerfd_create(CLOCK_BOOTTIME, TFD_CLOEXEC | TFD_NONBLOCK))
    , m_wakeFD(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
{
}

TickTimer::~TickTimer()
{
    cancel();
    if (m_timerFD >= 0)
        ::close(m_timerFD);
    if (m_wakeFD >= 0)
        ::close(m_wakeFD);
}

void TickTimer::arm(std::chrono::nanoseconds delay, std::shared_ptr<CommandChannel> channel)
{
    if (!channel || m_timerFD < 0 || m_wakeFD < 0) {
        cancel();
        return;
    }
    // A negative delay clamps to 0, giving a deadline of now that the timer reports at once.
    const std::int64_t deadline = bootNanoseconds() + std::max<std::int64_t>(delay.count(), 0);
    {
        std::lock_guard lock(m_shared->mutex);
        m_shared->deadline = deadline;
        m_shared->channel = std::move(channel);
    }
    setTimer(m_timerFD, deadline);
    if (!m_thread.joinable())
        m_thread = std::jthread(run, m_timerFD, m_wakeFD, m_shared);
}

void TickTimer::cancel()
{
    if (m_thread.joinable()) {
        // request_stop runs the stop callback in run, which writes the eventfd and wakes the
        // thread out of poll before join.
        m_thread.request_stop();
        m_thread.join();
    }
    {
        std::lock_guard lock(m_shared->mutex);
        m_shared->deadline.reset();
        m_shared->channel.reset();
    }
    if (m_timerFD >= 0)
        setTimer(m_timerFD, std::nullopt);
    // A stop request that arrived after the thread's last wait leaves the wake count set.
    if (m_wakeFD >= 0) {
        std::uint64_t count = 0;
        [[maybe_unused]] const ssize_t drained = ::read(m_wakeFD, &count, sizeof count);
    }
}

bool TickTimer::isPending() const
{
    std::lock_guard lock(m_shared->mutex);
    return m_shared->deadline.has_value();
}

void TickTimer::run(std::stop_token stop, int timerFD, int wakeFD, std::shared_ptr<Shared> shared)
{
    const std::stop_callback wake(stop, [wakeFD] {
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t written = ::write(wakeFD, &one, sizeof one);
    });
    while (!stop.stop_requested()) {
        pollfd waits[2] = { { timerFD, POLLIN, 0 }, { wakeFD, POLLIN, 0 } };
        // An EINTR goes round the loop again; any other poll error ends the thread.
        if (::poll(waits, 2, -1) < 0 && errno != EINTR)
            return;
        if (stop.stop_requested())
            return;
        std::uint64_t expirations = 0;
        // When only the eventfd woke the thread, this non-blocking read fails and the loop waits
        // again.
        if (::read(timerFD, &expirations, sizeof expirations) != ssize_t(sizeof expirations))
            continue;
        // The timer may have fired for a moment that was replaced meanwhile; only the pending
        // moment, once reached, yields.
        std::shared_ptr<CommandChannel> channel;
        {
            std::lock_guard lock(shared->mutex);
            if (!shared->deadline || bootNanoseconds() < *shared->deadline)
                continue;
            shared->deadline.reset();
            channel = shared->channel;
        }
        if (channel && !stop.stop_requested())
            channel->yield(Command::Tick {});
    }
}

} // namespace SkerrowKit
