#pragma once

#include <nlohmann/json_fwd.hpp>

namespace corvia {

// A point in unit coordinates: 0 is the left or top edge, 1 the right or bottom edge.
struct PhotoPoint {
    double x = 0.5;
    double y = 0.5;

    static constexpr PhotoPoint center() { return { 0.5, 0.5 }; }

    bool operator==(const PhotoPoint&) const = default;
};

void to_json(nlohmann::json& json, const PhotoPoint& point);
void from_json(const nlohmann::json& json, PhotoPoint& point);

} // namespace corvia
