/*
 * Turns successive observations of the GUI thread's busy and idle stamps into hang events,
 * carrying the open hang, whether it was sampled, the last observation time and a rebase floor
 * between calls. `configured` builds a detector with clamped settings. `observe` first checks for
 * a suspension gap, then continues, ends or opens a hang, and finally asks for a sample.
 * `forgetInBackground` resets the same state without emitting anything.
 */
#include "HangDetector.h"

#include <algorithm>

namespace SkerrowKit {

HangDetector HangDetector::configured(std::uint64_t thresholdMs, std::uint64_t sampleMs)
{
    HangDetector detector;
    detector.thresholdMs = std::max(thresholdMs, minimumThresholdMs);
    // Compares against the unclamped argument, so a threshold of 10 with a sample time of 0 gives
    // 50 and 10.
    detector.sampleMs = std::max(sampleMs, thresholdMs);
    return detector;
}

std::vector<HangDetector::Event> HangDetector::observe(
    std::optional<std::uint64_t> busySinceMs, std::optional<std::uint64_t> idleAtMs, std::uint64_t nowMs)
{
    std::vector<Event> events;
    std::uint64_t last = lastNowMs;
    // A gap of at least `suspensionGapMs` (5000 by default) resets everything, and later busy
    // stamps are raised to `rebaseMs`. With a last pass at 1000, now at 7000 and busy since 900,
    // busy becomes 7000, so no hang opens.
    if (lastNowMs != 0 && nowMs > lastNowMs && nowMs - lastNowMs >= suspensionGapMs) {
        if (hangStartMs)
            events.push_back(Forgotten {});
        hangStartMs.reset();
        sampled = false;
        lastNowMs = nowMs;
        rebaseMs = std::max(rebaseMs, nowMs);
        last = nowMs;
    }
    std::optional<std::uint64_t> busy = busySinceMs;
    if (busy)
        busy = std::max(*busy, rebaseMs);

    bool continuing = false;
    if (hangStartMs) {
        const std::uint64_t start = *hangStartMs;
        if (busy && *busy == start) {
            lastNowMs = nowMs;
            if (nowMs < *busy)
                return events;
            continuing = true;
        } else {
            // The tolerated race: an idle stamp older than the hang's start ends it at its start.
            const std::uint64_t end = std::max(idleAtMs.value_or(last), start);
            events.push_back(Ended { end - start, sampled });
            hangStartMs.reset();
            sampled = false;
        }
    }
    if (!continuing) {
        lastNowMs = nowMs;
        // With a threshold of 250, busy since 1000 and now 1300, this opens Started{1000}.
        if (!busy || nowMs < *busy || nowMs - *busy < thresholdMs)
            return events;
        hangStartMs = *busy;
        events.push_back(Started { *busy });
    }
    // Fires once per hang, possibly in the very call that opened it if the busy period is already
    // that long.
    if (!sampled && nowMs - *busy >= sampleMs) {
        sampled = true;
        events.push_back(SampleDue {});
    }
    return events;
}

bool HangDetector::forgetInBackground(std::uint64_t nowMs)
{
    const bool wasOpen = hangStartMs.has_value();
    hangStartMs.reset();
    sampled = false;
    lastNowMs = nowMs;
    rebaseMs = std::max(rebaseMs, nowMs);
    return wasOpen;
}

} // namespace SkerrowKit
