#pragma once

#include <QByteArray>
#include <QDateTime>

#include <cstdint>
#include <optional>

namespace SkerrowKit {

// How long this process has been running, for the cold launch's duration.
namespace ProcessStart {

// Milliseconds from the process's start to `now`, truncated; 0 when the start cannot be read or
// lies after `now`.
std::int64_t millisecondsSinceStart(const QDateTime& now);

// The process's start in milliseconds since 1970, from the kernel's own figures: the start
// time in clock ticks after boot (field 22 of /proc/self/stat), the boot time in seconds since
// 1970 ("btime" in /proc/stat) and the clock-tick rate. None when any of them is unusable.
std::optional<double> startMilliseconds(const QByteArray& selfStat, const QByteArray& systemStat, long ticksPerSecond);

} // namespace ProcessStart

} // namespace SkerrowKit
