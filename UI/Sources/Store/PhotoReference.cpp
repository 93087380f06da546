/*
 * Turns a photo reference into its JSON transfer bytes and back, using the shared JSON, UUID-text
 * and decoding helpers.
 */
#include "PhotoReference.h"

#include "JsonCoding.h"
#include "UuidText.h"

namespace corvia {

QByteArray PhotoReference::encoded() const
{
    const nlohmann::json json = { { "id", Platform::uuidText(id) } };
    return QByteArray::fromStdString(json.dump());
}

PhotoReference PhotoReference::decoded(const QByteArray& json)
{
    // The final false turns parser exceptions off, so text that is not JSON gives a discarded
    // value, checked next.
    nlohmann::json parsed = nlohmann::json::parse(json.constBegin(), json.constEnd(), nullptr, false);
    if (parsed.is_discarded())
        throw Platform::DecodingError("Photo reference: the data is not JSON.");
    return PhotoReference { Platform::decodeUuid(Platform::requireKey(parsed, "id"), "photo reference id") };
}

} // namespace corvia
