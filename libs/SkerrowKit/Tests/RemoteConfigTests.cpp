/*
 * Tests that turn decoded configuration responses into RemoteConfig values: the defaults, which
 * response values are taken and which are left at their defaults, how version strings compare, and
 * when the kill switch applies. Each conversion case sets fields on a response, sends it through
 * encodeMessage and decodeMessage, and compares the result with a default RemoteConfig that has
 * only that case's expected changes applied.
 */
#include "IngestMessages.h"
#include "RemoteConfig.h"

#include <gtest/gtest.h>

#include <limits>

using namespace SkerrowKit;
namespace v1 = skerrow::v1;

TEST(RemoteConfig, ZeroBytesGiveTheDefaults)
{
    // A fixed fetch time lets the expected value match exactly, since setting fetchedAt on the
    // expected value shows that it takes part in the equality.
    const auto fetched = QDateTime::fromSecsSinceEpoch(1000, Qt::UTC);
    // Empty bytes decode to an all-default response, so the converted config must equal a
    // default-constructed one apart from the fetch time.
    const RemoteConfig config(decodeMessage<v1::GetConfigResponse>(QByteArray()), fetched);
    RemoteConfig expected;
    expected.fetchedAt = fetched;
    EXPECT_EQ(config, expected);
    EXPECT_FALSE(config.disabled);
    // These pin the default values themselves; a change to RemoteConfig's defaults would still
    // pass the equality check above but fails here.
    EXPECT_EQ(config.eventSampleRate, 1.0);
    EXPECT_EQ(config.hangThresholdMs, 250);
    EXPECT_EQ(config.hangSampleMs, 2000);
    EXPECT_FALSE(config.reportBackgroundOOM);
    EXPECT_EQ(config.ttlSeconds, 3600);
    // With no minimum version set and disabled false, the kill switch stays off.
    EXPECT_FALSE(config.killSwitchApplies("1.0"));
}

TEST(RemoteConfig, ConversionTable)
{
    struct Case {
        const char* name;
        // set fills the response before it is encoded. expect applies only the changes the case
        // expects to a default config, so an empty expect means the response value must leave
        // every default in place.
        std::function<void(v1::GetConfigResponse&)> set;
        std::function<void(RemoteConfig&)> expect;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // In this table, a rate of zero of either sign, a ttl of -7 and hang values of zero or below
    // keep the defaults, while a rate of -1 is taken as it is. Positive values replace the
    // defaults, disabled, the minimum version and the event names are copied unchanged, and trace
    // rate, log severity and conversion events do not reach the config at all.
    const Case cases[] = {
        { "rate 0.0", [](auto& r) { r.set_event_sample_rate(0.0); }, [](auto&) {} },
        { "rate -0.0", [](auto& r) { r.set_event_sample_rate(-0.0); }, [](auto&) {} },
        { "rate 0.25", [](auto& r) { r.set_event_sample_rate(0.25); }, [](auto& c) { c.eventSampleRate = 0.25; } },
        { "rate -1", [](auto& r) { r.set_event_sample_rate(-1); }, [](auto& c) { c.eventSampleRate = -1; } },
        { "ttl -7", [](auto& r) { r.set_ttl_seconds(-7); }, [](auto&) {} },
        { "ttl 60", [](auto& r) { r.set_ttl_seconds(60); }, [](auto& c) { c.ttlSeconds = 60; } },
        { "crash 0/500",
            [](auto& r) {
                r.mutable_crash()->set_hang_threshold_ms(0);
                r.mutable_crash()->set_hang_sample_ms(500);
            },
            [](auto& c) { c.hangSampleMs = 500; } },
        { "crash -3/-4 oom",
            [](auto& r) {
                r.mutable_crash()->set_hang_threshold_ms(-3);
                r.mutable_crash()->set_hang_sample_ms(-4);
                r.mutable_crash()->set_report_background_oom(true);
            },
            [](auto& c) { c.reportBackgroundOOM = true; } },
        { "crash 900/3000",
            [](auto& r) {
                r.mutable_crash()->set_hang_threshold_ms(900);
                r.mutable_crash()->set_hang_sample_ms(3000);
            },
            [](auto& c) {
                c.hangThresholdMs = 900;
                c.hangSampleMs = 3000;
            } },
        { "taken as is",
            [](auto& r) {
                r.set_disabled(true);
                r.set_min_supported_version("2.4.1");
                r.add_allowed_event_names("app.launch");
                r.add_allowed_event_names("made.up");
            },
            [](auto& c) {
                c.disabled = true;
                c.minSupportedVersion = "2.4.1";
                c.allowedEventNames = QStringList { "app.launch", "made.up" };
            } },
        { "dropped fields",
            [](auto& r) {
                r.set_trace_sample_rate(0.5);
                r.set_log_min_severity(v1::SEVERITY_WARN);
                r.add_conversion_events("purchase");
            },
            [](auto&) {} },
    };
    for (const Case& c : cases) {
        v1::GetConfigResponse response;
        c.set(response);
        // The conversion works on what arrives, so go through the wire form.
        const RemoteConfig config(decodeMessage<v1::GetConfigResponse>(encodeMessage(response)), std::nullopt);
        RemoteConfig expected;
        c.expect(expected);
        // The case name in the failure message shows which row failed, since all rows share one
        // assertion.
        EXPECT_EQ(config, expected) << c.name;
    }
    v1::GetConfigResponse response;
    // NaN is kept out of the table because NaN never equals itself, so EXPECT_EQ could never pass.
    // The isnan check shows that NaN is passed through rather than replaced by the default rate.
    response.set_event_sample_rate(nan);
    EXPECT_TRUE(std::isnan(RemoteConfig(response, std::nullopt).eventSampleRate));
}

TEST(RemoteConfig, VersionComparisonTable)
{
    struct Case {
        const char* a;
        const char* b;
        std::strong_ordering expected;
    };
    // The rows show that components compare as numbers, so 10 is above 9, and that missing
    // trailing components count as zero. Empty components between dots are passed over, and a
    // leading plus or minus sign is read. A component with a trailing suffix, a leading space, or
    // a value too large for 64 bits counts as zero, while values up to the largest 64-bit integer
    // still compare exactly.
    const Case cases[] = {
        { "2.9.5", "2.10", std::strong_ordering::less },
        { "2.4.0", "2.4", std::strong_ordering::equal },
        { "1.10", "1.9", std::strong_ordering::greater },
        { "1.2-beta", "1.0", std::strong_ordering::equal },
        { "1..2", "1.2", std::strong_ordering::equal },
        { "", "0.0", std::strong_ordering::equal },
        { "1.0", "word", std::strong_ordering::greater },
        { "+3", "3", std::strong_ordering::equal },
        { "-1", "0", std::strong_ordering::less },
        { " 3", "0", std::strong_ordering::equal },
        { "99999999999999999999", "0", std::strong_ordering::equal },
        { "9223372036854775807", "9223372036854775806", std::strong_ordering::greater },
    };
    for (const Case& c : cases)
        EXPECT_EQ(RemoteConfig::compare(c.a, c.b), c.expected) << c.a << " vs " << c.b;
}

// The switch applies when the running version compares below minSupportedVersion or when disabled
// is set. An equal version such as 2.4.0 against 2.4 does not trip it, and a minimum that reads as
// zero, such as "word", never trips it.
TEST(RemoteConfig, KillSwitch)
{
    RemoteConfig config;
    config.minSupportedVersion = "2.10";
    EXPECT_TRUE(config.killSwitchApplies("2.9.5"));
    EXPECT_FALSE(config.killSwitchApplies("2.10.0"));
    config.minSupportedVersion = "2.4";
    EXPECT_FALSE(config.killSwitchApplies("2.4.0"));
    config.minSupportedVersion = "word";
    EXPECT_FALSE(config.killSwitchApplies("1.0"));
    // Clearing the minimum shows that disabled alone is enough to trip the switch for any version.
    config.minSupportedVersion.clear();
    config.disabled = true;
    EXPECT_TRUE(config.killSwitchApplies("9.9"));
}
