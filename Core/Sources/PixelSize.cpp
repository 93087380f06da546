/*
 * Codes a pixel size as a JSON object with integer sides, and shrinks a size proportionally to fit
 * a limit.
 */
#include "PixelSize.h"

#include "JsonCoding.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace corvia {

namespace {

int decodeSide(const nlohmann::json& json, const char* key)
{
    const qint64 value = Platform::decodeInteger(Platform::requireKey(json, key), key);
    // The decoder yields a 64-bit value. A side outside int's range throws instead of wrapping.
    if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max())
        throw Platform::DecodingError(std::string("Unable to decode ") + key + ": the number is out of range");
    return int(value);
}

} // namespace

PixelSize PixelSize::limited(int maximum) const
{
    const double longer = double(std::max(width, height));
    // 0 / 0 (and any non-finite quotient) leaves the size as it is.
    double factor = double(maximum) / longer;
    if (!std::isfinite(factor) || std::isnan(factor))
        factor = 1;
    // Capping at 1 returns a size already within the limit unchanged.
    factor = std::min(factor, 1.0);
    // For 10000 by 1 at 2048, the thin side scales to 0.2048 and rounds to 0, so max lifts it to
    // 1.
    const auto side = [factor](int value) { return std::max(1, int(std::round(double(value) * factor))); };
    return { side(width), side(height) };
}

void to_json(nlohmann::json& json, const PixelSize& size)
{
    json = nlohmann::json { { "width", size.width }, { "height", size.height } };
}

void from_json(const nlohmann::json& json, PixelSize& size)
{
    size.width = decodeSide(json, "width");
    size.height = decodeSide(json, "height");
}

} // namespace corvia
