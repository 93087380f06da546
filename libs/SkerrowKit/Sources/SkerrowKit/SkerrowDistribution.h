#pragma once

#include "RawValueEnum.h"

#include <QString>

#include <optional>

namespace SkerrowKit {

// How the application reaches its users. The raw values travel on the wire, in the
// "x-skerrow-distribution" header and in "preferences.json"; any other text does not decode.
enum class SkerrowDistribution { appStore, direct, web, development };

} // namespace SkerrowKit

template <> struct Platform::RawValues<SkerrowKit::SkerrowDistribution> {
    using D = SkerrowKit::SkerrowDistribution;
    static constexpr Platform::RawValueTable<D, 4> table { {
        { D::appStore, "app_store" },
        { D::direct, "direct" },
        { D::web, "web" },
        { D::development, "development" },
    } };
};

namespace SkerrowKit {

// "app_store", "direct", "web" or "development".
QString rawValue(SkerrowDistribution distribution);

// The distribution whose raw value is exactly `raw`, or none.
std::optional<SkerrowDistribution> skerrowDistributionFromRawValue(const QString& raw);

} // namespace SkerrowKit
