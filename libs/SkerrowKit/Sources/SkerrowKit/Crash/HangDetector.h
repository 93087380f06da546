#pragma once

#include <cstdint>
#include <optional>
#include <variant>
#include <vector>

namespace SkerrowKit {

// Turns observations of the main thread (busy since, last idle, now; all monotonic ms) into
// hang events: a hang opens once the thread has been busy for the threshold, asks for one
// sample once it has lasted the sample time, and ends when the busy period is over. A long gap
// between observations means the process was suspended: the open hang is forgotten and busy
// time counts from after the gap.
struct HangDetector {
    struct Started {
        std::uint64_t atMs = 0;
        bool operator==(const Started&) const = default;
    };
    struct Ended {
        std::uint64_t durationMs = 0;
        bool sampled = false;
        bool operator==(const Ended&) const = default;
    };
    struct Forgotten {
        bool operator==(const Forgotten&) const = default;
    };
    struct SampleDue {
        bool operator==(const SampleDue&) const = default;
    };
    using Event = std::variant<Started, Ended, Forgotten, SampleDue>;

    static constexpr std::uint64_t minimumThresholdMs = 50;
    static constexpr std::uint64_t defaultSuspensionGapMs = 5000;

    std::uint64_t thresholdMs = 250;
    std::uint64_t sampleMs = 2000;
    std::uint64_t suspensionGapMs = defaultSuspensionGapMs;
    std::optional<std::uint64_t> hangStartMs;
    bool sampled = false;
    std::uint64_t lastNowMs = 0;
    std::uint64_t rebaseMs = 0;

    // The configured values as the detector uses them: a threshold of at least 50 ms, and a
    // sample time no earlier than the configured threshold.
    static HangDetector configured(std::uint64_t thresholdMs, std::uint64_t sampleMs);

    std::vector<Event> observe(
        std::optional<std::uint64_t> busySinceMs, std::optional<std::uint64_t> idleAtMs, std::uint64_t nowMs);

    // A pass while the application is in the background: any open hang is dropped without an
    // event and busy time counts from now. Answers whether a hang was open.
    bool forgetInBackground(std::uint64_t nowMs);

    bool operator==(const HangDetector&) const = default;
};

} // namespace SkerrowKit
