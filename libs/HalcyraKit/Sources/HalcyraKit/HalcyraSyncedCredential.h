#pragma once

#include <QString>
#include <QUuid>

#include <nlohmann/json.hpp>

namespace HalcyraKit {

class HalcyraDecoder;

// What the service returns when it issues a synced credential. Both members are required.
struct HalcyraIssuedCredential {
    QString id;
    QString credential;

    bool operator==(const HalcyraIssuedCredential&) const = default;

    static HalcyraIssuedCredential decode(const nlohmann::json& object, const HalcyraDecoder& decoder);
};

// The long-lived credential kept for the user's other devices: the issued credential with the
// identifier and e-mail address of the account it signs in (the address is for display). It is
// stored on the device and never sent to the service as an object.
struct HalcyraSyncedCredential {
    QString credential;
    QUuid accountId;
    QString email;

    bool operator==(const HalcyraSyncedCredential&) const = default;

    static HalcyraSyncedCredential decode(const nlohmann::json& object, const HalcyraDecoder& decoder);
};

void to_json(nlohmann::json& json, const HalcyraIssuedCredential& issued);
void from_json(const nlohmann::json& json, HalcyraIssuedCredential& issued);
void to_json(nlohmann::json& json, const HalcyraSyncedCredential& synced);
void from_json(const nlohmann::json& json, HalcyraSyncedCredential& synced);

} // namespace HalcyraKit
