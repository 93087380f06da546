/*
 * Decodes the sign-in response, a token plus an account, and encodes it back under the same two
 * keys. from_json routes through HalcyraDecoder::plain().
 */
#include "HalcyraSignedIn.h"

#include "HalcyraDecoder.h"

namespace HalcyraKit {

HalcyraSignedIn HalcyraSignedIn::decode(const nlohmann::json& object, const HalcyraDecoder& decoder)
{
    HalcyraSignedIn signedIn;
    signedIn.token = Platform::decodeRequired<QString>(object, "token");
    // The account is decoded with the caller's decoder, not the plain one.
    signedIn.account = HalcyraAccount::decode(Platform::requireKey(object, "account"), decoder);
    return signedIn;
}

void to_json(nlohmann::json& json, const HalcyraSignedIn& signedIn)
{
    json = { { "token", signedIn.token }, { "account", signedIn.account } };
}

void from_json(const nlohmann::json& json, HalcyraSignedIn& signedIn)
{
    signedIn = HalcyraDecoder::plain().decode<HalcyraSignedIn>(json);
}

} // namespace HalcyraKit
