#pragma once

#include <nlohmann/json_fwd.hpp>

namespace corvia {

// A size in whole pixels. Decoding does not check the range; EditRecipe::validated() does.
struct PixelSize {
    int width = 0;
    int height = 0;

    // This size shrunk (never enlarged) so that its longer side is at most `maximum`, each
    // side rounded half away from zero and never below 1.
    PixelSize limited(int maximum) const;

    bool operator==(const PixelSize&) const = default;
};

void to_json(nlohmann::json& json, const PixelSize& size);
void from_json(const nlohmann::json& json, PixelSize& size);

} // namespace corvia
