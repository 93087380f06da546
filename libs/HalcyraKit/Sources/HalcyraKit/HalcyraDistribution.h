#pragma once

#include <QString>

#include <optional>

namespace HalcyraKit {

// How an app of the maker is distributed: through the App Store, or directly, signed with a
// developer certificate. The raw values are what the endpoints send as "distribution".
enum class HalcyraDistribution { appStore, developerID };

// "app_store" or "developer_id".
QString toString(HalcyraDistribution distribution);
// The distribution whose raw value is exactly `raw`, or none.
std::optional<HalcyraDistribution> halcyraDistributionFromString(const QString& raw);

} // namespace HalcyraKit
