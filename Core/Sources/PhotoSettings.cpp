/*
 * Codes library-wide settings as JSON. "newPhotoTemplate" is written only when one is set, so a
 * missing key reads back as none.
 */
#include "PhotoSettings.h"

#include "ValueCoding.h"

namespace corvia {

void to_json(nlohmann::json& json, const PhotoSettings& settings)
{
    json = nlohmann::json { { "exportFormat", settings.exportFormat } };
    if (settings.newPhotoTemplate)
        json["newPhotoTemplate"] = *settings.newPhotoTemplate;
}

void from_json(const nlohmann::json& json, PhotoSettings& settings)
{
    // Only the outer shape is fatal. Each field below catches its own failure separately.
    if (!json.is_object())
        throw Platform::DecodingError(
            "Unable to decode the settings: expected an object, found " + Platform::describeJsonType(json));
    PhotoSettings decoded;
    try {
        // Any exception while decoding this value falls back to png instead of failing the record.
        decoded.exportFormat = decodeOr<PhotoExportFormat>(json, "exportFormat", PhotoExportFormat::png);
    } catch (const std::exception&) {
        decoded.exportFormat = PhotoExportFormat::png;
    }
    try {
        decoded.newPhotoTemplate = decodeOptional<QUuid>(json, "newPhotoTemplate");
    } catch (const std::exception&) {
        decoded.newPhotoTemplate = std::nullopt;
    }
    settings = decoded;
}

} // namespace corvia
