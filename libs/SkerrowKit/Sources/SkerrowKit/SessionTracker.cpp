/*
 * Tracks the running session and its background moment: entering the foreground after at least the
 * timeout in the background starts a fresh session with a new time-based identifier and zeroed
 * counters.
 */
#include "SessionTracker.h"

#include "UUIDv7.h"

#include <algorithm>

namespace SkerrowKit {

Session Session::start(const QDateTime& now)
{
    return Session { UUIDv7Kit::UUIDv7::text(UUIDv7Kit::UUIDv7::make(now)), now, 0, 0 };
}

std::int64_t Session::recordEvent()
{
    ++eventCount;
    // Pre-increment, so the first recorded event gets sequence 1; both counters grow together.
    return ++sequence;
}

std::int64_t Session::durationMilliseconds(const QDateTime& now) const
{
    return std::max<std::int64_t>(0, startedAt.msecsTo(now));
}

SessionTracker::SessionTracker(const QDateTime& now, std::chrono::milliseconds timeout)
    : current(Session::start(now))
    , timeout(timeout)
{
}

void SessionTracker::startSession(const QDateTime& now)
{
    current = Session::start(now);
    backgroundedAt.reset();
}

void SessionTracker::enterBackground(const QDateTime& now)
{
    backgroundedAt = now;
}

bool SessionTracker::expiredAt(const QDateTime& now) const
{
    // For example, with a 1800 s timeout, backgrounding at 10:00:00 and returning at 10:30:00
    // gives exactly 1,800,000 ms, which counts as expired.
    return backgroundedAt && backgroundedAt->msecsTo(now) >= timeout.count();
}

bool SessionTracker::enterForeground(const QDateTime& now)
{
    const bool expired = expiredAt(now);
    // Cleared whether or not it expired, so the next background period is measured afresh.
    backgroundedAt.reset();
    if (!expired)
        return false;
    startSession(now);
    return true;
}

} // namespace SkerrowKit
