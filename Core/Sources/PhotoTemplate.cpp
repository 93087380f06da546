/*
 * Codes a template as a JSON object. Decoding fills a fresh template and assigns it only after
 * every required key has decoded, so a failure leaves the target unchanged.
 */
#include "PhotoTemplate.h"

#include "ValueCoding.h"

namespace corvia {

void to_json(nlohmann::json& json, const PhotoTemplate& photoTemplate)
{
    json = nlohmann::json {
        { "id", photoTemplate.id },
        { "name", photoTemplate.name },
        { "recipe", photoTemplate.recipe },
        { "created", photoTemplate.created },
    };
}

void from_json(const nlohmann::json& json, PhotoTemplate& photoTemplate)
{
    PhotoTemplate decoded;
    decoded.id = decodeRequired<QUuid>(json, "id");
    decoded.name = decodeRequired<QString>(json, "name");
    decoded.recipe = decodeRequired<EditRecipe>(json, "recipe");
    decoded.created = decodeOr<QDateTime>(json, "created", distantPast());
    photoTemplate = std::move(decoded);
}

} // namespace corvia
