#include "SkerrowClock.h"

#include <ctime>

namespace SkerrowKit {

QDateTime SystemSkerrowClock::now() const
{
    return QDateTime::currentDateTimeUtc();
}

std::uint64_t SystemSkerrowClock::uptimeMilliseconds() const
{
    timespec time {};
    // CLOCK_BOOTTIME cannot fail on the kernels this runs on; a zeroed reading is the fallback.
    clock_gettime(CLOCK_BOOTTIME, &time);
    return std::uint64_t(time.tv_sec) * 1000 + std::uint64_t(time.tv_nsec) / 1'000'000;
}

} // namespace SkerrowKit
