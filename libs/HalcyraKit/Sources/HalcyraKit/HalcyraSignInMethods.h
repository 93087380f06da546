#pragma once

#include <nlohmann/json.hpp>

namespace HalcyraKit {

class HalcyraDecoder;

// The sign-in methods the service offers this client. "apple", "passkey" and "email" are
// required; web_apple, Sign in with Apple on the service's web page, is on when the service
// leaves it out or sends null.
struct HalcyraSignInMethods {
    bool apple = false;
    bool passkey = false;
    bool email = false;
    bool webApple = true;

    bool operator==(const HalcyraSignInMethods&) const = default;

    static HalcyraSignInMethods decode(const nlohmann::json& object, const HalcyraDecoder& decoder);
};

void to_json(nlohmann::json& json, const HalcyraSignInMethods& methods);
void from_json(const nlohmann::json& json, HalcyraSignInMethods& methods);

} // namespace HalcyraKit
