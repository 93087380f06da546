/*
 * Tests HalcyraDecoder: converting snake-case keys to lower camel case, both on single keys and
 * through nested JSON, reading hyphenated UUID text, and how its two decoders, service and plain,
 * read optional dates.
 */
#include "HalcyraDecoder.h"

#include <gtest/gtest.h>

using HalcyraKit::HalcyraDecoder;

TEST(HalcyraDecoderTests, KeysConvertFromSnakeCaseAsThePlatformDoes)
{
    // As the table shows, each piece after the first becomes one capital followed by lower case
    // ("site_URL" gives "siteUrl"), while underscores at either end are kept as written.
    const struct {
        const char* key;
        const char* expected;
    } cases[] = {
        { "email", "email" }, { "bundleID", "bundleID" }, // no "_": left as it is, even when not lower camel case
        { "Email", "Email" }, { "bundle_id", "bundleId" }, { "site_URL", "siteUrl" }, { "challenge_id", "challengeId" },
        { "Site_Url", "siteUrl" }, // the first piece is lower-cased when there are several
        { "first_used_at", "firstUsedAt" }, { "_private", "_private" },
        { "_leading_and_trailing__", "_leadingAndTrailing__" }, { "__double__gap", "__doubleGap" },
        { "a__b", "aB" }, // empty pieces are dropped
        { "_", "_" }, { "___", "___" }, { "", "" }, { "x_1st", "x1st" },
        { "\xC3\xA9t\xC3\xA9_\xC3\xA9T\xC3\x89", "\xC3\xA9t\xC3\xA9\xC3\x89t\xC3\xA9" }, // "été_éTÉ" -> "étéÉté"
    };
    // The failing key is printed after each check.
    for (const auto& item : cases)
        EXPECT_EQ(HalcyraDecoder::convertFromSnakeCase(QString::fromUtf8(item.key)), QString::fromUtf8(item.expected))
            << item.key;
}

// Arrays are walked into and object keys converted at every depth, while string values such as
// "plain_text" and numbers pass through unchanged.
TEST(HalcyraDecoderTests, KeysOfNestedObjectsAndArraysAreConvertedValuesAreNot)
{
    const auto reply = nlohmann::json::parse(R"({
        "signed_in": {"the_account": {"e_mail": "a_b@example.com"}},
        "app_list": [{"bundle_id": "com.example.one"}, "plain_text", 3]
    })");
    const auto expected = nlohmann::json::parse(R"({
        "signedIn": {"theAccount": {"eMail": "a_b@example.com"}},
        "appList": [{"bundleId": "com.example.one"}, "plain_text", 3]
    })");
    EXPECT_EQ(HalcyraDecoder::convertKeysFromSnakeCase(reply), expected);
}

// Accepted: 8-4-4-4-12 hex groups in any mix of cases. Rejected: braces, missing hyphens, one
// digit too few or too many, a wrong separator, a misplaced hyphen, a non-hex letter, a leading
// space, and empty text.
TEST(HalcyraDecoderTests, IdentifiersMustBeHyphenatedWithoutBraces)
{
    const QUuid expected = QUuid::fromString(QStringLiteral("3f2504e0-4f89-11d3-9a0c-0305e82c3301"));
    for (const char* good : { "3F2504E0-4F89-11D3-9A0C-0305E82C3301", "3f2504e0-4f89-11d3-9a0c-0305e82c3301",
             "3F2504e0-4f89-11D3-9a0C-0305E82C3301" })
        EXPECT_EQ(HalcyraKit::uuidFromHyphenatedText(QString::fromLatin1(good)), expected) << good;

    for (const char* bad : { "{3F2504E0-4F89-11D3-9A0C-0305E82C3301}", "3F2504E04F8911D39A0C0305E82C3301",
             "3F2504E0-4F89-11D3-9A0C-0305E82C330", "3F2504E0-4F89-11D3-9A0C-0305E82C33011",
             "3F2504E0_4F89-11D3-9A0C-0305E82C3301", "3F2504E0-4F89-11D3-9A0C0-305E82C3301",
             "3G2504E0-4F89-11D3-9A0C-0305E82C3301", " 3F2504E0-4F89-11D3-9A0C-0305E82C330", "" })
        EXPECT_FALSE(HalcyraKit::uuidFromHyphenatedText(QString::fromLatin1(bad))) << bad;
}

TEST(HalcyraDecoderTests, OptionalDatesFollowTheDecodersCoding)
{
    const auto service = HalcyraDecoder::service();
    const auto plain = HalcyraDecoder::plain();
    const auto object = nlohmann::json::parse(
        R"({"serviceDate": "2001-01-01T00:01:00Z", "plainDate": 60.0, "nothing": null, "bad": true})");
    const QDateTime minuteAfterReference(QDate(2001, 1, 1), QTime(0, 1), Qt::UTC);

    EXPECT_EQ(service.optionalDate(object, "serviceDate"), minuteAfterReference);
    EXPECT_EQ(plain.optionalDate(object, "plainDate"), minuteAfterReference);
    // A missing key and a null value both give nullopt, while a value of the wrong type, here
    // true, throws in either decoder.
    for (const auto* decoder : { &service, &plain }) {
        EXPECT_EQ(decoder->optionalDate(object, "missing"), std::nullopt);
        EXPECT_EQ(decoder->optionalDate(object, "nothing"), std::nullopt);
        EXPECT_ANY_THROW(decoder->optionalDate(object, "bad"));
    }
    // Each coding refuses the other's dates.
    EXPECT_ANY_THROW(service.optionalDate(object, "plainDate"));
    EXPECT_ANY_THROW(plain.optionalDate(object, "serviceDate"));
}
