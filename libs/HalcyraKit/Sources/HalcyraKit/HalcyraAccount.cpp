/*
 * Reads accounts and snapshots from the service's JSON and codes them as plain JSON for the copy
 * cached on the device. from_json goes back through HalcyraDecoder::plain().decode, so a cached
 * value is read by the same rules as a service answer.
 */
#include "HalcyraAccount.h"

#include "HalcyraDecoder.h"
#include "UuidText.h"

namespace HalcyraKit {

HalcyraAccount HalcyraAccount::decode(const nlohmann::json& object, const HalcyraDecoder&)
{
    HalcyraAccount account;
    account.id = decodeHyphenatedUuid(Platform::requireKey(object, "id"), "id");
    account.email = Platform::decodeRequired<QString>(object, "email");
    account.name = Platform::decodeOptional<QString>(object, "name");
    // A missing or null "test" reads as false, as the header states.
    account.test = Platform::decodeOr<bool>(object, "test", false);
    return account;
}

HalcyraSnapshot HalcyraSnapshot::decode(const nlohmann::json& object, const HalcyraDecoder& decoder)
{
    // The snapshot's account sits under the "account" key, which must be present.
    return HalcyraSnapshot { HalcyraAccount::decode(Platform::requireKey(object, "account"), decoder) };
}

void to_json(nlohmann::json& json, const HalcyraAccount& account)
{
    // "name" is written only when present, so a cached account without a name reads back as none.
    json = { { "id", Platform::uuidText(account.id) }, { "email", account.email }, { "test", account.test } };
    if (account.name)
        json["name"] = *account.name;
}

void from_json(const nlohmann::json& json, HalcyraAccount& account)
{
    // Reuses decode() rather than reading keys a second time, so the required and defaulted keys
    // behave the same both ways.
    account = HalcyraDecoder::plain().decode<HalcyraAccount>(json);
}

void to_json(nlohmann::json& json, const HalcyraSnapshot& snapshot)
{
    json = { { "account", snapshot.account } };
}

void from_json(const nlohmann::json& json, HalcyraSnapshot& snapshot)
{
    snapshot = HalcyraDecoder::plain().decode<HalcyraSnapshot>(json);
}

} // namespace HalcyraKit
