/*
 * Decodes the service's sign-in methods and writes them back as JSON. from_json runs the same
 * decode through HalcyraDecoder::plain(), so both paths apply one set of rules.
 */
#include "HalcyraSignInMethods.h"

#include "HalcyraDecoder.h"

namespace HalcyraKit {

HalcyraSignInMethods HalcyraSignInMethods::decode(const nlohmann::json& object, const HalcyraDecoder&)
{
    HalcyraSignInMethods methods;
    methods.apple = Platform::decodeRequired<bool>(object, "apple");
    methods.passkey = Platform::decodeRequired<bool>(object, "passkey");
    methods.email = Platform::decodeRequired<bool>(object, "email");
    // A missing webApple gives true, matching the struct's default.
    methods.webApple = Platform::decodeOr<bool>(object, "webApple", true);
    return methods;
}

void to_json(nlohmann::json& json, const HalcyraSignInMethods& methods)
{
    json = { { "apple", methods.apple }, { "passkey", methods.passkey }, { "email", methods.email },
        { "webApple", methods.webApple } };
}

void from_json(const nlohmann::json& json, HalcyraSignInMethods& methods)
{
    methods = HalcyraDecoder::plain().decode<HalcyraSignInMethods>(json);
}

} // namespace HalcyraKit
