/*
 * Decodes and encodes the issued credential and the synced credential. Each from_json goes through
 * HalcyraDecoder::plain() and the type's decode, so a value written by to_json is read back by the
 * same rules.
 */
#include "HalcyraSyncedCredential.h"

#include "HalcyraDecoder.h"
#include "UuidText.h"

namespace HalcyraKit {

HalcyraIssuedCredential HalcyraIssuedCredential::decode(const nlohmann::json& object, const HalcyraDecoder&)
{
    return HalcyraIssuedCredential { Platform::decodeRequired<QString>(object, "id"),
        Platform::decodeRequired<QString>(object, "credential") };
}

HalcyraSyncedCredential HalcyraSyncedCredential::decode(const nlohmann::json& object, const HalcyraDecoder&)
{
    HalcyraSyncedCredential synced;
    synced.credential = Platform::decodeRequired<QString>(object, "credential");
    // accountId is read as hyphenated UUID text, with the key name given alongside the value.
    synced.accountId = decodeHyphenatedUuid(Platform::requireKey(object, "accountId"), "accountId");
    synced.email = Platform::decodeRequired<QString>(object, "email");
    return synced;
}

void to_json(nlohmann::json& json, const HalcyraIssuedCredential& issued)
{
    json = { { "id", issued.id }, { "credential", issued.credential } };
}

void from_json(const nlohmann::json& json, HalcyraIssuedCredential& issued)
{
    issued = HalcyraDecoder::plain().decode<HalcyraIssuedCredential>(json);
}

void to_json(nlohmann::json& json, const HalcyraSyncedCredential& synced)
{
    // The UUID is written as text through uuidText, so decode finds it again under the same key.
    json = { { "credential", synced.credential }, { "accountId", Platform::uuidText(synced.accountId) },
        { "email", synced.email } };
}

void from_json(const nlohmann::json& json, HalcyraSyncedCredential& synced)
{
    synced = HalcyraDecoder::plain().decode<HalcyraSyncedCredential>(json);
}

} // namespace HalcyraKit
