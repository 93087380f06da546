/*
 * Derives advertising permissions from the policy, builds the consent block from them, and stores
 * the policy as JSON through the to_json and from_json hooks that nlohmann's conversions find.
 * encoded and decode both go through those hooks; restoringAnswers uses decode to take only the
 * user's two answers from storage.
 */
#include "CollectionPolicy.h"

#include "JsonCoding.h"

namespace SkerrowKit {

bool CollectionPolicy::permitsAdvertising() const
{
    // An unanswered question falls back on the requirement: with consent required, none counts as
    // no; without it, as yes.
    const bool measurement = advertisingMeasurement.value_or(!advertisingConsentRequired);
    // Only app-store distribution needs tracking authorization; every other distribution passes
    // this test.
    const bool tracking = distribution != SkerrowDistribution::appStore || attAuthorized;
    return !restrictedAudience && measurement && tracking;
}

bool CollectionPolicy::permitsPersonalization() const
{
    return permitsAdvertising() && advertisingPersonalization.value_or(!advertisingConsentRequired);
}

skerrow::v1::Consent CollectionPolicy::proto() const
{
    skerrow::v1::Consent consent;
    consent.set_ad_user_data(permitsAdvertising());
    consent.set_ad_personalization(permitsPersonalization());
    consent.set_att_status(attAuthorized ? skerrow::v1::ATT_STATUS_AUTHORIZED : skerrow::v1::ATT_STATUS_NOT_DETERMINED);
    consent.set_distribution(rawValue(distribution).toStdString());
    return consent;
}

QByteArray CollectionPolicy::encoded() const
{
    return QByteArray::fromStdString(nlohmann::json(*this).dump());
}

std::optional<CollectionPolicy> CollectionPolicy::decode(QByteArrayView json)
{
    try {
        // Failures in parsing or in from_json's decoding helpers arrive as either of the two
        // caught exception types and become none.
        return nlohmann::json::parse(json.begin(), json.end()).get<CollectionPolicy>();
    } catch (const nlohmann::json::exception&) {
        return std::nullopt;
    } catch (const Platform::DecodingError&) {
        return std::nullopt;
    }
}

CollectionPolicy CollectionPolicy::restoringAnswers(QByteArrayView storedJson) const
{
    CollectionPolicy policy = *this;
    if (const auto stored = decode(storedJson)) {
        // Both answers are taken over even when the stored one is none, replacing whatever this
        // policy held.
        policy.advertisingMeasurement = stored->advertisingMeasurement;
        policy.advertisingPersonalization = stored->advertisingPersonalization;
    }
    return policy;
}

void to_json(nlohmann::json& json, const CollectionPolicy& policy)
{
    json = nlohmann::json {
        { "distribution", policy.distribution },
        { "advertisingConsentRequired", policy.advertisingConsentRequired },
        { "attAuthorized", policy.attAuthorized },
        { "restrictedAudience", policy.restrictedAudience },
    };
    // An unanswered question writes no key at all, rather than a null or a false.
    if (policy.advertisingMeasurement)
        json["advertisingMeasurement"] = *policy.advertisingMeasurement;
    if (policy.advertisingPersonalization)
        json["advertisingPersonalization"] = *policy.advertisingPersonalization;
}

void from_json(const nlohmann::json& json, CollectionPolicy& policy)
{
    using Platform::decodeBool;
    using Platform::requireKey;
    // The four build settings must be present as keys; the two answers may be missing.
    policy.distribution = Platform::decodeRequired<SkerrowDistribution>(json, "distribution");
    policy.advertisingConsentRequired
        = decodeBool(requireKey(json, "advertisingConsentRequired"), "advertisingConsentRequired");
    policy.attAuthorized = decodeBool(requireKey(json, "attAuthorized"), "attAuthorized");
    policy.restrictedAudience = decodeBool(requireKey(json, "restrictedAudience"), "restrictedAudience");
    policy.advertisingMeasurement = Platform::decodeOptional<bool>(json, "advertisingMeasurement");
    policy.advertisingPersonalization = Platform::decodeOptional<bool>(json, "advertisingPersonalization");
}

} // namespace SkerrowKit
