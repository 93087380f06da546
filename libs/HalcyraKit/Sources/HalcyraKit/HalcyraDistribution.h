#pragma once

#include "RawValueEnum.h"

#include <QString>

#include <optional>

namespace HalcyraKit {

// How an app of the maker is distributed: through the App Store, or directly, signed with a
// developer certificate. The raw values are what the endpoints send as "distribution".
enum class HalcyraDistribution { appStore, developerID };

} // namespace HalcyraKit

template <> struct Platform::RawValues<HalcyraKit::HalcyraDistribution> {
    using D = HalcyraKit::HalcyraDistribution;
    static constexpr Platform::RawValueTable<D, 2> table { {
        { D::appStore, "app_store" },
        { D::developerID, "developer_id" },
    } };
};

namespace HalcyraKit {

// "app_store" or "developer_id".
using Platform::toString;
// The distribution whose raw value is exactly `raw`, or none.
std::optional<HalcyraDistribution> halcyraDistributionFromString(const QString& raw);

} // namespace HalcyraKit
