#pragma once

#include <QString>
#include <QUuid>

#include <nlohmann/json.hpp>

#include <optional>

namespace HalcyraKit {

class HalcyraDecoder;

// One account of the account service.
struct HalcyraAccount {
    QUuid id;
    QString email;
    std::optional<QString> name;
    // A test account; the account core passes the flag on to diagnostics with the identifier.
    bool test = false;

    bool operator==(const HalcyraAccount&) const = default;

    // "id" (hyphenated identifier) and "email" are required; "name" and "test" may be missing
    // or null (none, false).
    static HalcyraAccount decode(const nlohmann::json& object, const HalcyraDecoder& decoder);
};

// What the account endpoint returns for the signed-in device; it is also cached on the device.
struct HalcyraSnapshot {
    HalcyraAccount account;

    bool operator==(const HalcyraSnapshot&) const = default;

    static HalcyraSnapshot decode(const nlohmann::json& object, const HalcyraDecoder& decoder);
};

// Plain coding with the declared keys, for values kept on this device.
void to_json(nlohmann::json& json, const HalcyraAccount& account);
void from_json(const nlohmann::json& json, HalcyraAccount& account);
void to_json(nlohmann::json& json, const HalcyraSnapshot& snapshot);
void from_json(const nlohmann::json& json, HalcyraSnapshot& snapshot);

} // namespace HalcyraKit
