/*
 * Looks up raw text in the shared raw-value table of HalcyraDistribution.
 */
#include "HalcyraDistribution.h"

namespace HalcyraKit {

std::optional<HalcyraDistribution> halcyraDistributionFromString(const QString& raw)
{
    return Platform::fromString<HalcyraDistribution>(raw);
}

} // namespace HalcyraKit
