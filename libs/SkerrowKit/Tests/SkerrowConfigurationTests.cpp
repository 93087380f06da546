/*
 * Tests for SkerrowApp::configuration, which builds a SkerrowConfiguration from an app identifier,
 * allowed operation names, a distribution, the build's information map, the process environment, a
 * fixture flag and a support directory. It returns nullopt when any input fails its checks. The
 * tests cover refusal, production values, development builds that fall back to derived keys, maps
 * made by informationTable and buildInformation, test runs enabled by SKERROW_TEST_URL together
 * with SKERROW_TEST_RUN_ID, and consent saved in user defaults or chosen at launch. configure
 * fixes every argument except the information, the environment and the app identifier.
 */
#include "SkerrowAppKeys.h"
#include "SkerrowConfiguration.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <vector>

using namespace SkerrowKit;
using namespace std::chrono_literals;

namespace {

// An uppercase, hyphenated UUID without braces, the only run id form the refusal cases accept; it
// also appears in the test-run directory.
const QString runID = QStringLiteral("0191B2C3-D4E5-7F60-8A9B-0C1D2E3F4A5B");

QVariantMap buildInfo()
{
    // Production information without a SkerrowWriteKeys entry, which the table cases show is
    // accepted by deriving the keys.
    return { { "CFBundleIdentifier", "com.vexlo.corvia" }, { "SkerrowBuildChannel", "production" },
        { "CFBundleShortVersionString", "2.1" }, { "CFBundleVersion", "77" } };
}

QProcessEnvironment environmentOf(std::initializer_list<std::pair<const char*, const char*>> variables)
{
    // Only the listed variables are present, so the real process environment never reaches the
    // code under test.
    QProcessEnvironment environment;
    for (const auto& [name, value] : variables)
        environment.insert(name, value);
    return environment;
}

std::optional<SkerrowConfiguration> configure(const QVariantMap& info, const QProcessEnvironment& environment,
    const QString& appID = "corvia", bool isFixture = false)
{
    return SkerrowApp::configuration(
        appID, { "photo.process" }, SkerrowDistribution::direct, info, environment, isFixture, "/support/Skerrow");
}

TEST(SkerrowConfiguration, RefusesSilentlyWhatItCannotTrust)
{
    QVariantMap noChannel = buildInfo();
    noChannel.remove("SkerrowBuildChannel");
    QVariantMap oddChannel = buildInfo();
    oddChannel["SkerrowBuildChannel"] = "beta";
    QVariantMap numericChannel = buildInfo();
    numericChannel["SkerrowBuildChannel"] = 1;
    QVariantMap noIdentifier = buildInfo();
    noIdentifier.remove("CFBundleIdentifier");
    QVariantMap twoKeys = buildInfo();
    twoKeys["SkerrowWriteKeys"] = QVariantMap { { "dev", "sw_a" }, { "prod", "sw_c" } };
    QVariantMap unprefixedKey = buildInfo();
    unprefixedKey["SkerrowWriteKeys"] = QVariantMap { { "dev", "sw_a" }, { "preview", "b" }, { "prod", "sw_c" } };
    // Builds the pair of variables that enables a test run.
    const auto testRun = [](const char* url, const char* id) {
        return environmentOf({ { "SKERROW_TEST_URL", url }, { "SKERROW_TEST_RUN_ID", id } });
    };
    struct Case {
        const char* name;
        QString appID;
        QVariantMap info;
        QProcessEnvironment environment;
        bool built;
    };
    // The rows show that the app identifier must be non-empty lowercase ASCII letters, and that
    // the information must hold a bundle identifier and a known text channel. A partial or
    // unprefixed key set is refused rather than replaced by derived keys. A test address must be
    // http to a literal loopback IP with a port and no user, paired with a bare UUID run id. A
    // test-process variable without a test address is refused.
    const std::vector<Case> cases {
        { "plain identifier", "corvia", buildInfo(), {}, true },
        { "hyphen", "cor-via", buildInfo(), {}, false },
        { "capital", "Corvia", buildInfo(), {}, false },
        { "digit", "corvia2", buildInfo(), {}, false },
        { "non-ASCII letter",
            QString::fromUtf8("corv\xC3\xAD"
                              "a"),
            buildInfo(), {}, false },
        { "empty identifier", "", buildInfo(), {}, false },
        { "empty information", "corvia", {}, {}, false },
        { "no bundle identifier", "corvia", noIdentifier, {}, false },
        { "no channel", "corvia", noChannel, {}, false },
        { "unknown channel", "corvia", oddChannel, {}, false },
        { "channel not text", "corvia", numericChannel, {}, false },
        { "two of three keys, nothing derived", "corvia", twoKeys, {}, false },
        { "key without prefix, nothing derived", "corvia", unprefixedKey, {}, false },
        { "test process without a test address", "corvia", buildInfo(),
            environmentOf({ { "XCTestConfigurationFilePath", "/x" } }), false },
        { "loopback test run", "corvia", buildInfo(), testRun("http://127.0.0.1:8080/ingest/", runID.toLatin1()),
            true },
        { "localhost is not resolved", "corvia", buildInfo(), testRun("http://localhost:8080/", runID.toLatin1()),
            false },
        { "no port", "corvia", buildInfo(), testRun("http://127.0.0.1/", runID.toLatin1()), false },
        { "user in address", "corvia", buildInfo(), testRun("http://me@127.0.0.1:8080/", runID.toLatin1()), false },
        { "run id not a UUID", "corvia", buildInfo(), testRun("http://127.0.0.1:8080/", "run-7"), false },
        { "run id in braces", "corvia", buildInfo(), testRun("http://127.0.0.1:8080/", ("{" + runID + "}").toLatin1()),
            false },
        { "no run id", "corvia", buildInfo(), environmentOf({ { "SKERROW_TEST_URL", "http://127.0.0.1:8080/" } }),
            false },
    };
    for (const Case& c : cases)
        EXPECT_EQ(configure(c.info, c.environment, c.appID).has_value(), c.built) << c.name;
}

TEST(SkerrowConfiguration, ProductionValues)
{
    QVariantMap info = buildInfo();
    // With a complete stored set on the production channel, the prod key sw_c is used.
    info["SkerrowWriteKeys"] = QVariantMap { { "dev", "sw_a" }, { "preview", "sw_b" }, { "prod", "sw_c" } };
    const SkerrowConfiguration configuration = *configure(info, {});
    EXPECT_EQ(configuration.writeKey(), "sw_c");
    EXPECT_EQ(configuration.environment(), "prod");
    EXPECT_EQ(configuration.host, SkerrowAppKeys::host());
    EXPECT_EQ(configuration.advertisingHost.scheme(), "https");
    EXPECT_EQ(configuration.advertisingHost.path(), "/skerrow/");
    // The directory is the support directory, a slash, and the app identifier.
    EXPECT_EQ(configuration.directory, "/support/Skerrow/corvia");
    EXPECT_EQ(configuration.appVersion, "2.1");
    EXPECT_EQ(configuration.build, "77");
    EXPECT_EQ(configuration.flushInterval, 10s);
    EXPECT_EQ(configuration.requestTimeout, 15s);
    EXPECT_EQ(configuration.feedbackTimeout, 120s);
    EXPECT_EQ(configuration.sessionTimeout, 1800s);
    // 1209600 seconds is fourteen days.
    EXPECT_EQ(configuration.journalMaxAge, 1209600s);
    EXPECT_TRUE(configuration.installCrashHandlers);
    EXPECT_TRUE(configuration.subscribeMetricKit);
    EXPECT_EQ(configuration.networkPolicy, SkerrowNetworkPolicy::automatic);
    EXPECT_EQ(configuration.policy.distribution, SkerrowDistribution::direct);
    EXPECT_EQ(configuration.allowedOperationNames, QSet<QString> { "photo.process" });
    // Beyond the one operation name that was passed in, the configuration brings 13 allowed
    // properties and built-in event names such as app.session_start.
    EXPECT_EQ(configuration.allowedProperties.size(), 13u);
    EXPECT_TRUE(configuration.allowedEventNames.contains("app.session_start"));
}

TEST(SkerrowConfiguration, DevelopmentBuildWithoutKeysSendsTheDerivedDevKey)
{
    QVariantMap info = buildInfo();
    info["SkerrowBuildChannel"] = "development";
    // With the short version missing and the build number given as an integer rather than text,
    // both values come out as "0".
    info.remove("CFBundleShortVersionString");
    info["CFBundleVersion"] = 77;
    const SkerrowConfiguration configuration = *configure(info, {});
    const SkerrowAppKeys derived
        = SkerrowAppKeys::derived("corvia", "com.vexlo.corvia", SkerrowAppKeys::Channel::development);
    EXPECT_EQ(configuration.writeKey(), derived.key(SkerrowAppKeys::Environment::dev));
    EXPECT_EQ(configuration.environment(), "dev");
    EXPECT_EQ(configuration.appVersion, "0");
    EXPECT_EQ(configuration.build, "0");
}

TEST(SkerrowConfiguration, TheBuildsSettingsMakeTheInformationTable)
{
    using Keys = Platform::BuildInformation::DiagnosticsWriteKeys;
    const struct {
        const char* label;
        std::string_view identifier;
        Keys keys;
        std::optional<QString> writeKey;
    } cases[] = {
        { "stored keys", "com.vexlo.corvia", Keys { "sw_a", "sw_b", "sw_c" }, "sw_c" },
        { "derived keys", "com.vexlo.corvia", Keys {},
            SkerrowAppKeys::derived("corvia", "com.vexlo.corvia", SkerrowAppKeys::Channel::production)
                .key(SkerrowAppKeys::Environment::prod) },
        { "a partial set is refused, not derived", "com.vexlo.corvia", Keys { "sw_a", "", "sw_c" }, std::nullopt },
        { "no identifier", "", Keys {}, std::nullopt },
    };
    for (const auto& c : cases) {
        // informationTable treats empty key strings as absent. All empty means the keys are
        // derived, one empty is a partial set that is refused, and an empty identifier is refused.
        const QVariantMap info = SkerrowApp::informationTable(c.identifier, "2.1", "77", "production", c.keys);
        const std::optional<SkerrowConfiguration> configuration = configure(info, {});
        ASSERT_EQ(configuration.has_value(), c.writeKey.has_value()) << c.label;
        if (!configuration)
            continue;
        EXPECT_EQ(configuration->writeKey(), *c.writeKey) << c.label;
        EXPECT_EQ(configuration->appVersion, "2.1");
        EXPECT_EQ(configuration->build, "77");
    }

    // This build: its own identifier and version, and a configuration without a table argument.
    const QVariantMap own = SkerrowApp::buildInformation();
    EXPECT_EQ(own.value("CFBundleIdentifier").toString().toStdString(),
        std::string(Platform::BuildInformation::applicationIdentifier));
    EXPECT_EQ(own.value("CFBundleShortVersionString").toString().toStdString(),
        std::string(Platform::BuildInformation::version));
    const auto configuration = SkerrowApp::configuration(
        "corvia", {}, SkerrowDistribution::direct, QProcessEnvironment(), false, "/support/Skerrow");
    ASSERT_TRUE(configuration);
    EXPECT_EQ(configuration->build.toStdString(), std::string(Platform::BuildInformation::buildNumber));
}

TEST(SkerrowConfiguration, TestRunValues)
{
    // Runs once without and once with SKERROW_TEST_CRASH_HANDLERS, which alone decides
    // installCrashHandlers in a test run.
    for (const bool crashHandlers : { false, true }) {
        QProcessEnvironment environment = environmentOf(
            { { "SKERROW_TEST_URL", "http://127.0.0.1:9/ingest/" }, { "SKERROW_TEST_RUN_ID", runID.toLatin1() } });
        if (crashHandlers)
            environment.insert("SKERROW_TEST_CRASH_HANDLERS", "1");
        const SkerrowConfiguration configuration = *configure(buildInfo(), environment);
        // A test run writes under a per-run SkerrowTests directory ending in the run id and the
        // app identifier, never under the given support directory.
        EXPECT_TRUE(configuration.directory.endsWith("/SkerrowTests/" + runID + "/corvia"))
            << configuration.directory.toStdString();
        EXPECT_FALSE(configuration.directory.startsWith("/support"));
        // The test address is used as the host exactly, with shorter timings and loopback-only
        // networking.
        EXPECT_EQ(configuration.host, QUrl("http://127.0.0.1:9/ingest/"));
        EXPECT_EQ(configuration.flushInterval, 1s);
        EXPECT_EQ(configuration.requestTimeout, 2s);
        EXPECT_EQ(configuration.feedbackTimeout, 10s);
        EXPECT_EQ(configuration.installCrashHandlers, crashHandlers);
        EXPECT_FALSE(configuration.subscribeMetricKit);
        EXPECT_EQ(configuration.networkPolicy, SkerrowNetworkPolicy::loopbackOnly);
        // A test run uses the dev environment and a derived dev key even though the information
        // names the production channel.
        EXPECT_EQ(configuration.environment(), "dev");
        EXPECT_TRUE(configuration.writeKey().startsWith("sw_corvia_dev_"));
        EXPECT_EQ(configuration.writeKey().size(), QString("sw_corvia_dev_").size() + 16);
    }
}

TEST(SkerrowConfiguration, LaunchConsent)
{
    // A fresh folder guarantees that no consent has been saved yet.
    QTemporaryDir folder;
    Platform::UserDefaults defaults(folder.filePath("defaults.ini"));
    // Nothing stored, or a stored value that is not a boolean such as "maybe", reads as consent
    // given.
    EXPECT_TRUE(SkerrowApp::savedConsent(defaults)) << "nothing stored";
    defaults.setValue(SkerrowApp::consentDefaultsKey, "maybe");
    EXPECT_TRUE(SkerrowApp::savedConsent(defaults)) << "text";
    SkerrowApp::setConsent(false, defaults);
    EXPECT_FALSE(SkerrowApp::savedConsent(defaults));
    // A new UserDefaults on the same file still reads false, so setConsent writes the value to the
    // file.
    EXPECT_FALSE(SkerrowApp::savedConsent(Platform::UserDefaults(folder.filePath("defaults.ini")))) << "reread";

    const SkerrowConfiguration production = *configure(buildInfo(), {});
    const QProcessEnvironment testEnvironment
        = environmentOf({ { "SKERROW_TEST_URL", "http://127.0.0.1:9/" }, { "SKERROW_TEST_RUN_ID", runID.toLatin1() } });
    const SkerrowConfiguration testRun = *configure(buildInfo(), testEnvironment);
    // Outside a test run, the saved choice applies when no explicit choice is given, and an
    // explicit choice overrides it.
    EXPECT_FALSE(SkerrowApp::launchConsent(production, {}, std::nullopt, defaults)) << "saved choice";
    EXPECT_TRUE(SkerrowApp::launchConsent(production, {}, true, defaults)) << "explicit choice wins";
    SkerrowApp::setConsent(true, defaults);
    // In a test run, consent comes only from SKERROW_TEST_CONSENT being 1: the saved true and the
    // explicit choice are both ignored, as the explicit false on the next call shows.
    EXPECT_FALSE(SkerrowApp::launchConsent(testRun, testEnvironment, true, defaults)) << "test run, variable absent";
    QProcessEnvironment consenting = testEnvironment;
    consenting.insert("SKERROW_TEST_CONSENT", "1");
    EXPECT_TRUE(SkerrowApp::launchConsent(testRun, consenting, false, defaults)) << "test run, variable 1";
}

} // namespace
