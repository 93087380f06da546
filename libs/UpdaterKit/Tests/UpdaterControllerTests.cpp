/*
 * Tests for the updater controller, its menu command, the channel picker and the install
 * confirmation alert, all built on ControllerFixture. The fixture pairs a controller with a
 * temporary defaults file and a release fixture that publishes feeds and archives. Each case
 * builds its own fixture, so stored choices and installs never carry from one case to the next.
 * Checks read the controller's channel, feed address and availability, the captured log lines, and
 * the user driver's current windows. Asynchronous work is awaited with QTest::qWaitFor up to
 * hangCeilingMilliseconds.
 */
#include "UpdateChannelPicker.h"
#include "UpdateConfirmationAlert.h"
#include "UpdaterCommands.h"
#include "UpdaterController.h"

#include "UpdateReleaseFixture.h"
#include "UpdaterLogCapture.h"

#include <QApplication>
#include <QComboBox>
#include <QFileInfo>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

using namespace UpdaterKit;
using namespace UpdaterTestSupport;

namespace {

// Log categories matched by UpdaterLogCapture. The controller category carries the controller's
// own lines, such as the disabled line and "update channel selected". The framework category
// carries scheduling lines such as "next automatic check".
const QString controllerCategory = QStringLiteral("dev.trevik.UpdaterKit.updater");
const QString frameworkCategory = QStringLiteral("dev.trevik.UpdaterKit.framework");

// A controller over a temporary install, defaults file and release fixture.
struct ControllerFixture {
    // Seeds "<install>.old" with a build file before any controller exists, so updaterStarted can
    // tell afterwards whether a start removed it.
    ControllerFixture() { Platform::testing::writeFile(release.installFolder() + ".old/build.txt", "9"); }

    // Each call opens a new UserDefaults over the same path. Tests write through one instance and
    // read through another, with the file as the shared store.
    Platform::UserDefaults defaults() const { return Platform::UserDefaults(folder.path() + "/defaults.ini"); }

    // With startingUpdater false, the controller is built but no updater is started, which is
    // enough for channel and feed resolution. The first check delay of one hour pushes the first
    // scheduled check well past a test's run.
    std::unique_ptr<UpdaterController> make(const UpdateBundle& bundle, bool startingUpdater = true)
    {
        UpdaterEnvironment environment = release.environment();
        environment.firstCheckDelay = std::chrono::hours(1);
        return std::make_unique<UpdaterController>(defaults(), bundle, UpdaterPresentation::standard, &state, nullptr,
            startingUpdater, SilentUpdaterUserDriver::ConfirmInstall {},
            SilentUpdaterUserDriver::InstallationStateChanged {}, UpdaterLog {}, environment);
    }

    // Whether an updater ever started here: a start clears the old install away.
    bool updaterStarted() const { return !QFileInfo::exists(release.installFolder() + ".old"); }

    QTemporaryDir folder;
    ReleaseFixture release;
    // The controller is handed &state, so each test declares its controller after the fixture; it
    // is then destroyed before the state it points to.
    UpdateState state;
};

// Resolution order: a recognised stored name wins, then a recognised string in the bundle, then
// stable.
TEST(UpdaterControllerTest, resolvesTheChannelFromTheStoredChoiceThenTheBundleThenStable)
{
    struct Case {
        std::optional<QString> stored;
        std::optional<QVariant> bundled;
        UpdateChannel expected;
    };
    // Names are matched exactly. "beta" is not a channel, so the bundled "nightly" applies.
    // "Latest" and "Nightly" differ in case and are ignored. A QByteArray holding "nightly" is not
    // accepted as text, so that case falls back to stable.
    const Case cases[] = {
        { std::nullopt, std::nullopt, UpdateChannel::stable },
        { "beta", QVariant("nightly"), UpdateChannel::nightly },
        { "Latest", std::nullopt, UpdateChannel::stable },
        { "Latest", QVariant("latest"), UpdateChannel::latest },
        { "nightly", QVariant("latest"), UpdateChannel::nightly },
        { std::nullopt, QVariant("Nightly"), UpdateChannel::stable },
        { std::nullopt, QVariant(QByteArray("nightly")), UpdateChannel::stable },
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.stored.value_or("(none)").toStdString() + " / "
            + (testCase.bundled ? testCase.bundled->toString().toStdString() : "(none)"));
        ControllerFixture fixture;
        if (testCase.stored)
            fixture.defaults().setValue(DefaultsUpdatePreferences::key, *testCase.stored);
        UpdateBundle bundle = fixture.release.hostBundle();
        if (testCase.bundled)
            bundle.info[UpdateBundle::channelKey] = *testCase.bundled;
        // Channel resolution happens without starting the updater.
        const auto controller = fixture.make(bundle, false);
        EXPECT_EQ(controller->channel(), testCase.expected);
        // Resolving stores nothing.
        EXPECT_EQ(fixture.defaults().value(DefaultsUpdatePreferences::key).toString(), testCase.stored.value_or(""));
    }
}

// The feed address keeps the configured address's folder and replaces its last segment with
// "appcast-<channel>.xml". For example, ".../corvia/dir/feed.xml" on stable gives
// ".../corvia/dir/appcast-stable.xml". A bare host gets the document at its root. Absent,
// non-text, empty, malformed or relative values give no address.
TEST(UpdaterControllerTest, answersTheChannelsFeedDocumentBesideTheConfiguredAddress)
{
    struct Case {
        std::optional<QVariant> configured;
        UpdateChannel channel;
        std::optional<QString> expected;
    };
    const Case cases[] = {
        { QVariant("https://updates.example.com/corvia/dir/feed.xml"), UpdateChannel::stable,
            "https://updates.example.com/corvia/dir/appcast-stable.xml" },
        { QVariant("https://updates.example.com/corvia/appcast.xml"), UpdateChannel::nightly,
            "https://updates.example.com/corvia/appcast-nightly.xml" },
        { QVariant("https://updates.example.com"), UpdateChannel::latest,
            "https://updates.example.com/appcast-latest.xml" },
        { std::nullopt, UpdateChannel::stable, std::nullopt },
        { QVariant(42), UpdateChannel::stable, std::nullopt },
        { QVariant(""), UpdateChannel::stable, std::nullopt },
        { QVariant("http://exa mple.com/feed.xml"), UpdateChannel::stable, std::nullopt },
        { QVariant("feed.xml"), UpdateChannel::stable, std::nullopt },
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.configured ? testCase.configured->toString().toStdString() : "(none)");
        ControllerFixture fixture;
        // Stores the case's channel first, so the controller resolves to it when it is built.
        fixture.defaults().setValue(DefaultsUpdatePreferences::key, toString(testCase.channel));
        UpdateBundle bundle = fixture.release.hostBundle();
        // The host bundle's own address is removed so the "absent" case really has none.
        bundle.info.remove(UpdateBundle::feedURLKey);
        if (testCase.configured)
            bundle.info[UpdateBundle::feedURLKey] = *testCase.configured;
        const auto controller = fixture.make(bundle, false);
        EXPECT_EQ(controller->feedURLString(), testCase.expected);
    }
}

// Build "0", build "1", a missing build, and a build given as a number rather than text all leave
// the updater unstarted. "10" and "1.0" start it. Even with a valid "10", not asking to start also
// logs the disabled line.
TEST(UpdaterControllerTest, anUnstampedBuildLogsOnceAndNeverStartsTheUpdater)
{
    struct Case {
        const char* name;
        std::optional<QVariant> build;
        bool startingUpdater;
        bool started;
    };
    const Case cases[] = {
        { "0", QVariant("0"), true, false },
        { "1", QVariant("1"), true, false },
        { "absent", std::nullopt, true, false },
        { "a number, not text", QVariant(10), true, false },
        { "not starting", QVariant("10"), false, false },
        { "10", QVariant("10"), true, true },
        { "1.0", QVariant("1.0"), true, true },
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        ControllerFixture fixture;
        UpdateBundle bundle = fixture.release.hostBundle();
        bundle.info.remove(UpdateBundle::buildVersionKey);
        if (testCase.build)
            bundle.info[UpdateBundle::buildVersionKey] = *testCase.build;
        // Created before the controller, so lines logged during construction are caught. Its
        // constructor also drops lines from earlier cases.
        UpdaterLogCapture log;
        const auto controller = fixture.make(bundle, testCase.startingUpdater);
        EXPECT_EQ(fixture.updaterStarted(), testCase.started);
        EXPECT_EQ(controller->isAvailable(), testCase.started);
        EXPECT_EQ(controller->canCheckForUpdates(), testCase.started);
        // The disabled line appears exactly once and nothing else is logged under the controller
        // category. A started updater logs nothing there.
        EXPECT_EQ(log.messages(controllerCategory),
            testCase.started ? QStringList() : QStringList { UpdaterController::disabledLogLine });
    }
}

// Without the public key the start fails. The expected single line holds across all categories,
// not only the controller's.
TEST(UpdaterControllerTest, aFailedStartLeavesUpdatesUnavailableWithOneErrorLine)
{
    ControllerFixture fixture;
    UpdateBundle bundle = fixture.release.hostBundle();
    bundle.info.remove(UpdateBundle::publicEDKeyKey);
    UpdaterLogCapture log;
    const auto controller = fixture.make(bundle);
    EXPECT_FALSE(controller->isAvailable());
    EXPECT_FALSE(controller->canCheckForUpdates());
    const QList<UpdaterLogCapture::Line> lines = log.all();
    ASSERT_EQ(lines.size(), 1);
    EXPECT_EQ(lines[0].type, QtCriticalMsg);
    EXPECT_TRUE(lines[0].message.startsWith("updater unavailable: Updates are not available"))
        << lines[0].message.toStdString();
}

// setChannel always stores the choice. The channelChanged signal and the log line come only on a
// real change. The scheduling reset ("next automatic check") follows only when the updater is
// available.
TEST(UpdaterControllerTest, aChannelAssignmentIsAlwaysStoredButOnlyAChangeIsLoggedAndResetsTheCycle)
{
    struct Case {
        const char* name;
        std::optional<QVariant> build;
        UpdateChannel assigned;
        bool logged;
        bool reset;
    };
    const Case cases[] = {
        { "the same channel again", QVariant("10"), UpdateChannel::stable, false, false },
        { "a change while available", QVariant("10"), UpdateChannel::latest, true, true },
        { "a change while unavailable", QVariant("1"), UpdateChannel::nightly, true, false },
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        ControllerFixture fixture;
        UpdateBundle bundle = fixture.release.hostBundle();
        bundle.info[UpdateBundle::buildVersionKey] = *testCase.build;
        const auto controller = fixture.make(bundle);
        int changes = 0;
        QObject::connect(controller.get(), &UpdaterController::channelChanged, [&] { ++changes; });
        // Created after construction, so only the lines caused by setChannel are counted.
        UpdaterLogCapture log;

        controller->setChannel(testCase.assigned);

        EXPECT_EQ(fixture.defaults().value(DefaultsUpdatePreferences::key).toString(), toString(testCase.assigned));
        EXPECT_EQ(controller->channel(), testCase.assigned);
        EXPECT_EQ(changes, testCase.logged ? 1 : 0);
        EXPECT_EQ(log.messages(controllerCategory),
            testCase.logged ? QStringList { "update channel selected " + toString(testCase.assigned) } : QStringList());
        EXPECT_EQ(log.messages(frameworkCategory).filter("next automatic check").size(), testCase.reset ? 1 : 0);
        if (testCase.logged) {
            // After a change, the feed address is the fixture's stable address with "stable"
            // replaced by the new channel's name.
            EXPECT_EQ(
                controller->feedURLString(), fixture.release.feedURL().replace("stable", toString(testCase.assigned)));
        }
    }
}

// With the inline presentation, a found update is downloaded and staged without any window. The
// phase becomes ReadyToInstall while build "10" stays installed. Nothing installs until the
// state's install action runs.
TEST(UpdaterControllerTest, theInlinePresentationStagesSilentlyAndInstallsOnceTheUserConfirms)
{
    ControllerFixture fixture;
    const QByteArray archive = fixture.release.buildArchive("20");
    fixture.release.publish("20", archive, fixture.release.sign(archive));
    QList<std::optional<QString>> confirmations;
    QList<bool> installing;
    UpdaterEnvironment environment = fixture.release.environment();
    environment.firstCheckDelay = std::chrono::hours(1);
    UpdaterController controller(
        fixture.defaults(), fixture.release.hostBundle(), UpdaterPresentation::inline_, &fixture.state, nullptr, true,
        [&](const std::optional<QString>& version, std::function<void(bool)> completion) {
            confirmations.append(version);
            completion(true);
        },
        [&](bool on) { installing.append(on); }, UpdaterLog {}, environment);
    ASSERT_NE(controller.inlineEngine(), nullptr);
    ASSERT_TRUE(controller.isAvailable());
    ASSERT_TRUE(controller.canCheckForUpdates());

    controller.checkForUpdates();
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return std::holds_alternative<UpdateState::ReadyToInstall>(fixture.state.phase()); },
            UpdaterTestSupport::hangCeilingMilliseconds));
    EXPECT_EQ(fixture.state.pendingVersion(), "1.20");
    // While an update waits to install, a new check is refused.
    EXPECT_FALSE(controller.canCheckForUpdates());
    EXPECT_EQ(fixture.release.installedBuild(), "10");

    fixture.state.installAction()();
    EXPECT_EQ(confirmations, QList<std::optional<QString>>({ "1.20" }));
    EXPECT_EQ(installing, QList<bool>({ true }));
    EXPECT_EQ(fixture.release.installedBuild(), "20");
    EXPECT_EQ(fixture.release.launches.size(), 1);
    EXPECT_EQ(fixture.release.quits, 1);
}

TEST(UpdaterCommandsTest, theCommandIsDisabledWhileTheUpdaterCannotCheckAndRunsTheFrameworksCheck)
{
    ControllerFixture fixture;
    // The published feed offers build "10", the installed build, so the check ends in the "up to
    // date" message.
    fixture.release.publishFile("/appcast-stable.xml", fixture.release.feed("10", 1, ""));
    const auto controller = fixture.make(fixture.release.hostBundle());
    UpdaterCommands commands(*controller, "corvia.updates.check");
    QAction* action = commands.action();
    EXPECT_EQ(action->objectName(), "corvia.updates.check");
    EXPECT_EQ(action->text(), QString::fromUtf8("Check for Updates\u2026"));
    ASSERT_TRUE(action->isEnabled());

    action->trigger();
    // The command turns off as soon as the check starts. It stays off while the result window is
    // open and turns back on only after that window closes.
    EXPECT_FALSE(action->isEnabled());
    StandardUpdaterUserDriver& windows = controller->standardController().userDriver();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return windows.currentMessage() != nullptr; }, UpdaterTestSupport::hangCeilingMilliseconds));
    EXPECT_EQ(windows.currentMessage()->text(), "You're up to date!");
    EXPECT_FALSE(action->isEnabled());
    windows.currentMessage()->done(0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return action->isEnabled(); }, UpdaterTestSupport::hangCeilingMilliseconds));

    // The Help menu takes it right after About.
    QMenu help;
    QAction* about = help.addAction("About Corvia");
    QAction* feedback = help.addAction("Send Feedback…");
    // placeInMenu inserts the command directly after the given action, ahead of any later items.
    commands.placeInMenu(help, about);
    EXPECT_EQ(help.actions(), QList<QAction*>({ about, action, feedback }));
}

// One feed item tagged with the "latest" channel is published on both feeds. Only a controller on
// latest is offered it; on stable the check ends in a different message.
TEST(UpdaterControllerTest, itemsTaggedWithAChannelAreOfferedOnThatChannelOnly)
{
    for (const UpdateChannel channel : { UpdateChannel::stable, UpdateChannel::latest }) {
        SCOPED_TRACE(toString(channel).toStdString());
        ControllerFixture fixture;
        QByteArray tagged = fixture.release.feed("20", 1, "");
        // Adds the channel element right after the item's display version.
        tagged.replace("</corvia:displayVersion>", "</corvia:displayVersion><corvia:channel>latest</corvia:channel>");
        fixture.release.publishFile("/appcast-stable.xml", tagged);
        fixture.release.publishFile("/appcast-latest.xml", tagged);
        // Stored before the controller is built, so it starts on this channel.
        fixture.defaults().setValue("updateChannel", toString(channel));
        const auto controller = fixture.make(fixture.release.hostBundle());
        ASSERT_TRUE(controller->isAvailable());
        controller->checkForUpdates();
        StandardUpdaterUserDriver& windows = controller->standardController().userDriver();
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return windows.currentMessage() != nullptr; }, UpdaterTestSupport::hangCeilingMilliseconds));
        EXPECT_EQ(windows.currentMessage()->text().startsWith("A new version of"), channel == UpdateChannel::latest)
            << windows.currentMessage()->text().toStdString();
        windows.currentMessage()->done(0);
    }
}

// An unstamped build ("0") keeps the command off. Even a direct checkForUpdates call opens no
// progress or message window during the 50 ms wait.
TEST(UpdaterCommandsTest, theCommandStaysDisabledAndDoesNothingForAnUnstampedBuild)
{
    ControllerFixture fixture;
    UpdateBundle bundle = fixture.release.hostBundle();
    bundle.info[UpdateBundle::buildVersionKey] = QStringLiteral("0");
    const auto controller = fixture.make(bundle);
    UpdaterCommands commands(*controller, "corvia.updates.check");
    EXPECT_FALSE(commands.action()->isEnabled());
    controller->checkForUpdates();
    QTest::qWait(50);
    EXPECT_EQ(controller->standardController().userDriver().currentProgress(), nullptr);
    EXPECT_EQ(controller->standardController().userDriver().currentMessage(), nullptr);
}

TEST(UpdateChannelPickerTest, listsTheChannelsInOrderAndAssignsTheChoice)
{
    ControllerFixture fixture;
    const auto controller = fixture.make(fixture.release.hostBundle(), false);
    UpdateChannelPicker picker(*controller, "updates.channel");
    QComboBox* box = picker.picker();
    EXPECT_EQ(box->objectName(), "updates.channel");
    ASSERT_EQ(box->count(), 3);
    EXPECT_EQ(QStringList({ box->itemText(0), box->itemText(1), box->itemText(2) }),
        QStringList({ "Stable", "Latest", "Nightly" }));
    EXPECT_EQ(box->currentText(), "Stable");

    box->setCurrentIndex(2);
    // setCurrentIndex alone does not emit activated, which Qt reserves for user choices, so the
    // signal is emitted by hand to mimic one.
    emit box->activated(2);
    EXPECT_EQ(controller->channel(), UpdateChannel::nightly);
    // The reverse direction: the picker follows a channel set on the controller.
    controller->setChannel(UpdateChannel::latest);
    EXPECT_EQ(box->currentText(), "Latest");
}

TEST(UpdateConfirmationAlertTest, answersTrueOnlyForUpdateAndRelaunch)
{
    for (const QString& button : { QStringLiteral("Cancel"), QStringLiteral("Update and Relaunch") }) {
        SCOPED_TRACE(button.toStdString());
        std::optional<bool> answer;
        QString shownText;
        // The confirmation call below does not return until its alert closes, so this queued timer
        // runs inside it. The timer reads the alert's text and clicks the named button.
        QTimer::singleShot(0, [&] {
            auto* alert = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            ASSERT_NE(alert, nullptr);
            shownText = alert->text() + " / " + alert->informativeText();
            for (QAbstractButton* candidate : alert->buttons())
                if (candidate->text() == button)
                    candidate->click();
        });
        defaultUpdateConfirmation()(QStringLiteral("2.5"), [&](bool confirmed) { answer = confirmed; });
        EXPECT_EQ(shownText, "Install Update / The app will quit and reopen to finish the update.");
        // Only the "Update and Relaunch" button confirms; "Cancel" answers false.
        EXPECT_EQ(answer, button == "Update and Relaunch");
    }
}

} // namespace
