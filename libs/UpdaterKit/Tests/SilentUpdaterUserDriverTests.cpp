/*
 * Tests SilentUpdaterUserDriver, which answers the update framework's prompts without dialogs. It
 * writes each phase into UpdateState and accepts downloads itself. A downloaded update's install
 * reply is held until the host's confirmation callback says yes. The DriverTest fixture gives the
 * driver callbacks that record log lines, confirmation requests with their answer functions, and
 * installing-flag changes. Answers to replies and acknowledgements are counted too. The tests
 * trace a full update, download fractions, declined and stale confirmations, the discard question,
 * dismissals and errors, actions outliving the driver, and UpdateFixtureDriver.
 */
#include "SilentUpdaterUserDriver.h"
#include "UpdateFixtureDriver.h"

#include "UpdateStatePrinting.h"

#include <gtest/gtest.h>

#include <memory>

using namespace UpdaterKit;
using Phase = UpdateState::Phase;

namespace {

// The fileURL makes this a downloadable item. Clearing it makes the item information-only.
UpdateItem item(const QString& display, const QString& build)
{
    UpdateItem item;
    item.title = "Corvia " + display;
    item.displayVersion = display;
    item.buildVersion = build;
    item.fileURL = QUrl("https://updates.example.com/Corvia-" + display + ".tar.xz");
    return item;
}

// A driver over its own state, with everything it tells the host and the framework recorded.
class DriverTest : public ::testing::Test {
protected:
    // Keeps the answer function so a test can reply later, or after the driver has moved on.
    struct Confirmation {
        std::optional<QString> version;
        std::function<void(bool)> answer;
    };

    // The three callbacks record log lines, confirmation requests and changes to the installing
    // flag.
    DriverTest()
    {
        driver = std::make_unique<SilentUpdaterUserDriver>(
            state,
            [this](UpdaterLogLevel level, const QString& message) {
                log.append({ level, message });
            },
            [this](const std::optional<QString>& version, std::function<void(bool)> answer) {
                confirmations.append({ version, std::move(answer) });
            },
            [this](bool installing) { installationStates.append(installing); });
    }

    // A reply whose answers land in `choices`.
    UpdateReply<UpdateChoice> reply()
    {
        return UpdateReply<UpdateChoice>([this](UpdateChoice choice) { choices.append(choice); });
    }
    UpdateReply<> acknowledgement()
    {
        return UpdateReply<>([this] { ++acknowledgements; });
    }

    // Keeps lines of one level in the order they were logged.
    QStringList messages(UpdaterLogLevel level) const
    {
        QStringList lines;
        for (const auto& [lineLevel, message] : log)
            if (lineLevel == level)
                lines << message;
        return lines;
    }

    UpdateState state;
    std::unique_ptr<SilentUpdaterUserDriver> driver;
    QList<std::pair<UpdaterLogLevel, QString>> log;
    QList<Confirmation> confirmations;
    QList<bool> installationStates;
    QList<UpdateChoice> choices;
    int acknowledgements = 0;
};

} // namespace

// A not-downloaded item is accepted at once with install. Its display version becomes pending and
// its build version is staged. With a length of 1000, 300 bytes shows 0.3. A further 3 bytes reach
// 0.303, too small a step from the shown 0.3. Then 7 more reach 0.31, a step of 0.01, which is
// shown.
TEST_F(DriverTest, typicalUpdateFromFoundToInstalledWithEveryLineLogged)
{
    UpdatePermissionResponse permission;
    driver->showUpdatePermissionRequest(
        UpdateReply<UpdatePermissionResponse>([&](UpdatePermissionResponse response) { permission = response; }));
    EXPECT_EQ(permission, (UpdatePermissionResponse { .automaticUpdateChecks = true, .sendSystemProfile = false }));

    driver->showUserInitiatedUpdateCheck([] {});
    driver->showUpdateFound(item("2.4", "240"), UpdateStage::notDownloaded, reply());
    EXPECT_EQ(choices, QList { UpdateChoice::install });
    EXPECT_EQ(state.phase(), Phase(UpdateState::Downloading {}));
    EXPECT_EQ(state.pendingVersion(), "2.4");
    EXPECT_EQ(driver->stagedUpdateBuildVersion(), "240");

    driver->showDownloadInitiated([] {});
    driver->showDownloadDidReceiveExpectedContentLength(1000);
    driver->showDownloadDidReceiveData(300);
    EXPECT_EQ(state.phase(), Phase(UpdateState::Downloading { 0.3 }));
    driver->showDownloadDidReceiveData(3); // 0.303: too small a step to show
    EXPECT_EQ(state.phase(), Phase(UpdateState::Downloading { 0.3 }));
    driver->showDownloadDidReceiveData(7); // 0.31
    EXPECT_EQ(state.phase(), Phase(UpdateState::Downloading { 0.31 }));

    // Extraction restarts the fraction as indeterminate. Progress of 1.5 is shown as 1.0.
    driver->showDownloadDidStartExtractingUpdate();
    EXPECT_EQ(state.phase(), Phase(UpdateState::Downloading {}));
    driver->showExtractionReceivedProgress(0.25);
    driver->showExtractionReceivedProgress(1.0);
    driver->showExtractionReceivedProgress(1.5);
    EXPECT_EQ(state.phase(), Phase(UpdateState::Downloading { 1.0 }));

    // The ready reply stays held until installAction asks the host and the answer is true. Only
    // then does the second install choice arrive, along with installing=true.
    driver->showReadyToInstallAndRelaunch(reply());
    EXPECT_EQ(state.phase(), Phase(UpdateState::ReadyToInstall {}));
    EXPECT_EQ(choices.size(), 1); // held until the user confirms
    state.installAction()();
    ASSERT_EQ(confirmations.size(), 1);
    EXPECT_EQ(confirmations[0].version, "2.4");
    confirmations[0].answer(true);
    EXPECT_EQ(installationStates, QList { true });
    EXPECT_EQ(state.phase(), Phase(UpdateState::Installing {}));
    EXPECT_EQ(choices, (QList { UpdateChoice::install, UpdateChoice::install }));

    // The application has not quit yet: the retry asks it again.
    int frameworkRetries = 0;
    // false means the application has not quit yet. The retry action reports installing again and
    // calls the framework's retry once.
    driver->showInstallingUpdate(false, [&] { ++frameworkRetries; });
    ASSERT_TRUE(state.canRetryTermination());
    state.retryTerminationAction()();
    EXPECT_EQ(installationStates, (QList { true, true }));
    EXPECT_EQ(frameworkRetries, 1);
    driver->showInstallingUpdate(true, [] {});
    EXPECT_FALSE(state.canRetryTermination());

    driver->showUpdateInstalledAndRelaunched(true, acknowledgement());
    EXPECT_EQ(state.phase(), Phase(UpdateState::Idle {}));
    EXPECT_EQ(acknowledgements, 1);

    driver->showUpdateReleaseNotesFailedToDownload(UpdaterError(2001, "The notes could not be loaded."));
    driver->showUpdateNotFound(
        UpdaterError(UpdaterError::noUpdateFoundCode, "You’re up to date.", 1, true), acknowledgement());
    EXPECT_EQ(acknowledgements, 2);

    EXPECT_EQ(messages(UpdaterLogLevel::debug),
        QStringList({ "user initiated update check",
            "release notes download failed: UpdaterKit error 2001: The notes could not be loaded.",
            "no update available: You’re up to date." }));
    EXPECT_EQ(messages(UpdaterLogLevel::info),
        QStringList({ "auto-accepting download of 2.4", "extraction started", "extraction progress started at 0.25",
            "extraction progress reached 1.0", "update ready to install; awaiting user click on chip",
            "install waiting on app termination; keeping installing spinner with retry-on-click" }));
    EXPECT_TRUE(messages(UpdaterLogLevel::warn).isEmpty());
}

// Each pass starts with a fresh found item, so the phase resets before chunks arrive. An expected
// length of 0 stays indeterminate. Chunks of 60 and 90 against 100 total 150 and show 1.0. 100 of
// 400 shows 0.25.
TEST_F(DriverTest, downloadFractionFollowsTheAnnouncedLength)
{
    struct Case {
        std::uint64_t expected;
        QList<std::uint64_t> chunks;
        std::optional<double> shown;
    };
    const Case cases[] = {
        { 0, { 100, 100, 5000 }, std::nullopt }, // no announced length: indeterminate throughout
        { 100, { 60, 90 }, 1.0 }, // more than announced: complete, never beyond
        { 400, { 100 }, 0.25 },
    };
    for (const Case& c : cases) {
        driver->showUpdateFound(item("2.4", "240"), UpdateStage::notDownloaded, reply());
        driver->showDownloadDidReceiveExpectedContentLength(c.expected);
        for (const std::uint64_t chunk : c.chunks)
            driver->showDownloadDidReceiveData(chunk);
        EXPECT_EQ(state.phase(), Phase(UpdateState::Downloading { c.shown })) << c.expected;
    }
}

// A declined confirmation leaves the reply held and the phase ReadyToInstall, so the user can
// click again. Accepting answers install once and releases the reply.
TEST_F(DriverTest, updateFoundDownloadedWaitsForTheConfirmation)
{
    driver->showUpdateFound(item("2.4", "240"), UpdateStage::downloaded, reply());
    EXPECT_TRUE(choices.isEmpty());
    EXPECT_TRUE(driver->hasPendingInstallReply());
    EXPECT_EQ(state.phase(), Phase(UpdateState::ReadyToInstall {}));
    EXPECT_EQ(state.pendingVersion(), "2.4");
    EXPECT_EQ(
        messages(UpdaterLogLevel::info), QStringList { "update 2.4 already downloaded; surfacing install button" });

    // Declined: still ready, and the user may click again.
    state.installAction()();
    confirmations.takeLast().answer(false);
    EXPECT_EQ(state.phase(), Phase(UpdateState::ReadyToInstall {}));
    EXPECT_TRUE(choices.isEmpty());

    state.installAction()();
    confirmations.takeLast().answer(true);
    EXPECT_EQ(choices, QList { UpdateChoice::install });
    EXPECT_EQ(state.phase(), Phase(UpdateState::Installing {}));
    EXPECT_FALSE(driver->hasPendingInstallReply());
}

// The newer not-downloaded build is answered install and replaces the staged one. The 2.4 reply is
// dropped unanswered. So the later yes to the old confirmation changes no choice, phase or
// installing flag.
TEST_F(DriverTest, confirmingWithNoReplyHeldChangesNothing)
{
    driver->showUpdateFound(item("2.4", "240"), UpdateStage::downloaded, reply());
    state.installAction()();
    ASSERT_EQ(confirmations.size(), 1);

    // While the user looks at the question, a newer build is found: the old reply is dropped
    // unanswered and the new download starts.
    driver->showUpdateFound(item("2.5", "250"), UpdateStage::notDownloaded, reply());
    EXPECT_EQ(choices, QList { UpdateChoice::install });
    EXPECT_EQ(
        messages(UpdaterLogLevel::info).last(), "newer update 2.5 supersedes staged 2.4; discarding old download");

    confirmations[0].answer(true);
    EXPECT_EQ(choices, QList { UpdateChoice::install });
    EXPECT_EQ(state.phase(), Phase(UpdateState::Downloading {}));
    EXPECT_EQ(state.pendingVersion(), "2.5");
    EXPECT_TRUE(installationStates.isEmpty());
}

// With the discard question answering true, not-downloaded and downloaded updates are skipped and
// the state stays Idle. An update already installing, or a ready prompt while the state is
// Installing, still gets install. Once the state is back at ReadyToInstall, the ready prompt is
// skipped and no reply is held.
TEST_F(DriverTest, discardQuestionSkipsExceptWhileInstalling)
{
    driver->setShouldDiscardUpdate([] { return true; });
    driver->showUpdateFound(item("2.4", "240"), UpdateStage::notDownloaded, reply());
    driver->showUpdateFound(item("2.4", "240"), UpdateStage::downloaded, reply());
    EXPECT_EQ(choices, (QList { UpdateChoice::skip, UpdateChoice::skip }));
    EXPECT_EQ(state.phase(), Phase(UpdateState::Idle {}));

    driver->showUpdateFound(item("2.4", "240"), UpdateStage::installing, reply());
    EXPECT_EQ(choices.last(), UpdateChoice::install);
    EXPECT_EQ(state.phase(), Phase(UpdateState::Installing {}));
    EXPECT_EQ(messages(UpdaterLogLevel::info).last(), "update 2.4 already installing");

    // Ready to install while installing (the user already confirmed) goes ahead too.
    driver->showReadyToInstallAndRelaunch(reply());
    EXPECT_EQ(choices.last(), UpdateChoice::install);
    EXPECT_EQ(messages(UpdaterLogLevel::info).last(),
        "update ready to install; auto-replying install (user already confirmed)");

    state.transitionToReadyToInstall("2.4", [] {});
    driver->showReadyToInstallAndRelaunch(reply());
    EXPECT_EQ(choices.last(), UpdateChoice::skip);
    EXPECT_EQ(messages(UpdaterLogLevel::info).last(),
        "update ready to install; skipping it for the pending superseding check");
    EXPECT_FALSE(driver->hasPendingInstallReply());
}

// The information-only item and the item with unknown stage 7 are each answered dismiss. The held
// 2.4 reply is never answered, yet after stage 7 no reply is held and no build is staged.
TEST_F(DriverTest, dismissesInformationOnlyUpdatesAndUnknownStages)
{
    UpdateItem informational = item("3.0", "300");
    informational.fileURL.reset();
    informational.infoURL = QUrl("https://example.com/corvia-3");
    driver->showUpdateFound(informational, UpdateStage::notDownloaded, reply());
    EXPECT_EQ(messages(UpdaterLogLevel::info), QStringList { "ignoring information-only update 3.0" });

    driver->showUpdateFound(item("2.4", "240"), UpdateStage::downloaded, reply());
    driver->showUpdateFound(item("2.5", "250"), static_cast<UpdateStage>(7), reply());
    EXPECT_EQ(choices, (QList { UpdateChoice::dismiss, UpdateChoice::dismiss }));
    EXPECT_EQ(messages(UpdaterLogLevel::warn), QStringList { "unknown update stage 7; dismissing" });
    EXPECT_EQ(driver->stagedUpdateBuildVersion(), std::nullopt);
    EXPECT_FALSE(driver->hasPendingInstallReply());
}

// Both paths return to Idle, clear the pending version, report installing false and drop the held
// reply unanswered. Only the error path acknowledges and warns, so across both passes there is one
// acknowledgement and one warn line.
TEST_F(DriverTest, updaterErrorAndDismissalReturnToIdle)
{
    for (const bool byError : { true, false }) {
        driver->showUpdateFound(item("2.4", "240"), UpdateStage::downloaded, reply());
        installationStates.clear();
        if (byError)
            driver->showUpdaterError(UpdaterError(4005, "The archive is damaged."), acknowledgement());
        else
            driver->dismissUpdateInstallation();
        EXPECT_EQ(state.phase(), Phase(UpdateState::Idle {}));
        EXPECT_EQ(state.pendingVersion(), std::nullopt);
        EXPECT_EQ(installationStates, QList { false });
        EXPECT_FALSE(driver->hasPendingInstallReply());
        EXPECT_EQ(driver->stagedUpdateBuildVersion(), std::nullopt);
        EXPECT_TRUE(choices.isEmpty()); // the held reply is dropped, not answered
    }
    EXPECT_EQ(acknowledgements, 1);
    EXPECT_EQ(messages(UpdaterLogLevel::warn),
        QStringList { "updater error (alert suppressed): UpdaterKit error 4005: The archive is damaged." });
}

// Actions taken from the state before the driver is released do nothing afterwards. No
// confirmation is requested, no installing flag is reported, and the framework retry is not
// called.
TEST_F(DriverTest, actionsOfAReleasedDriverDoNothing)
{
    driver->showUpdateFound(item("2.4", "240"), UpdateStage::downloaded, reply());
    const UpdateState::Action install = state.installAction();
    driver->showInstallingUpdate(false, [] { ADD_FAILURE() << "retry after release"; });
    const UpdateState::Action retry = state.retryTerminationAction();
    driver.reset();
    install();
    retry();
    EXPECT_TRUE(confirmations.isEmpty());
    EXPECT_TRUE(installationStates.isEmpty());
}

// The confirmation callback answers yes at once. So the install action alone yields install and
// installing=true through the fixture's driver.
TEST(UpdateFixtureDriver, keepsADriverThatWritesTheGivenState)
{
    UpdateState state;
    QList<bool> installing;
    UpdateFixtureDriver fixture(
        state, [](const std::optional<QString>&, std::function<void(bool)> answer) { answer(true); },
        [&](bool value) { installing.append(value); });
    UpdateItem ready;
    ready.displayVersion = "2.4";
    ready.buildVersion = "240";
    ready.fileURL = QUrl("https://updates.example.com/Corvia-2.4.tar.xz");
    UpdateChoice choice = UpdateChoice::dismiss;
    fixture.driver().showUpdateFound(
        ready, UpdateStage::downloaded, UpdateReply<UpdateChoice>([&](UpdateChoice answer) { choice = answer; }));
    EXPECT_EQ(state.phase(), Phase(UpdateState::ReadyToInstall {}));
    state.installAction()();
    EXPECT_EQ(choice, UpdateChoice::install);
    EXPECT_EQ(installing, QList { true });
}
