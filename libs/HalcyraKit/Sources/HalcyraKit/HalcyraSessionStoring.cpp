/*
 * Converts StoredSession to and from the JSON object kept in the keychain.
 */
#include "HalcyraSessionStoring.h"

#include "JsonCoding.h"

namespace HalcyraKit {

void to_json(nlohmann::json& json, const StoredSession& session)
{
    json = { { "token", session.token }, { "account", session.account } };
}

void from_json(const nlohmann::json& json, StoredSession& session)
{
    session.token = Platform::decodeRequired<QString>(json, "token");
    // The account object is decoded through HalcyraAccount's own from_json.
    session.account = Platform::requireKey(json, "account").get<HalcyraAccount>();
}

} // namespace HalcyraKit
