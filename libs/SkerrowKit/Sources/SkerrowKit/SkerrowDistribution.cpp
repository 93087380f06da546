#include "SkerrowDistribution.h"

#include <array>
#include <utility>

namespace SkerrowKit {
namespace {

constexpr std::array<std::pair<SkerrowDistribution, const char*>, 4> rawValues {{
    {SkerrowDistribution::appStore, "app_store"},
    {SkerrowDistribution::direct, "direct"},
    {SkerrowDistribution::web, "web"},
    {SkerrowDistribution::development, "development"},
}};

} // namespace

QString rawValue(SkerrowDistribution distribution)
{
    for (const auto& [item, raw] : rawValues)
        if (item == distribution)
            return QString::fromLatin1(raw);
    return {};
}

std::optional<SkerrowDistribution> skerrowDistributionFromRawValue(const QString& raw)
{
    for (const auto& [item, text] : rawValues)
        if (raw == QLatin1String(text))
            return item;
    return std::nullopt;
}

} // namespace SkerrowKit
