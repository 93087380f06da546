/*
 * Checks UpdateState's transitions, the version and actions each one sets or clears, how many
 * change signals each emits, and how download progress is filtered. It also checks that shared()
 * returns one instance. Signals spies on the three change signals, and take() returns and resets
 * their counts, so each check covers only the steps since the previous take.
 */
#include "UpdateState.h"

#include "UpdateStatePrinting.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace UpdaterKit;
using Phase = UpdateState::Phase;

namespace {

Phase downloading(std::optional<double> progress = std::nullopt)
{
    return UpdateState::Downloading { progress };
}

// Counts the change signals of a state, reset after each look.
struct Signals {
    explicit Signals(UpdateState& state)
        : phase(&state, &UpdateState::phaseChanged)
        , version(&state, &UpdateState::pendingVersionChanged)
        , retry(&state, &UpdateState::canRetryTerminationChanged)
    {
    }
    // Counts come in the order phase, version, retry, matching the arrays the tests compare
    // against.
    std::array<int, 3> take()
    {
        std::array<int, 3> counts { int(phase.count()), int(version.count()), int(retry.count()) };
        phase.clear();
        version.clear();
        retry.clear();
        return counts;
    }
    QSignalSpy phase;
    QSignalSpy version;
    QSignalSpy retry;
};

} // namespace

TEST(UpdateState, transitionsSetAndClearTheirFields)
{
    UpdateState state;
    Signals changes(state);
    int installs = 0;
    int retries = 0;
    EXPECT_EQ(state.phase(), Phase(UpdateState::Idle {}));

    state.transitionToDownloading("2.4");
    EXPECT_EQ(state.phase(), downloading());
    EXPECT_EQ(state.pendingVersion(), "2.4");
    // Leaving idle with no version changes both the phase and the version, while no retry action
    // exists before or after.
    EXPECT_EQ(changes.take(), (std::array { 1, 1, 0 }));

    // Ready without a version keeps the one being downloaded.
    state.transitionToReadyToInstall(std::nullopt, [&] { ++installs; });
    EXPECT_EQ(state.phase(), Phase(UpdateState::ReadyToInstall {}));
    EXPECT_EQ(state.pendingVersion(), "2.4");
    ASSERT_TRUE(state.installAction());
    state.installAction()();
    EXPECT_EQ(installs, 1);
    // Only the phase signal fires, because the version stays "2.4" and none of the three spied
    // signals covers the install action.
    EXPECT_EQ(changes.take(), (std::array { 1, 0, 0 }));

    state.transitionToReadyToInstall("2.5", [] {});
    EXPECT_EQ(state.pendingVersion(), "2.5");
    // Staying ready with a new version emits only the version signal, as the phase value compares
    // equal.
    EXPECT_EQ(changes.take(), (std::array { 0, 1, 0 }));

    state.transitionToInstalling([&] { ++retries; });
    EXPECT_EQ(state.phase(), Phase(UpdateState::Installing {}));
    EXPECT_FALSE(state.installAction());
    EXPECT_TRUE(state.canRetryTermination());
    state.retryTerminationAction()();
    EXPECT_EQ(retries, 1);
    // Entering installing clears the install action and gains a retry action, so the phase and
    // retry signals each fire once.
    EXPECT_EQ(changes.take(), (std::array { 1, 0, 1 }));

    // Any later transition takes the retry away.
    state.transitionToInstalling({});
    EXPECT_FALSE(state.canRetryTermination());
    EXPECT_FALSE(state.retryTerminationAction());
    // Installing takes no version, so the one from the last ready transition stays.
    EXPECT_EQ(state.pendingVersion(), "2.5");
    EXPECT_EQ(changes.take(), (std::array { 0, 0, 1 }));

    // Downloading with no version clears the version.
    state.transitionToDownloading(std::nullopt);
    EXPECT_EQ(state.pendingVersion(), std::nullopt);
    EXPECT_EQ(changes.take(), (std::array { 1, 1, 0 }));

    state.transitionToReadyToInstall("2.6", [] {});
    state.transitionToIdle();
    EXPECT_EQ(state.phase(), Phase(UpdateState::Idle {}));
    EXPECT_EQ(state.pendingVersion(), std::nullopt);
    EXPECT_FALSE(state.installAction());
    // Two transitions since the last take: ready sets phase and version "2.6", then idle clears
    // both, giving two of each signal.
    EXPECT_EQ(changes.take(), (std::array { 2, 2, 0 }));

    // Repeating a transition that changes nothing observed stays silent.
    state.transitionToIdle();
    EXPECT_EQ(changes.take(), (std::array { 0, 0, 0 }));
}

TEST(UpdateState, progressMovesOnlyNoticeablyAndOnlyWhileDownloading)
{
    UpdateState state;
    Signals changes(state);
    // Outside a download nothing moves.
    state.updateDownloadProgress(0.5);
    state.transitionToReadyToInstall("1", [] {});
    state.updateDownloadProgress(0.5);
    state.transitionToInstalling({});
    state.updateDownloadProgress(std::nullopt);
    EXPECT_EQ(state.phase(), Phase(UpdateState::Installing {}));
    // Discards the signals from the setup transitions so the steps start from zero counts.
    changes.take();

    state.transitionToDownloading("2");
    changes.take();
    struct Step {
        std::optional<double> progress;
        std::optional<double> shown;
    };
    // Each step pairs the reported progress with the progress the phase should then show: a known
    // value 0.01 away from the shown one replaces it, one 0.003 or 0.0049 away does not, and
    // switching between known and unknown always does.
    const Step steps[] = {
        { std::nullopt, std::nullopt },
        { 0.300, 0.300 },
        { 0.303, 0.300 }, // less than 0.005 away: dropped
        { 0.31, 0.31 },
        { 0.31, 0.31 },
        { 0.3051, 0.31 }, // backwards, but too small a step
        { 0.30, 0.30 }, // backwards by enough
        { std::nullopt, std::nullopt }, // indeterminate again, as when unpacking begins
        { std::nullopt, std::nullopt },
        { 0.0, 0.0 },
        { 1.0, 1.0 },
    };
    for (const Step& step : steps) {
        const Phase before = state.phase();
        state.updateDownloadProgress(step.progress);
        EXPECT_EQ(state.phase(), downloading(step.shown)) << step.progress.value_or(-1);
        // A phase signal is expected exactly when the phase differs from before, so repeats and
        // dropped steps emit nothing.
        EXPECT_EQ(changes.take()[0], before == state.phase() ? 0 : 1) << step.progress.value_or(-1);
    }
}

TEST(UpdateState, sharedIsOneIdleInstance)
{
    // Comparing addresses shows shared() returns the same object on every call.
    EXPECT_EQ(&UpdateState::shared(), &UpdateState::shared());
    EXPECT_EQ(UpdateState::shared().phase(), Phase(UpdateState::Idle {}));
}
