#pragma once

#include <QString>

#include <optional>

namespace SkerrowKit {

// How the application reaches its users. The raw values travel on the wire and in the
// "x-skerrow-distribution" header.
enum class SkerrowDistribution { appStore, direct, web, development };

// "app_store", "direct", "web" or "development".
QString rawValue(SkerrowDistribution distribution);

// The distribution whose raw value is exactly `raw`, or none.
std::optional<SkerrowDistribution> skerrowDistributionFromRawValue(const QString& raw);

} // namespace SkerrowKit
