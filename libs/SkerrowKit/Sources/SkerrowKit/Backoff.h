#pragma once

#include <chrono>
#include <optional>

namespace SkerrowKit {

// The retry state of a sender: consecutive failed attempts and the caps of its delays.
struct Backoff {
    // The count stops here; by then the exponential part has long reached its cap.
    static constexpr int maxAttempts = 16;

    int attempt = 0;
    std::chrono::seconds maximum { 60 };
    std::chrono::seconds maximumPushback { 3600 };

    bool operator==(const Backoff&) const = default;

    // Counts one more failed attempt.
    void failed() { attempt = attempt < maxAttempts ? attempt + 1 : maxAttempts; }

    // The wait before the next attempt: 2^(attempt − 1) seconds (attempt 0 counts as 1) capped
    // at `maximum`, times a factor of 0.5 plus the jitter (a value in [0, 1); 0 or less gives
    // 0.5, more than 0.999999 counts as 0.999999). A push-back from the server, itself capped at
    // `maximumPushback`, is waited instead when it is longer.
    std::chrono::duration<double> delay(std::optional<std::chrono::milliseconds> pushback, double jitter) const;
};

} // namespace SkerrowKit
