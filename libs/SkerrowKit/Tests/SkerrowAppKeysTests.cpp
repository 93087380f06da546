/*
 * Tests for SkerrowAppKeys, which reads a build channel and three write keys from an information
 * map or derives the keys from an app identifier and a bundle identifier. They also test
 * StoreEnvironmentResolver, which picks one environment and its key from the channel and a store
 * lookup. fromInfo accepts only complete, well-formed input. Derived keys are checked against a
 * digest computed by the shell's sha256sum, and the resolver's lookup is counted to show when an
 * answer is remembered.
 */
#include "SkerrowAppKeys.h"
#include "StoreEnvironmentResolver.h"

#include <QProcess>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <vector>

using namespace SkerrowKit;
using Channel = SkerrowAppKeys::Channel;
using Environment = SkerrowAppKeys::Environment;
using StoreEnvironment = SkerrowAppKeys::StoreEnvironment;

namespace {

QVariantMap infoWithKeys(const QVariantMap& keys, const QVariant& channel = QStringLiteral("production"))
{
    // The channel is a QVariant so that cases can pass a channel that is not text.
    return { { "CFBundleIdentifier", "com.vexlo.corvia" }, { "SkerrowBuildChannel", channel },
        { "SkerrowWriteKeys", keys } };
}

// One key for each of the three environments, each carrying the sw_ prefix that the badProd case
// shows is required.
const QVariantMap goodKeys { { "dev", "sw_d" }, { "preview", "sw_p" }, { "prod", "sw_live" } };

TEST(SkerrowAppKeys, ReadsStoredKeysOnlyWhenAllThreeAreWellFormed)
{
    QVariantMap withExtra = goodKeys;
    withExtra["staging"] = "whatever";
    QVariantMap badProd = goodKeys;
    badProd["prod"] = "live";
    QVariantMap noPreview = goodKeys;
    noPreview.remove("preview");
    QVariantMap numericKey = goodKeys;
    numericKey["dev"] = 5;
    struct Case {
        const char* name;
        QVariantMap info;
        bool accepted;
    };
    // The rows require a map of text keys for dev, preview and prod, each with the sw_ prefix, and
    // a channel that is known text. Extra entries are ignored, and a missing environment, a
    // non-text key, a key without the prefix, a non-map key entry, or an unknown, non-text or
    // absent channel all give nullopt.
    const std::vector<Case> cases {
        { "three keys", infoWithKeys(goodKeys), true },
        { "an extra entry is ignored", infoWithKeys(withExtra), true },
        { "a key without the prefix", infoWithKeys(badProd), false },
        { "a missing environment", infoWithKeys(noPreview), false },
        { "a key that is not text", infoWithKeys(numericKey), false },
        { "keys that are not a dictionary", { { "SkerrowBuildChannel", "production" }, { "SkerrowWriteKeys", "sw_x" } },
            false },
        { "an unknown channel", infoWithKeys(goodKeys, "beta"), false },
        { "a channel that is not text", infoWithKeys(goodKeys, 1), false },
        { "no channel", { { "SkerrowWriteKeys", goodKeys } }, false },
        { "empty information", {}, false },
    };
    for (const Case& c : cases) {
        const std::optional<SkerrowAppKeys> keys = SkerrowAppKeys::fromInfo(c.info);
        EXPECT_EQ(keys.has_value(), c.accepted) << c.name;
    }
    // The staging entry is dropped, so only the three known environments remain.
    const SkerrowAppKeys keys = *SkerrowAppKeys::fromInfo(infoWithKeys(withExtra));
    EXPECT_EQ(keys.channel, Channel::production);
    EXPECT_EQ(keys.keys.size(), 3u);
    EXPECT_EQ(keys.key(Environment::prod), "sw_live");
}

QString sha256Prefix(const QString& text)
{
    QProcess shell;
    // printf '%s' hashes the text without a trailing newline, and cut keeps the first 16 hex
    // characters. The text is passed as $1, so the shell does not interpret it. A failed run gives
    // empty text, which the size check in the caller catches.
    shell.start("sh", { "-c", "printf '%s' \"$1\" | sha256sum | cut -c1-16", "sh", text });
    EXPECT_TRUE(shell.waitForFinished());
    return QString::fromLatin1(shell.readAllStandardOutput()).trimmed();
}

TEST(SkerrowAppKeys, DerivedKeysHashTheBundleIdentifierAndEnvironment)
{
    const SkerrowAppKeys keys = SkerrowAppKeys::derived("corvia", "com.vexlo.corvia", Channel::development);
    // Derivation is deterministic: the same inputs give equal keys.
    EXPECT_EQ(keys, SkerrowAppKeys::derived("corvia", "com.vexlo.corvia", Channel::development));
    EXPECT_EQ(keys.channel, Channel::development);
    // The hashed text is the bundle identifier, a slash, and the environment name.
    const QString devDigits = sha256Prefix("com.vexlo.corvia/dev");
    ASSERT_EQ(devDigits.size(), 16);
    EXPECT_EQ(keys.key(Environment::dev), "sw_corvia_dev_" + devDigits);
    // Every derived key is sw_, the app identifier, the environment name, and 16 lowercase hex
    // digits.
    const QRegularExpression form("^sw_corvia_(dev|preview|prod)_[0-9a-f]{16}$");
    for (const auto& [environment, key] : keys.keys) {
        EXPECT_TRUE(form.match(key).hasMatch()) << key.toStdString();
        EXPECT_TRUE(key.contains("_" + Platform::toString(environment) + "_"));
    }
    // Each environment hashes different text, so preview and prod end in different digits.
    EXPECT_NE(keys.key(Environment::preview).right(16), keys.key(Environment::prod).right(16));
}

TEST(SkerrowAppKeys, HostIsHttpsUnderTheServicePath)
{
    EXPECT_EQ(SkerrowAppKeys::host().scheme(), "https");
    EXPECT_EQ(SkerrowAppKeys::host().path(), "/skerrow/");
}

TEST(StoreEnvironmentResolver, MapsTheStoreAnswerAndRemembersOnlyRealAnswers)
{
    struct Case {
        const char* name;
        Channel channel;
        std::optional<StoreEnvironment> answer;
        Environment expected;
        int lookupsForTwoCalls;
    };
    // The development channel always gives dev and never calls the lookup. On the production
    // channel, sandbox gives preview, production gives prod, xcode gives dev and unknown gives
    // preview. Any real answer is looked up only once across both calls, but nullopt is not
    // remembered, so the lookup runs on each call and preview is used.
    const std::vector<Case> cases {
        { "development never asks", Channel::development, StoreEnvironment::production, Environment::dev, 0 },
        { "sandbox", Channel::production, StoreEnvironment::sandbox, Environment::preview, 1 },
        { "production", Channel::production, StoreEnvironment::production, Environment::prod, 1 },
        { "xcode", Channel::production, StoreEnvironment::xcode, Environment::dev, 1 },
        { "unknown", Channel::production, StoreEnvironment::unknown, Environment::preview, 1 },
        { "unverified asks again", Channel::production, std::nullopt, Environment::preview, 2 },
    };
    for (const Case& c : cases) {
        SkerrowAppKeys keys = *SkerrowAppKeys::fromInfo(infoWithKeys(goodKeys));
        keys.channel = c.channel;
        int lookups = 0;
        // The lambda counts its calls, so the count after both environment() and writeKey() shows
        // whether the first answer was reused.
        StoreEnvironmentResolver resolver(keys, [&] {
            ++lookups;
            return c.answer;
        });
        EXPECT_EQ(resolver.environment(), c.expected) << c.name;
        EXPECT_EQ(resolver.writeKey(), keys.key(c.expected)) << c.name;
        EXPECT_EQ(lookups, c.lookupsForTwoCalls) << c.name;
    }
}

TEST(StoreEnvironmentResolver, MissingKeyGivesEmptyTextAndLinuxHasNoStore)
{
    SkerrowAppKeys keys;
    keys.channel = Channel::development;
    keys.keys[Environment::prod] = "sw_only_prod";
    // The development channel resolves to dev, which has no key here, so writeKey gives an empty
    // QString rather than falling back to the prod key.
    StoreEnvironmentResolver resolver(keys);
    EXPECT_EQ(resolver.writeKey(), QString());
    // storeEnvironment reports no store on this platform.
    EXPECT_EQ(StoreEnvironmentResolver::storeEnvironment(), std::nullopt);
}

} // namespace
