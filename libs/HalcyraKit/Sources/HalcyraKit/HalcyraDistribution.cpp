#include "HalcyraDistribution.h"

#include <array>
#include <utility>

namespace HalcyraKit {

namespace {

constexpr std::array<std::pair<HalcyraDistribution, const char*>, 2> rawValues {{
    {HalcyraDistribution::appStore, "app_store"},
    {HalcyraDistribution::developerID, "developer_id"},
}};

} // namespace

QString toString(HalcyraDistribution distribution)
{
    for (const auto& [item, raw] : rawValues)
        if (item == distribution)
            return QString::fromLatin1(raw);
    return {};
}

std::optional<HalcyraDistribution> halcyraDistributionFromString(const QString& raw)
{
    for (const auto& [item, text] : rawValues)
        if (raw == QLatin1String(text))
            return item;
    return std::nullopt;
}

} // namespace HalcyraKit
