#pragma once

#include <chrono>

namespace SkerrowKit {

// The retry state of a sender: consecutive failed attempts and the caps of its delays.
struct Backoff {
    int attempt = 0;
    std::chrono::seconds maximum { 60 };
    std::chrono::seconds maximumPushback { 3600 };

    bool operator==(const Backoff&) const = default;
};

} // namespace SkerrowKit
