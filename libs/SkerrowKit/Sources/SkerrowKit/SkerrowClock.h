#pragma once

#include <QDateTime>

#include <cstdint>

namespace SkerrowKit {

// The diagnostics service's only source of time, so that tests can substitute their own: the
// wall clock for every date the service records, and a monotonic millisecond counter for
// durations that must not jump when the user changes the clock.
class SkerrowClock {
public:
    virtual ~SkerrowClock() = default;

    // The current date and time.
    virtual QDateTime now() const = 0;

    // Milliseconds since an arbitrary fixed point (the machine's boot), never going backwards.
    virtual std::uint64_t uptimeMilliseconds() const = 0;
};

// The real clocks. Uptime is CLOCK_BOOTTIME, which, unlike CLOCK_MONOTONIC on Linux, keeps
// counting while the computer sleeps: a session that spent the night in a suspended laptop has
// been in the background all that time.
class SystemSkerrowClock final : public SkerrowClock {
public:
    QDateTime now() const override;
    std::uint64_t uptimeMilliseconds() const override;
};

} // namespace SkerrowKit
