#pragma once

#include "HalcyraAccount.h"

#include <QString>

#include <nlohmann/json.hpp>

namespace HalcyraKit {

// What every sign-in endpoint returns: the bearer token of the new device session and the
// account that is now signed in. Both are required.
struct HalcyraSignedIn {
    QString token;
    HalcyraAccount account;

    bool operator==(const HalcyraSignedIn&) const = default;

    static HalcyraSignedIn decode(const nlohmann::json& object, const HalcyraDecoder& decoder);
};

void to_json(nlohmann::json& json, const HalcyraSignedIn& signedIn);
void from_json(const nlohmann::json& json, HalcyraSignedIn& signedIn);

} // namespace HalcyraKit
