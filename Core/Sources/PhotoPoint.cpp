/*
 * Codes a point as a JSON object with keys "x" and "y". Decoding needs both keys and writes into
 * the point field by field, so a failure on "y" leaves "x" already replaced.
 */
#include "PhotoPoint.h"

#include "JsonCoding.h"

namespace corvia {

void to_json(nlohmann::json& json, const PhotoPoint& point)
{
    json = nlohmann::json { { "x", Platform::encodeDouble(point.x, "x") },
        { "y", Platform::encodeDouble(point.y, "y") } };
}

void from_json(const nlohmann::json& json, PhotoPoint& point)
{
    point.x = Platform::decodeDouble(Platform::requireKey(json, "x"), "x");
    point.y = Platform::decodeDouble(Platform::requireKey(json, "y"), "y");
}

} // namespace corvia
