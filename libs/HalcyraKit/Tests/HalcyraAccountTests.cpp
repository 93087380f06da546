/*
 * Checks how account-related replies decode from the service and how they round-trip through
 * device storage. Each test hands raw JSON text to fromService or fromDevice and compares the
 * optional result with a value built in code, so std::nullopt means the reply was refused. Service
 * decoding maps snake_case keys onto member names. It requires the non-optional members, treats a
 * null or missing optional key as absent, and rejects a value of the wrong type. Device coding
 * keeps the declared camelCase keys with no conversion. The last test covers when
 * HalcyraHandoff::switchesAccount reports a switch.
 */
#include "HalcyraAccount.h"
#include "HalcyraHandoff.h"
#include "HalcyraSignedIn.h"
#include "HalcyraSignInMethods.h"
#include "HalcyraSyncedCredential.h"
#include "HalcyraTestDecoding.h"

#include <gtest/gtest.h>

using namespace HalcyraKit;

namespace {

// Every expected account uses this fixed identifier. A reply that spells it in lower case still
// compares equal, so identifier parsing ignores letter case.
const QUuid accountID = QUuid::fromString(QStringLiteral("0F6C2B9E-3D1A-4C55-9B7E-2A8D4E6F1C03"));

// Builds the expected account with the name absent and test false unless given, which is what a
// reply without those keys decodes to.
HalcyraAccount account(std::optional<QString> name = std::nullopt, bool test = false)
{
    return HalcyraAccount { accountID, QStringLiteral("ada@example.com"), std::move(name), test };
}

} // namespace

TEST(HalcyraAccountTests, ServiceAccountsDecodeByTheRules)
{
    // Each case pairs a reply with its decoded value, or std::nullopt where decoding must fail.
    // The second case shows that a lowercase id and explicit nulls decode the same as absent keys.
    // The third shows that an unknown key is ignored while name and test are taken.
    const struct {
        const char* reply;
        std::optional<HalcyraAccount> expected;
    } cases[] = {
        { R"({"id": "0F6C2B9E-3D1A-4C55-9B7E-2A8D4E6F1C03", "email": "ada@example.com"})", account() },
        { R"({"id": "0f6c2b9e-3d1a-4c55-9b7e-2a8d4e6f1c03", "email": "ada@example.com", "name": null,
             "test": null})",
            account() },
        { R"({"id": "0F6C2B9E-3D1A-4C55-9B7E-2A8D4E6F1C03", "email": "ada@example.com", "name": "Ada",
             "test": true, "unknown_key": [1, 2]})",
            account(QStringLiteral("Ada"), true) },
        // Required keys missing, null or of the wrong type.
        { R"({"id": "0F6C2B9E-3D1A-4C55-9B7E-2A8D4E6F1C03"})", std::nullopt },
        { R"({"id": "0F6C2B9E-3D1A-4C55-9B7E-2A8D4E6F1C03", "email": null})", std::nullopt },
        { R"({"id": "0F6C2B9E-3D1A-4C55-9B7E-2A8D4E6F1C03", "email": 7})", std::nullopt },
        { R"({"email": "ada@example.com"})", std::nullopt },
        { R"({"id": null, "email": "ada@example.com"})", std::nullopt },
        // A wrong type fails an optional member too.
        { R"({"id": "0F6C2B9E-3D1A-4C55-9B7E-2A8D4E6F1C03", "email": "ada@example.com", "name": 1})", std::nullopt },
        { R"({"id": "0F6C2B9E-3D1A-4C55-9B7E-2A8D4E6F1C03", "email": "ada@example.com", "test": "true"})",
            std::nullopt },
        { R"({"id": "0F6C2B9E-3D1A-4C55-9B7E-2A8D4E6F1C03", "email": "ada@example.com", "test": 1})", std::nullopt },
        // Identifiers: braces and other shapes are refused.
        { R"({"id": "{0F6C2B9E-3D1A-4C55-9B7E-2A8D4E6F1C03}", "email": "ada@example.com"})", std::nullopt },
        { R"({"id": "0F6C2B9E3D1A4C559B7E2A8D4E6F1C03", "email": "ada@example.com"})", std::nullopt },
        { R"({"id": 12, "email": "ada@example.com"})", std::nullopt },
        { R"(["0F6C2B9E-3D1A-4C55-9B7E-2A8D4E6F1C03", "ada@example.com"])", std::nullopt },
    };
    // The reply text is streamed into any failure message, so the failing case can be identified.
    for (const auto& item : cases)
        EXPECT_EQ(fromService<HalcyraAccount>(item.reply), item.expected) << item.reply;
}

TEST(HalcyraAccountTests, SnapshotsAndSignInsCarryARequiredAccount)
{
    // A snapshot holds only the account, and that account is required: both a null value and a
    // missing key fail it.
    EXPECT_EQ(fromService<HalcyraSnapshot>(
                  R"({"account": {"id": "0F6C2B9E-3D1A-4C55-9B7E-2A8D4E6F1C03", "email": "ada@example.com"}})"),
        HalcyraSnapshot { account() });
    EXPECT_EQ(fromService<HalcyraSnapshot>(R"({"account": null})"), std::nullopt);
    EXPECT_EQ(fromService<HalcyraSnapshot>(R"({})"), std::nullopt);

    // A signed-in reply needs the token and a complete account. Here test is true, and name stays
    // absent because the nested account has no name key.
    EXPECT_EQ(fromService<HalcyraSignedIn>(R"({"token": "t0k", "account": {"id":
                  "0F6C2B9E-3D1A-4C55-9B7E-2A8D4E6F1C03", "email": "ada@example.com", "test": true}})"),
        (HalcyraSignedIn { QStringLiteral("t0k"), account(std::nullopt, true) }));
    // The account is complete, yet the reply fails because the token is missing.
    EXPECT_EQ(fromService<HalcyraSignedIn>(
                  R"({"account": {"id": "0F6C2B9E-3D1A-4C55-9B7E-2A8D4E6F1C03", "email": "ada@example.com"}})"),
        std::nullopt);
    // A broken nested account fails the whole reply.
    EXPECT_EQ(fromService<HalcyraSignedIn>(R"({"token": "t0k", "account": {"id":
                  "0F6C2B9E-3D1A-4C55-9B7E-2A8D4E6F1C03"}})"),
        std::nullopt);
}

TEST(HalcyraAccountTests, SignInMethodsOfferWebSignInUnlessTheServiceSaysNo)
{
    // The expected values list the HalcyraSignInMethods members in the order apple, passkey,
    // email, webApple. The first three are required. webApple is true when its key is absent or
    // null and false only when the reply says so.
    const struct {
        const char* reply;
        std::optional<HalcyraSignInMethods> expected;
    } cases[] = {
        { R"({"apple": true, "passkey": false, "email": true})", HalcyraSignInMethods { true, false, true, true } },
        { R"({"apple": false, "passkey": true, "email": false, "web_apple": null})",
            HalcyraSignInMethods { false, true, false, true } },
        { R"({"apple": false, "passkey": true, "email": false, "web_apple": false})",
            HalcyraSignInMethods { false, true, false, false } },
        // "webApple" has no "_", so it reaches the member unchanged; "web_Apple" converts to it.
        { R"({"apple": true, "passkey": true, "email": true, "webApple": false})",
            HalcyraSignInMethods { true, true, true, false } },
        { R"({"apple": true, "passkey": true, "email": true, "web_Apple": false})",
            HalcyraSignInMethods { true, true, true, false } },
        // "webAPPLE" is no spelling of the member: ignored, so the default stands.
        { R"({"apple": true, "passkey": true, "email": true, "webAPPLE": false})",
            HalcyraSignInMethods { true, true, true, true } },
        { R"({"passkey": true, "email": true})", std::nullopt },
        { R"({"apple": true, "email": true})", std::nullopt },
        { R"({"apple": true, "passkey": true})", std::nullopt },
        { R"({"apple": null, "passkey": true, "email": true})", std::nullopt },
        { R"({"apple": true, "passkey": true, "email": true, "web_apple": "no"})", std::nullopt },
    };
    for (const auto& item : cases)
        EXPECT_EQ(fromService<HalcyraSignInMethods>(item.reply), item.expected) << item.reply;
}

TEST(HalcyraAccountTests, IssuedCredentialsNeedBothMembers)
{
    // Both id and credential are required text. A numeric id fails even when credential is
    // present.
    EXPECT_EQ(fromService<HalcyraIssuedCredential>(R"({"id": "c1", "credential": "secret"})"),
        (HalcyraIssuedCredential { QStringLiteral("c1"), QStringLiteral("secret") }));
    EXPECT_EQ(fromService<HalcyraIssuedCredential>(R"({"id": "c1"})"), std::nullopt);
    EXPECT_EQ(fromService<HalcyraIssuedCredential>(R"({"credential": "secret", "id": 5})"), std::nullopt);
}

// Values kept on the device are written and read back with the declared keys, unconverted.
TEST(HalcyraAccountTests, DeviceCodingKeepsDeclaredKeys)
{
    // The device coding writes the declared accountId key as it is. The fromDevice read below
    // shows that a stored account_id is not accepted in its place.
    const HalcyraSyncedCredential synced { QStringLiteral("secret"), accountID, QStringLiteral("ada@example.com") };
    const nlohmann::json syncedJson = synced;
    EXPECT_EQ(syncedJson,
        nlohmann::json::parse(
            R"({"credential": "secret", "accountId": "0F6C2B9E-3D1A-4C55-9B7E-2A8D4E6F1C03", "email": "ada@example.com"})"));
    EXPECT_EQ(syncedJson.get<HalcyraSyncedCredential>(), synced);
    // fromDevice converts no keys, so account_id does not reach accountId. The required member is
    // then missing and decoding fails.
    EXPECT_EQ(fromDevice<HalcyraSyncedCredential>(
                  R"({"credential": "secret", "account_id": "0F6C2B9E-3D1A-4C55-9B7E-2A8D4E6F1C03", "email": "a"})"),
        std::nullopt);

    // Optional members are written only when present; members with a default always.
    EXPECT_EQ(nlohmann::json(account()),
        nlohmann::json::parse(R"({"id": "0F6C2B9E-3D1A-4C55-9B7E-2A8D4E6F1C03", "email": "ada@example.com",
                                  "test": false})"));
    // Snapshot, signed-in reply, sign-in methods and issued credential each survive a round trip
    // through nlohmann::json unchanged.
    const HalcyraSnapshot snapshot { account(QStringLiteral("Ada"), true) };
    EXPECT_EQ(nlohmann::json(snapshot).get<HalcyraSnapshot>(), snapshot);
    const HalcyraSignedIn signedIn { QStringLiteral("t0k"), account() };
    EXPECT_EQ(nlohmann::json(signedIn).get<HalcyraSignedIn>(), signedIn);
    const HalcyraSignInMethods methods { true, false, true, false };
    // The defaulted member is written under its declared key, and its false value is kept rather
    // than left out.
    EXPECT_EQ(nlohmann::json(methods)["webApple"], false);
    EXPECT_EQ(nlohmann::json(methods).get<HalcyraSignInMethods>(), methods);
    const HalcyraIssuedCredential issued { QStringLiteral("c1"), QStringLiteral("secret") };
    EXPECT_EQ(nlohmann::json(issued).get<HalcyraIssuedCredential>(), issued);
}

TEST(HalcyraAccountTests, AHandoffSwitchesAccountsWheneverItReplacesOne)
{
    // A second account with its own freshly generated identifier.
    const HalcyraAccount other { QUuid::createUuid(), QStringLiteral("grace@example.com"), std::nullopt, false };
    // switchesAccount is false only when there is no replaced account. Any replaced account counts
    // as a switch, even one equal to the new account.
    EXPECT_FALSE((HalcyraHandoff { QUuid::createUuid(), account(), std::nullopt }).switchesAccount());
    EXPECT_TRUE((HalcyraHandoff { QUuid::createUuid(), account(), other }).switchesAccount());
    EXPECT_TRUE((HalcyraHandoff { QUuid::createUuid(), account(), account() }).switchesAccount());
}
