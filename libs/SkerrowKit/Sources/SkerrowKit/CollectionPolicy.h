#pragma once

#include "skerrow/v1/client.pb.h"
#include "SkerrowDistribution.h"

#include <QByteArray>
#include <QByteArrayView>

#include <nlohmann/json.hpp>

#include <optional>

namespace SkerrowKit {

// What the diagnostics service may collect for advertising measurement and personalization,
// given how the application is distributed, the user's answers and the platform's tracking
// authorization. It decides the consent block that travels with the marketing identifiers, and
// the user's answers persist across launches in "preferences.json".
//
// The defaults are this application's configured policy: distributed directly, consent
// required and not yet given, so neither advertising nor personalization is permitted.
struct CollectionPolicy {
    SkerrowDistribution distribution = SkerrowDistribution::direct;
    // Whether advertising needs an explicit yes from the user.
    bool advertisingConsentRequired = true;
    // The user's answers; none when not asked, which is not the same as no.
    std::optional<bool> advertisingMeasurement {};
    std::optional<bool> advertisingPersonalization {};
    // Whether the app store's tracking authorization was given (only meaningful for appStore).
    bool attAuthorized = false;
    // An audience that must not be tracked at all, whatever the answers.
    bool restrictedAudience = false;

    bool operator==(const CollectionPolicy&) const = default;

    // True when the audience is not restricted, measurement was answered yes (or, unanswered,
    // needs no consent), and the distribution is not the app store or tracking is authorized.
    bool permitsAdvertising() const;

    // True when advertising is permitted and personalization was answered yes (or, unanswered,
    // needs no consent).
    bool permitsPersonalization() const;

    // The consent block: the two permissions, tracking status authorized (4) or not determined
    // (1) and never restricted or denied, and the distribution's raw value.
    skerrow::v1::Consent proto() const;

    // The "preferences.json" form: the two answers only when given.
    QByteArray encoded() const;

    // Reads "preferences.json"; none when the bytes are not JSON, not an object, miss a
    // required key, hold a value of the wrong type or an unknown distribution. Keys it does not
    // know are ignored.
    static std::optional<CollectionPolicy> decode(QByteArrayView json);

    // This policy with the user's two answers taken over from a stored "preferences.json"; the
    // stored distribution, consent requirement, authorization and restriction are ignored, as
    // they belong to the build. A file that does not decode leaves this policy unchanged.
    CollectionPolicy restoringAnswers(QByteArrayView storedJson) const;
};

void to_json(nlohmann::json& json, const CollectionPolicy& policy);
void from_json(const nlohmann::json& json, CollectionPolicy& policy);

} // namespace SkerrowKit
