/*
 * Works out a sender's retry wait from its failure count, a jitter factor and an optional
 * push-back from the server.
 */
#include "Backoff.h"

#include <algorithm>
#include <cmath>

namespace SkerrowKit {

std::chrono::duration<double> Backoff::delay(std::optional<std::chrono::milliseconds> pushback, double jitter) const
{
    const int exponent = std::max(attempt - 1, 0);
    const double cap = double(maximum.count());
    const double base = std::min(std::exp2(double(exponent)), cap);
    // Worked example: attempt 3 with jitter 0.25 gives base 2^2 = 4 s, factor 0.75, so a wait of 3
    // s.
    const double factor = jitter <= 0 ? 0.5 : std::min(jitter, 0.999999) + 0.5;
    const std::chrono::duration<double> computed(factor * base);
    if (!pushback)
        return computed;
    const std::chrono::duration<double> demanded = std::min<std::chrono::duration<double>>(*pushback, maximumPushback);
    return std::max(computed, demanded);
}

} // namespace SkerrowKit
