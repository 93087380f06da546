/*
 * Tests the fixture permission provider in two steps. First it parses a comma-separated script of
 * service=state[>answer] items, and each fault is reported with its exact message. Then it plays
 * the script back: state() reads the entries, request() and openSystemSettings() apply a pending
 * answer and log each call, and relaunch() logs each token but saves a resume record only for a
 * given one. parseFailure turns a thrown ParseError into text, so fault cases compare plain
 * strings.
 */
#include "FixturePermissions.h"
#include "PermissionTestSupport.h"
#include "RelaunchResume.h"

#include <QVariantMap>

#include <gtest/gtest.h>

using namespace PermissionKit;
using Entry = FixturePermissions::Entry;
using P = SystemPermission;
using S = PermissionState;

namespace {

// Returns the description of the ParseError that the script raises. A script that parses returns
// "<parsed>", so it fails the string comparison rather than the whole test.
QString parseFailure(const QString& script)
{
    try {
        FixturePermissions::parse(script);
    } catch (const FixturePermissions::ParseError& error) {
        // what() must carry the same text as description(), encoded as UTF-8.
        EXPECT_STREQ(error.what(), error.description().toUtf8().constData());
        return error.description();
    }
    return QStringLiteral("<parsed>");
}

} // namespace

TEST(FixturePermissionsTests, ParseFaultsAreReportedVerbatim)
{
    const QString services = "screen-recording, microphone, camera, input-monitoring, accessibility, documents-folder";
    // The cases show several parsing rules. Only the outer whitespace of an item is trimmed, so
    // "camera " keeps its inner space in the message. Names and states are case-sensitive. Only
    // one ">answer" is allowed, and the first "=" splits the service from the rest.
    const std::vector<std::pair<QString, QString>> cases {
        { "camera", "camera is not <service>=<state>[><answer>]" },
        { "=denied", "=denied is not <service>=<state>[><answer>]" },
        { "camera=", "camera= is not <service>=<state>[><answer>]" },
        { "  camera \t", "camera is not <service>=<state>[><answer>]" },
        { "camera = denied", "camera  is not a service; use one of " + services },
        { "Camera=denied", "Camera is not a service; use one of " + services },
        { "camera=Denied", "Denied is not <state>[><answer>] for camera" },
        { "camera= denied", " denied is not <state>[><answer>] for camera" },
        { "camera==denied", "=denied is not <state>[><answer>] for camera" },
        { "camera=granted>denied>granted", "granted>denied>granted is not <state>[><answer>] for camera" },
        { "camera=>granted", ">granted is not <state>[><answer>] for camera" },
        { "camera=denied>", " is not a state for camera's answer" },
        { "camera=denied>yes", "yes is not a state for camera's answer" },
        { "camera=granted, camera=denied", "camera is named twice" },
        // The first fault ends parsing, even when a later item is broken too.
        { "microphone=denied,camera,bogus", "camera is not <service>=<state>[><answer>]" },
        // A line break is not horizontal space and stays part of the item.
        { "camera=denied\n", "denied\n is not <state>[><answer>] for camera" },
    };
    // The script is streamed with each failure so the failing case can be identified.
    for (const auto& [script, message] : cases)
        EXPECT_EQ(parseFailure(script), message) << script.toStdString();
}

TEST(FixturePermissionsTests, ParsesStatesAnswersAndEmptyItems)
{
    // An item without ">" gets no answer (nullopt). The text after ">" becomes the answer state.
    EXPECT_EQ(FixturePermissions::parse("camera=denied, microphone=not-determined>granted"),
        (FixturePermissions::Entries { { P::camera, Entry { S::denied, std::nullopt } },
            { P::microphone, Entry { S::notDetermined, S::granted } } }));
    // Empty items between commas are skipped rather than reported.
    EXPECT_EQ(FixturePermissions::parse(",,camera=denied,,"),
        (FixturePermissions::Entries { { P::camera, Entry { S::denied, std::nullopt } } }));
    // A tab and a no-break space around an item are trimmed. The faults test shows that a trailing
    // line break is not.
    EXPECT_EQ(FixturePermissions::parse("\tdocuments-folder=needs-relaunch\u00a0"),
        (FixturePermissions::Entries { { P::documentsFolder, Entry { S::needsRelaunch, std::nullopt } } }));
    // Empty parts around the first "=" are left out, so a leading "=" is ignored.
    EXPECT_EQ(FixturePermissions::parse("=camera=denied"),
        (FixturePermissions::Entries { { P::camera, Entry { S::denied, std::nullopt } } }));
    // An empty script and a script of blank items both give no entries.
    EXPECT_TRUE(FixturePermissions::parse("").empty());
    EXPECT_TRUE(FixturePermissions::parse(" , ,\t,").empty());
}

TEST(FixturePermissionsTests, PlaysTheScriptAndRecordsEveryCall)
{
    // Only four services are scripted. Unscripted ones fall back to the provider's default.
    FixturePermissions permissions(
        FixturePermissions::parse("camera=denied, microphone=not-determined>granted, accessibility=denied>granted, "
                                  "screen-recording=not-determined"));
    EXPECT_EQ(permissions.state(P::camera), S::denied);
    EXPECT_EQ(permissions.state(P::microphone), S::notDetermined);
    // documentsFolder is not in the script and reads as granted.
    EXPECT_EQ(permissions.state(P::documentsFolder), S::granted);

    // Opening the settings of an undecided service uses no answer.
    permissions.openSystemSettings(P::microphone);
    EXPECT_EQ(permissions.state(P::microphone), S::notDetermined);

    // microphone's answer "granted" is used by the first request. The second request keeps that
    // state.
    EXPECT_EQ(QCoro::waitFor(permissions.request(P::microphone)), S::granted);
    EXPECT_EQ(QCoro::waitFor(permissions.request(P::microphone)), S::granted);
    // screenRecording is undecided with no answer, so the request turns it denied. inputMonitoring
    // is unscripted and stays granted.
    EXPECT_EQ(QCoro::waitFor(permissions.request(P::screenRecording)), S::denied);
    EXPECT_EQ(QCoro::waitFor(permissions.request(P::inputMonitoring)), S::granted);

    // A decided service keeps its state through requests and takes its answer once, at the
    // first visit to the settings.
    EXPECT_EQ(QCoro::waitFor(permissions.request(P::accessibility)), S::denied);
    // accessibility was scripted denied>granted. The request left it denied, and this first
    // settings visit applies the answer.
    permissions.openSystemSettings(P::accessibility);
    EXPECT_EQ(permissions.state(P::accessibility), S::granted);
    // camera has no answer, so visiting its settings leaves it denied.
    permissions.openSystemSettings(P::camera);
    EXPECT_EQ(permissions.state(P::camera), S::denied);

    // requests() keeps every call in order, repeats included. openedSettings() likewise records
    // each visit, even one that changed nothing.
    EXPECT_EQ(permissions.requests(),
        (std::vector { P::microphone, P::microphone, P::screenRecording, P::inputMonitoring, P::accessibility }));
    EXPECT_EQ(permissions.openedSettings(), (std::vector { P::microphone, P::accessibility, P::camera }));
    // After playback each used answer is gone: the entry holds the answered state and no answer.
    EXPECT_EQ(permissions.entries().at(P::microphone), (Entry { S::granted, std::nullopt }));
    EXPECT_EQ(permissions.entries().at(P::accessibility), (Entry { S::granted, std::nullopt }));
}

TEST(FixturePermissionsTests, StatesWithoutAnswersComeFromADictionary)
{
    // This constructor gives each listed service a state and no answer. An undecided camera is
    // therefore answered denied on request.
    FixturePermissions permissions({ { P::camera, S::notDetermined }, { P::microphone, S::needsRelaunch } });
    EXPECT_EQ(permissions.state(P::microphone), S::needsRelaunch);
    EXPECT_EQ(QCoro::waitFor(permissions.request(P::camera)), S::denied);
}

TEST(FixturePermissionsTests, RelaunchRecordsTokensAndSavesOnlyGivenOnes)
{
    // A fresh suite guarantees that no earlier resume record exists.
    const QString suite = freshSuite();
    FixturePermissions permissions(FixturePermissions::Entries {}, suite);
    // A relaunch without a token writes no record.
    permissions.relaunch(std::nullopt);
    EXPECT_FALSE(defaultsOf(suite).contains(RelaunchResume::key));

    permissions.relaunch(QStringLiteral("photo/42"));
    // The token-less relaunch is still recorded, as an empty string.
    EXPECT_EQ(permissions.relaunches(), (std::vector<QString> { "", "photo/42" }));
    const QVariantMap record = defaultsOf(suite).value(RelaunchResume::key).toMap();
    EXPECT_EQ(record.value("token").toString(), "photo/42");
    // "saved" holds seconds since the epoch, checked against now within five seconds.
    EXPECT_NEAR(record.value("saved").toDouble(), double(QDateTime::currentSecsSinceEpoch()), 5.0);
}
