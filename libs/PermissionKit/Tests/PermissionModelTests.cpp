/*
 * Tests the text forms of SystemPermission and PermissionState. toString and fromString must
 * round-trip every case. allCases must give declaration order, with kebab-case raw strings and
 * camelCase case names. fromString must reject near misses: other letter case, other separators,
 * surrounding spaces and the case name itself.
 */
#include "SystemPermission.h"

#include <gtest/gtest.h>

using namespace PermissionKit;

TEST(PermissionModelTests, EveryCaseRoundTripsThroughItsRawValue)
{
    // Every enumerator must come back from its own string. The string is streamed so a failure
    // names the case.
    for (auto permission : allCases<SystemPermission>())
        EXPECT_EQ(fromString<SystemPermission>(toString(permission)), permission) << toString(permission).toStdString();
    for (auto state : allCases<PermissionState>())
        EXPECT_EQ(fromString<PermissionState>(toString(state)), state) << toString(state).toStdString();
}

TEST(PermissionModelTests, ServicesAreListedInDeclarationOrderWithTheirRawValues)
{
    const auto services = allCases<SystemPermission>();
    const std::vector<QString> raw { "screen-recording", "microphone", "camera", "input-monitoring", "accessibility",
        "documents-folder" };
    const std::vector<QString> names { "screenRecording", "microphone", "camera", "inputMonitoring", "accessibility",
        "documentsFolder" };
    // ASSERT stops the test before indexing past either list when the counts differ.
    ASSERT_EQ(services.size(), raw.size());
    for (std::size_t i = 0; i < services.size(); ++i) {
        EXPECT_EQ(toString(services[i]), raw[i]);
        EXPECT_EQ(caseName(services[i]), names[i]);
    }
    EXPECT_EQ(toString(PermissionState::notDetermined), "not-determined");
    EXPECT_EQ(toString(PermissionState::needsRelaunch), "needs-relaunch");
}

TEST(PermissionModelTests, NearMissesBuildNoValue)
{
    // Each text differs from a valid raw value by case, separator, spacing or form, and must give
    // no value.
    for (const char* text : { "", "Camera", "SCREEN-RECORDING", "screen_recording", "screen recording",
             "screenRecording", " camera", "documents-folder " })
        EXPECT_FALSE(fromString<SystemPermission>(QString::fromUtf8(text)).has_value()) << text;
    for (const char* text : { "", "Granted", "not_determined", "not determined", "notDetermined", "needs-Relaunch" })
        EXPECT_FALSE(fromString<PermissionState>(QString::fromUtf8(text)).has_value()) << text;
}
