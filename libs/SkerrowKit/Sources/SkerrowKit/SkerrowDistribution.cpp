/*
 * Converts distributions to and from their wire text through the Platform raw-value table declared
 * with the enum.
 */
#include "SkerrowDistribution.h"

namespace SkerrowKit {

QString rawValue(SkerrowDistribution distribution)
{
    return Platform::toString(distribution);
}

std::optional<SkerrowDistribution> skerrowDistributionFromRawValue(const QString& raw)
{
    return Platform::fromString<SkerrowDistribution>(raw);
}

} // namespace SkerrowKit
