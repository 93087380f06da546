#pragma once

#include <cstdint>
#include <vector>

namespace SkerrowKit {

// One finished hang of the main thread, as the hang watchdog reports it.
struct HangRecord {
    // How long the main thread did not respond.
    std::uint64_t durationMs = 0;
    // Return addresses of the main thread taken during the hang, innermost first: at most 256,
    // empty when no sample was taken.
    std::vector<std::uint64_t> sample;

    bool operator==(const HangRecord&) const = default;
};

} // namespace SkerrowKit
