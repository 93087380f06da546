/*
 * Tests how CorviaApp builds its services from an environment and a set of replaceable start-up
 * steps. RecordedStartup supplies steps that log their names into calls and keep what they were
 * given. Tests check the order of construction and which objects pass between steps. Some tests
 * swap recorded steps for real ones, such as StartupSteps::storage and CorviaApp::permissions. The
 * tests also cover three rules: test variables count only with their exact values, scripted
 * permissions apply only in test mode, and a script that fails to parse stops start-up.
 */
#include "CorviaApp.h"
#include "FixturePermissions.h"
#include "LivePermissions.h"
#include "PhotoStore.h"
#include "ShellFirstRun.h"
#include "ShellTestSupport.h"
#include "StoreTestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace corvia;
using namespace corvia::testing;

namespace {

TEST(StartupTests, BuildsEveryServiceInOrderAndLoadsNothing)
{
    QTemporaryDir data;
    RecordedStartup recorded(data.path());
    // These three turn on test mode, the state reset and the settings/halcyra launch route that is
    // checked below.
    const QProcessEnvironment environment = environmentOf({
        { "TREVIK_UI_TEST_MODE", "1" },
        { "TREVIK_AX_RESET_STATE", "1" },
        { "TREVIK_AX_SCREEN", "settings/halcyra" },
    });
    CorviaApp app(environment, recorded.steps);

    // Fourteen steps run inside the constructor, in this order; the first-run and updater steps
    // are absent until they are asked for.
    EXPECT_EQ(recorded.calls,
        (QStringList { "diagnostics fixture", "account", "refresh", "placement", "reset", "storage",
            "permissions testing", "inbox", "processor", "fixture processor", "saver", "observability", "fixtures",
            "coverage" }));
    // The refresh step is handed the very account object the account step built, and the app
    // exposes that same object.
    EXPECT_EQ(recorded.refreshedAccount, recorded.account.get());
    EXPECT_EQ(app.account(), recorded.account.get());
    // The bridge drives the wrapped processor, the one the store was given.
    EXPECT_EQ(recorded.fixtureProcessorGiven, recorded.wrappedProcessor);
    EXPECT_EQ(app.fixtures(), recorded.bridge.get());
    ASSERT_TRUE(app.launchScreen());
    EXPECT_EQ(app.launchScreen()->settingsTab(), SettingsTab::halcyra);
    EXPECT_FALSE(app.store().isReady());
    EXPECT_FALSE(app.store().isBusy());

    // The Documents permission stands for the folder the library lives in, not the package.
    EXPECT_EQ(recorded.permissionsFolder, QFileInfo(app.placement().library).absolutePath());
    // The temporary folder is the home here, so the library's parent is its Documents folder.
    EXPECT_EQ(recorded.permissionsFolder, data.path() + QStringLiteral("/Documents"));

    // The first-run presentation and the updater wait for their first use.
    app.firstRun();
    // updater is called twice but its step is recorded once, so it is built on first use and then
    // kept.
    app.updater();
    app.updater();
    // mid(14) skips the fourteen start-up steps, leaving only what the lazy calls added.
    EXPECT_EQ(recorded.calls.mid(14), (QStringList { "first run", "updater" }));
}

TEST(StartupTests, TestVariablesCountOnlyWithTheExactValues)
{
    struct Case {
        const char* name;
        std::map<QString, QString> environment;
        bool testing;
        bool reset;
        bool synced;
        bool route;
    };
    // Every test variable with its accepted value; the cases add TREVIK_UI_TEST_MODE on top of
    // these or leave it out.
    const std::map<QString, QString> everything {
        { "TREVIK_AX_RESET_STATE", "1" },
        { "TREVIK_AX_ICLOUD_DRIVE", "on" },
        { "TREVIK_AX_SCREEN", "export" },
    };
    // values is a copy, and map insert keeps any key already present, so a case's own entries
    // would win over these.
    auto with = [&everything](std::map<QString, QString> values) {
        values.insert(everything.begin(), everything.end());
        return values;
    };
    // Only the exact string "1" turns on test mode, and without it the other variables do nothing.
    // The loose-values case keeps test mode but gives each other variable a near miss, so the
    // reset, the sync and the route all stay off.
    const Case cases[] = {
        { "no test mode", everything, false, false, false, false },
        { "test mode \"true\"", with({ { "TREVIK_UI_TEST_MODE", "true" } }), false, false, false, false },
        { "test mode \"01\"", with({ { "TREVIK_UI_TEST_MODE", "01" } }), false, false, false, false },
        { "test mode", with({ { "TREVIK_UI_TEST_MODE", "1" } }), true, true, true, true },
        { "loose values",
            { { "TREVIK_UI_TEST_MODE", "1" }, { "TREVIK_AX_RESET_STATE", "true" }, { "TREVIK_AX_ICLOUD_DRIVE", "ON" },
                { "TREVIK_AX_SCREEN", "nowhere" } },
            true, false, false, false },
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        QTemporaryDir data;
        RecordedStartup recorded(data.path());
        CorviaApp app(environmentOf(test.environment), recorded.steps);
        EXPECT_EQ(app.environment().isTesting, test.testing);
        EXPECT_EQ(recorded.calls.contains("reset"), test.reset);
        // ASSERT ends the test here if the storage step got no environment, before syncedFolder is
        // read through it.
        ASSERT_TRUE(recorded.storageEnvironment);
        EXPECT_EQ(recorded.storageEnvironment->syncedFolder, test.synced);
        EXPECT_EQ(app.launchScreen().has_value(), test.route);
        EXPECT_EQ(recorded.calls.contains("fixtures"), test.testing);
        EXPECT_EQ(recorded.calls.contains("fixture processor"), test.testing);
        EXPECT_EQ(app.fixtures() != nullptr, test.testing);
        // Diagnostics are built in every case: from the fixture step in test mode and from the
        // live step otherwise.
        EXPECT_EQ(recorded.calls.contains(test.testing ? "diagnostics fixture" : "diagnostics live"), true);
    }
}

TEST(StartupTests, ScriptedPermissionsOnlyInTestMode)
{
    const QString script = QStringLiteral("documents-folder=denied");
    const QString folder = QDir::tempPath();
    struct Case {
        const char* name;
        std::map<QString, QString> environment;
        bool testing;
        bool scripted;
    };
    const Case cases[] = {
        { "test mode with a script", { { "CORVIA_FIXTURE_PERMISSIONS", script } }, true, true },
        { "test mode without a script", {}, true, false },
        { "a script outside test mode", { { "CORVIA_FIXTURE_PERMISSIONS", script } }, false, false },
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        // The testing flag goes in directly, so test mode here comes from the case and not from
        // the environment.
        const auto provider = CorviaApp::permissions(environmentOf(test.environment), test.testing, folder);
        const auto* scripted = dynamic_cast<PermissionKit::FixturePermissions*>(provider.get());
        EXPECT_EQ(scripted != nullptr, test.scripted);
        // Each case yields one of the two provider kinds, the live one whenever the script is not
        // used.
        EXPECT_EQ(dynamic_cast<PermissionKit::LivePermissions*>(provider.get()) != nullptr, !test.scripted);
        if (scripted) {
            EXPECT_EQ(scripted->state(PermissionKit::SystemPermission::documentsFolder),
                PermissionKit::PermissionState::denied);
        }
    }

    // A script that does not parse stops start-up with the parser's message.
    QTemporaryDir data;
    RecordedStartup recorded(data.path());
    // The real permissions step replaces the recorded one, so the broken script reaches the
    // parser.
    recorded.steps.makePermissions = &CorviaApp::permissions;
    try {
        // Unlike the script above, "camera" has no =state part, so the parser throws from inside
        // the constructor.
        CorviaApp app(environmentOf({ { "TREVIK_UI_TEST_MODE", "1" }, { "CORVIA_FIXTURE_PERMISSIONS", "camera" } }),
            recorded.steps);
        ADD_FAILURE() << "start-up went on with a broken script";
    } catch (const PermissionKit::FixturePermissions::ParseError& error) {
        EXPECT_TRUE(error.description().contains(QStringLiteral("camera"))) << error.what();
    }
    // The inbox step comes after permissions in the start-up order, so its absence shows that
    // start-up stopped at the throw.
    EXPECT_FALSE(recorded.calls.contains("inbox"));
}

// The real storage and permissions of interface-test mode: the library opens in the data folder
// the environment names, synced exactly when the simulated cloud drive is "on", and the fixture
// bridge gets the scripted permissions only when there are some.
TEST(StartupTests, TheTestLibraryOpensWhereTheEnvironmentPlacesIt)
{
    struct Case {
        const char* name;
        QString cloud;
        std::optional<QString> script;
        PhotoLibraryLocation location;
    };
    // The cloud value must be exactly "on"; "ON" leaves the library on the device. The second case
    // also gives a script, so the fixtures step receives scripted permissions.
    const Case cases[] = {
        { "synced", QStringLiteral("on"), std::nullopt, PhotoLibraryLocation::iCloud },
        { "upper case", QStringLiteral("ON"), QStringLiteral("camera=granted"), PhotoLibraryLocation::device },
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        QTemporaryDir data;
        RecordedStartup recorded(data.path());
        // The real storage and permissions steps replace the recorded ones, so the library is
        // actually placed and opened under data.
        recorded.steps.makeStorage = &StartupSteps::storage;
        recorded.steps.makePermissions = &CorviaApp::permissions;
        std::shared_ptr<PermissionKit::FixturePermissions> given;
        // Keeps the permissions this step is handed; given stays null when no script is set.
        recorded.steps.makeFixtures = [&given, &recorded](PhotoStore&, const QString&, const QProcessEnvironment&,
                                          std::shared_ptr<PhotoImageProcessing>,
                                          std::shared_ptr<PermissionKit::FixturePermissions> permissions) {
            given = permissions;
            return recorded.bridge;
        };
        std::map<QString, QString> values { { "TREVIK_UI_TEST_MODE", "1" }, { "TREVIK_AX_ICLOUD_DRIVE", test.cloud } };
        if (test.script)
            values.insert({ "CORVIA_FIXTURE_PERMISSIONS", *test.script });
        CorviaApp app(environmentOf(values), recorded.steps);
        EXPECT_EQ(given != nullptr, test.script.has_value());

        // The load is driven to its end before readiness and storage status are read.
        drive(app.store().load());
        ASSERT_TRUE(app.store().isReady());
        EXPECT_EQ(app.store().storageStatus().location, test.location);
        EXPECT_EQ(app.store().storageStatus().library, app.placement().library);
        EXPECT_TRUE(app.placement().library.startsWith(data.path() + QStringLiteral("/Documents/")));
        // Opening the library has created its Photos folder inside the package.
        EXPECT_TRUE(QFileInfo(app.placement().library + QStringLiteral("/Photos")).isDir());
    }
}

} // namespace
