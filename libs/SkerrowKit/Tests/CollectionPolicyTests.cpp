/*
 * Checks CollectionPolicy, which turns a distribution channel and the user's consent answers into
 * advertising and personalization permissions. It also builds the v1::Consent block sent with
 * requests and is stored as a small JSON preferences file. The tests cover the permission table,
 * the exact JSON written, which files decode, and how restoring a stored file lays only its
 * answers over the configured policy. SkerrowAccount's identifier length rule is tested at the
 * end.
 */
#include "CollectionPolicy.h"
#include "SkerrowAccount.h"

#include <gtest/gtest.h>

using namespace SkerrowKit;
namespace v1 = skerrow::v1;

namespace {

// The policy fields are given in this order: distribution, whether advertising consent is
// required, the measurement answer, the personalization answer (both empty when unanswered),
// tracking authorization, and restricted audience.
TEST(CollectionPolicy, PermissionsAndConsentBlock)
{
    using D = SkerrowDistribution;
    struct Case {
        const char* name;
        CollectionPolicy policy;
        bool advertising;
        bool personalization;
        v1::AttStatus att;
    };
    // The table encodes these rules. Without required consent, unanswered permits both. A
    // measurement answer of no denies both. Personalization unanswered but required stays denied.
    // appStore distribution needs tracking authorization for either. A restricted audience denies
    // both even when every answer is yes. att_status follows tracking authorization alone,
    // whatever the distribution.
    const Case cases[] = {
        { "consent required, no answers", { D::direct, true, {}, {}, false, false }, false, false,
            v1::ATT_STATUS_NOT_DETERMINED },
        { "consent not required, no answers", { D::direct, false, {}, {}, false, false }, true, true,
            v1::ATT_STATUS_NOT_DETERMINED },
        { "measurement answered no", { D::direct, false, false, {}, false, false }, false, false,
            v1::ATT_STATUS_NOT_DETERMINED },
        { "measurement yes, personalization no", { D::direct, true, true, false, false, false }, true, false,
            v1::ATT_STATUS_NOT_DETERMINED },
        { "measurement yes, personalization unanswered but required", { D::web, true, true, {}, false, false }, true,
            false, v1::ATT_STATUS_NOT_DETERMINED },
        { "app store without tracking authorization", { D::appStore, true, true, true, false, false }, false, false,
            v1::ATT_STATUS_NOT_DETERMINED },
        { "app store with tracking authorization", { D::appStore, true, true, true, true, false }, true, true,
            v1::ATT_STATUS_AUTHORIZED },
        { "authorization outside the app store", { D::development, false, {}, {}, true, false }, true, true,
            v1::ATT_STATUS_AUTHORIZED },
        { "restricted audience", { D::direct, false, true, true, true, true }, false, false,
            v1::ATT_STATUS_AUTHORIZED },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.policy.permitsAdvertising(), c.advertising);
        EXPECT_EQ(c.policy.permitsPersonalization(), c.personalization);
        const v1::Consent consent = c.policy.proto();
        EXPECT_EQ(consent.ad_user_data(), c.advertising);
        EXPECT_EQ(consent.ad_personalization(), c.personalization);
        EXPECT_EQ(consent.att_status(), c.att);
        EXPECT_EQ(QString::fromStdString(consent.distribution()), rawValue(c.policy.distribution));
    }
    // This application's policy permits neither.
    const v1::Consent configured = CollectionPolicy().proto();
    EXPECT_FALSE(configured.ad_user_data());
    EXPECT_FALSE(configured.ad_personalization());
    EXPECT_EQ(configured.att_status(), v1::ATT_STATUS_NOT_DETERMINED);
    EXPECT_EQ(configured.distribution(), "direct");
}

// The unanswered policy writes only its four configured keys, leaving the two answers out rather
// than writing them as null, and decoding that text gives back an equal policy.
TEST(CollectionPolicy, PreferencesFileRoundTrip)
{
    const CollectionPolicy unanswered;
    const nlohmann::json written = nlohmann::json::parse(unanswered.encoded().toStdString());
    EXPECT_EQ(written,
        nlohmann::json::parse(R"({"distribution":"direct","advertisingConsentRequired":true,)"
                              R"("attAuthorized":false,"restrictedAudience":false})"));
    EXPECT_EQ(CollectionPolicy::decode(unanswered.encoded()), unanswered);

    const CollectionPolicy answered { SkerrowDistribution::appStore, false, false, true, true, false };
    EXPECT_EQ(CollectionPolicy::decode(answered.encoded()), answered);
    // An answer of no is kept as no, not dropped as unanswered.
    EXPECT_EQ(nlohmann::json::parse(answered.encoded().toStdString()).at("advertisingMeasurement"), false);
}

// These are refused: an unknown or wrongly cased distribution, a missing configured key, a
// configured key of the wrong JSON type, an answer that is neither boolean nor null, a top-level
// array, truncated JSON, and empty input.
TEST(CollectionPolicy, PreferencesFilesThatDoNotDecode)
{
    const char* refused[] = {
        R"({"distribution":"store","advertisingConsentRequired":true,"attAuthorized":false,"restrictedAudience":false})",
        R"({"distribution":"Direct","advertisingConsentRequired":true,"attAuthorized":false,"restrictedAudience":false})",
        R"({"advertisingConsentRequired":true,"attAuthorized":false,"restrictedAudience":false})",
        R"({"distribution":"direct","advertisingConsentRequired":1,"attAuthorized":false,"restrictedAudience":false})",
        R"({"distribution":"direct","advertisingConsentRequired":true,"attAuthorized":"false","restrictedAudience":false})",
        R"({"distribution":"direct","advertisingConsentRequired":true,"attAuthorized":false})",
        R"({"distribution":"direct","advertisingConsentRequired":true,"attAuthorized":false,"restrictedAudience":false,"advertisingMeasurement":"yes"})",
        R"({"distribution":"direct","advertisingConsentRequired":true,"attAuthorized":false,"restrictedAudience":false,"advertisingPersonalization":0})",
        R"([true])",
        R"({"distribution":"direct",)",
        "",
    };
    for (const char* json : refused)
        EXPECT_FALSE(CollectionPolicy::decode(QByteArray(json))) << json;

    // Unknown keys are ignored and a null answer reads as unanswered.
    const auto lenient = CollectionPolicy::decode(QByteArray(
        R"({"distribution":"web","advertisingConsentRequired":false,"attAuthorized":true,"restrictedAudience":false,)"
        R"("advertisingMeasurement":null,"future":[1,2]})"));
    ASSERT_TRUE(lenient);
    // Both the null measurement and the absent personalization become unanswered.
    EXPECT_EQ(*lenient, (CollectionPolicy { SkerrowDistribution::web, false, {}, {}, true, false }));
}

// restoringAnswers starts from the configured policy and copies in only the two answers. The
// stored distribution, consent requirement, authorization and audience all differ from the
// configured ones and are ignored.
TEST(CollectionPolicy, RestoringTakesOnlyTheAnswers)
{
    const CollectionPolicy configured;
    const QByteArray stored(
        R"({"distribution":"app_store","advertisingConsentRequired":false,"attAuthorized":true,)"
        R"("restrictedAudience":true,"advertisingMeasurement":true,"advertisingPersonalization":false})");
    CollectionPolicy expected = configured;
    expected.advertisingMeasurement = true;
    expected.advertisingPersonalization = false;
    EXPECT_EQ(configured.restoringAnswers(stored), expected);

    // A file that does not decode leaves the configured policy as it is.
    QByteArray store = stored;
    // An unknown distribution makes the whole file fail to decode, so even its well-formed answers
    // are not taken.
    store.replace("app_store", "store");
    EXPECT_EQ(configured.restoringAnswers(store), configured);
    EXPECT_EQ(configured.restoringAnswers("not json"), configured);
}

// isValid counts UTF-8 bytes, not characters, and accepts 1 to 128 of them. So 128 ASCII letters
// or 64 two-byte characters pass, while 129 letters or 65 two-byte characters (130 bytes) fail.
// The constructor aborts on an invalid identifier with a message naming that range.
TEST(SkerrowAccount, IdentifierLength)
{
    const QString twoByte = QString::fromUtf8("\xC3\xA9");
    const std::pair<QString, bool> cases[] = {
        { QString(), false }, { "a", true }, { QString(128, QLatin1Char('a')), true },
        { QString(129, QLatin1Char('a')), false }, { QString(64, twoByte[0]), true }, // 128 bytes in 64 characters
        { QString(65, twoByte[0]), false }, // 130 bytes in 65 characters
    };
    for (const auto& [id, valid] : cases)
        EXPECT_EQ(SkerrowAccount::isValid(id), valid) << id.size();

    const SkerrowAccount account("0b7a3c1e-1111-4222-8333-444455556666", true);
    EXPECT_TRUE(account.isTest);
    EXPECT_DEATH(SkerrowAccount(QString(129, QLatin1Char('a')), false), "1 to 128");
    EXPECT_DEATH(SkerrowAccount(QString(), false), "1 to 128");
}

} // namespace
