/*
 * Tests the Skerrow facade in-process, with a test clock, a recording feedback courier and a
 * scripted transport supplied by the `Facade` fixture. Most tests launch with `runLoop` false and
 * drain the command channel themselves through `taken`, then filter by command type with `only`.
 * That way each public call is checked as the commands it yields. Other tests run the loop and
 * wait on futures while `finishes` pumps Qt events. Because `Skerrow::launch` hands back an
 * already shared instance, each test stops what it launched, and `TearDown` stops any shared
 * instance left behind. The death tests observe exit-hook marks as stderr text from the child
 * process.
 */
#include "CrashCaptureFactory.h"
#include "CrashMonitor.h"
#include "HTTPTestServer.h"
#include "NoopObservability.h"
#include "Skerrow.h"
#include "SkerrowConsentNotifier.h"
#include "SkerrowOperation.h"
#include "WorkerTestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QUuid>

#include <cstdio>

#include <gtest/gtest.h>

using namespace SkerrowKit;
using Observability::OperationOutcome;

namespace {

// This is the ceiling for every wait in the file. A future that has not finished by then counts as
// a hang.
constexpr int waitLimitMs = HTTPKit::testHangCeilingMilliseconds;

// Waits for `future` while the GUI thread keeps serving the worker's hops; false when it did
// not finish within the limit, so a hang fails the test instead of stalling the run.
template <typename T> bool finishes(QFuture<T> future)
{
    QElapsedTimer timer;
    timer.start();
    // Each pass serves events for up to 10 ms, so the future is rechecked at least that often
    // until the limit runs out.
    while (!future.isFinished() && timer.elapsed() < waitLimitMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return future.isFinished();
}

// Stands still until moved; the uptime is set separately so that a test can run it backwards.
class TestClock final : public SkerrowClock {
public:
    QDateTime now() const override
    {
        std::lock_guard lock(m_mutex);
        return m_now;
    }
    // Uptime is atomic and the wall time sits behind a mutex, so the test's writes and reads from
    // other threads do not race.
    std::uint64_t uptimeMilliseconds() const override { return m_uptime.load(); }
    void setUptime(std::uint64_t value) { m_uptime = value; }

private:
    mutable std::mutex m_mutex;
    // This wall time never moves. Tests change only the uptime.
    QDateTime m_now { QDate(2026, 12, 1), QTime(9, 0), Qt::UTC };
    // 5000 ms is the uptime at launch unless a test sets another value. MarkReady's cases measure
    // from it.
    std::atomic<std::uint64_t> m_uptime = 5000;
};

// Keeps what the facade hands it and counts the calls.
class RecordingCourier final : public FeedbackCourier {
public:
    // Every request passed to `save`, in call order.
    std::vector<skerrow::v1::SubmitFeedbackRequest> saved;
    // Counts calls to `sharingWithdrawn`. SetConsent expects exactly one, made when consent is
    // turned off.
    std::atomic<int> withdrawn = 0;
    // Runs before the request is stored, which lets a test withdraw consent in the middle of a
    // save.
    std::function<void()> duringSave;

    void sharingWithdrawn() override { ++withdrawn; }
    QFuture<void> save(const skerrow::v1::SubmitFeedbackRequest& request,
        const std::vector<SkerrowFeedback::Attachment>&, std::int64_t) override
    {
        if (duringSave)
            duringSave();
        saved.push_back(request);
        return ready();
    }
};

// A crash monitor that keeps a session state and records what is marked in it.
class MarkingMonitor final : public CaptureMonitor, public SessionStateMarks {
public:
    std::vector<QString> marks;
    void writeLaunchState(const CaptureLaunchState&) override { }
    void installHandlers() override { }
    void appendBreadcrumb(const Breadcrumb&) override { }
    void setSessionID(const QString&) override { }
    void uninstall() override { }
    void markForeground(std::uint64_t) override { marks.push_back("foreground"); }
    void markBackground(std::uint64_t) override { marks.push_back("background"); }
    void markCleanExit() override { marks.push_back("clean exit"); }
    void markMemoryWarning(std::uint64_t available, std::uint64_t footprint, std::uint64_t) override
    {
        // Records "memory" only when both figures are non-zero. The lifecycle test expects
        // "memory", so the facade passes real values.
        marks.push_back(available > 0 && footprint > 0 ? "memory" : "memory without figures");
    }
    void recordExit() override
    {
        marks.push_back("exit");
        // The death tests match this stderr line to tell that the exit hook reached this monitor.
        fprintf(stderr, "exit recorded\n");
    }
};

class MarkingFactory final : public CaptureFactory {
public:
    std::shared_ptr<MarkingMonitor> monitor = std::make_shared<MarkingMonitor>();
    // Hands back the same monitor on every call, so the test can read its marks after launch.
    std::shared_ptr<CaptureMonitor> makeMonitor(const SkerrowConfiguration&) override { return monitor; }
    std::shared_ptr<CaptureWatchdog> makeWatchdog(
        const std::shared_ptr<CaptureMonitor>&, HangSettings, std::function<void(const HangRecord&)>) override
    {
        // No watchdog is made. Only the monitor's marks matter in these tests.
        return nullptr;
    }
};

class Facade : public ::testing::Test {
protected:
    QTemporaryDir temporary;
    // Each test gets its own data directory inside a fresh temporary directory.
    QString directory = temporary.path() + "/corvia";
    std::shared_ptr<TestClock> clock = std::make_shared<TestClock>();
    std::shared_ptr<RecordingCourier> courier = std::make_shared<RecordingCourier>();

    void TearDown() override
    {
        // `Skerrow::launch` returns an existing shared instance, as LaunchingTwice shows. Stopping
        // any leftover instance keeps the next test from receiving this test's facade.
        if (const std::shared_ptr<Skerrow> running = Skerrow::shared()) {
            EXPECT_TRUE(stop(running)) << "the shared instance did not shut down";
        }
    }

    // Crash handlers are off and the transport is scripted, so launching touches neither signal
    // handlers nor the network. Only two operation names are allowed, so any other name is
    // refused.
    SkerrowConfiguration configuration() const
    {
        SkerrowConfiguration result;
        result.appID = "corvia";
        result.appVersion = "1.0";
        result.build = "11";
        result.directory = directory;
        result.allowedEventNames = SkerrowConfiguration::defaultAllowedEventNames();
        result.allowedOperationNames = { "photo.process", "photo.export" };
        result.allowedProperties = SkerrowConfiguration::commonProperties();
        result.installCrashHandlers = false;
        result.clock = clock;
        result.transport = std::make_shared<ScriptedTransport>();
        result.device = DeviceInfo { "6.1.0", "x86_64", "en_US", 0, 0, 1.0, 0, "16gb" };
        return result;
    }

    SkerrowServices services(bool runLoop)
    {
        SkerrowServices result;
        result.runLoop = runLoop;
        // The shared courier is captured by value, so every facade launched in a test saves into
        // the same recorder.
        result.makeCourier = [courier = courier](const FeedbackCourier::Setup&) { return courier; };
        return result;
    }

    // A facade without a loop: the test takes the commands itself.
    std::shared_ptr<Skerrow> launchHeld(std::optional<bool> consent, SkerrowConfiguration config = {})
    {
        // A default configuration has an empty directory, which marks it as not supplied, so the
        // fixture's configuration is used instead.
        if (config.directory.isEmpty())
            config = configuration();
        std::shared_ptr<Skerrow> made = Skerrow::launch(config, consent, services(false));
        // Launching queues a start command. It is discarded here so later assertions see only what
        // the test's own calls produced.
        taken(made); // the start command
        return made;
    }

    static std::vector<Command> taken(const std::shared_ptr<Skerrow>& skerrow)
    {
        std::vector<Command> commands;
        // `tryNext` keeps yielding until the channel is empty. Commands are taken in the order
        // they were queued.
        while (auto pending = skerrow->channel()->tryNext())
            commands.push_back(std::move(pending->command));
        return commands;
    }

    template <typename C> static std::vector<C> only(const std::vector<Command>& commands)
    {
        std::vector<C> result;
        // `as<C>` gives null for commands of other kinds, so only those of type `C` are copied.
        for (const Command& command : commands)
            if (const C* item = command.as<C>())
                result.push_back(*item);
        return result;
    }

    // Shuts down, taking the commands of a facade without a loop as they come.
    static bool stop(const std::shared_ptr<Skerrow>& skerrow)
    {
        QFuture<void> done = skerrow->shutdown();
        QElapsedTimer timer;
        timer.start();
        // Without a loop, nothing else takes the commands the shutdown queues. This loop drains
        // them while pumping events until the shutdown future finishes or the limit passes.
        while (!done.isFinished() && timer.elapsed() < waitLimitMs) {
            taken(skerrow);
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        }
        return done.isFinished();
    }

    static QStringList breadcrumbs(const std::shared_ptr<Skerrow>& skerrow)
    {
        QStringList names;
        // Reads the activity entries inside `withValues`, so the front state is read through its
        // own accessor rather than directly.
        for (const Breadcrumb& crumb :
            skerrow->front()->withValues([](const FrontState::Values& values) { return values.activity.entries(); }))
            names.append(crumb.name);
        return names;
    }
};

TEST_F(Facade, LaunchingTwiceKeepsTheFirstInstanceAndItsArguments)
{
    const std::shared_ptr<Skerrow> first = launchHeld(true);
    SkerrowConfiguration other = configuration();
    other.appVersion = "9.9";
    // The second launch passes consent false and version 9.9. It still returns the first instance,
    // and both of those arguments are ignored.
    const std::shared_ptr<Skerrow> second = Skerrow::launch(other, false, services(false));
    EXPECT_EQ(second, first);
    EXPECT_EQ(Skerrow::shared(), first);
    EXPECT_TRUE(second->consent());
    EXPECT_EQ(second->configuration().appVersion, "1.0");
}

TEST_F(Facade, ConsentOfLaunch)
{
    struct Case {
        const char* name;
        std::optional<bool> given;
        bool marker;
        bool expected;
    };
    // No argument and no marker gives consent on. A consent-off marker file turns it off. An
    // explicit true overrides the marker, and an explicit false turns it off.
    const Case cases[] = {
        { "none, no marker", std::nullopt, false, true },
        { "none, marker", std::nullopt, true, false },
        { "given on over the marker", true, true, true },
        { "given off", false, false, false },
    };
    for (const Case& c : cases) {
        // The directory is recreated for each case so a marker from an earlier case cannot leak
        // into the next.
        QDir(directory).removeRecursively();
        QDir().mkpath(directory);
        if (c.marker) {
            QFile marker(directory + "/consent-off");
            ASSERT_TRUE(marker.open(QIODevice::WriteOnly));
        }
        const std::shared_ptr<Skerrow> skerrow = launchHeld(c.given);
        EXPECT_EQ(skerrow->consent(), c.expected) << c.name;
        // Each case stops its instance; otherwise the next launch would be handed this one back.
        ASSERT_TRUE(stop(skerrow)) << c.name;
    }
}

TEST_F(Facade, WithoutConsentOnlyWellFormedAllowedNamesBecomeBreadcrumbs)
{
    const std::shared_ptr<Skerrow> skerrow = launchHeld(false);
    EXPECT_EQ(skerrow->captureError("photo.library_load", "broken"), std::nullopt);
    EXPECT_EQ(skerrow->beginOperation("photo.process"), nullptr);
    EXPECT_EQ(skerrow->startOperation("photo.process"), std::nullopt);
    // Without consent, a name still becomes a breadcrumb if it is both allowed and well formed.
    // "not.listed" is not allowed, and "Screen.View" fails on its case, so only "screen.view"
    // remains.
    skerrow->track("screen.view");
    skerrow->track("not.listed");
    skerrow->track("Screen.View");
    skerrow->reportFailure("photo.library_load");
    EXPECT_TRUE(taken(skerrow).empty()) << "nothing carrying data is yielded without consent";
    EXPECT_EQ(breadcrumbs(skerrow), QStringList { "screen.view" });

    // What steers the worker still reaches it.
    skerrow->identify(std::nullopt, {});
    QFuture<void> flushed = skerrow->flush();
    QFuture<PendingCounts> counts = skerrow->pendingCounts();
    const std::vector<Command> commands = taken(skerrow);
    EXPECT_EQ(only<Command::Identify>(commands).size(), 1u);
    EXPECT_EQ(only<Command::Flush>(commands).size(), 1u);
    EXPECT_EQ(only<Command::Counts>(commands).size(), 1u);
}

TEST_F(Facade, WithConsentTrackAndErrorsCarryTheCurrentScreen)
{
    const std::shared_ptr<Skerrow> skerrow = launchHeld(true);
    // The current screen is set directly in the front state. Both the track and the first error
    // must copy it into their commands.
    skerrow->front()->withValues([](FrontState::Values& values) { values.currentScreen = "library"; });
    skerrow->track("screen.view", { { "screen", "library" } });
    const std::optional<QString> id = skerrow->captureError("photo.export", "disk full");
    skerrow->reportFailure("photo.library_load");
    const std::vector<Command> commands = taken(skerrow);

    const auto tracks = only<Command::Track>(commands);
    ASSERT_EQ(tracks.size(), 1u);
    EXPECT_EQ(tracks[0].screen, "library");
    const auto errors = only<Command::Error>(commands);
    ASSERT_EQ(errors.size(), 2u);
    ASSERT_TRUE(id);
    EXPECT_EQ(errors[0].id, *id);
    // Error ids come out in lower case.
    EXPECT_EQ(*id, id->toLower());
    EXPECT_EQ(errors[0].screen, "library");
    EXPECT_EQ(errors[1].name, "photo.library_load");
    // reportFailure yields an error under the given name, with the message "Operation failed" and
    // an id of its own.
    EXPECT_EQ(errors[1].message, "Operation failed");
    EXPECT_NE(errors[1].id, errors[0].id);
}

TEST_F(Facade, MarkReadyTracksOnceAndNeverANegativeDuration)
{
    struct Case {
        const char* name;
        std::uint64_t uptimeAtReady;
        std::int64_t expected;
    };
    // Launched at uptime 5000, ready at 7500 gives 2500 ms. Ready at 3000 would be -2000 and is
    // reported as 0. In both cases the second markReady adds no track.
    const Case cases[] = {
        { "clock moved on", 7500, 2500 },
        { "clock read less than at launch", 3000, 0 },
    };
    for (const Case& c : cases) {
        clock->setUptime(5000);
        const std::shared_ptr<Skerrow> skerrow = launchHeld(true);
        clock->setUptime(c.uptimeAtReady);
        skerrow->markReady();
        skerrow->markReady();
        const auto tracks = only<Command::Track>(taken(skerrow));
        ASSERT_EQ(tracks.size(), 1u) << c.name;
        EXPECT_EQ(tracks[0].name, "app.ready");
        EXPECT_EQ(tracks[0].attributes.at("duration_ms"), AttributeValue(c.expected)) << c.name;
        ASSERT_TRUE(stop(skerrow));
    }
}

TEST_F(Facade, AnOperationReportsItsStartAndOnlyItsFirstOutcome)
{
    const std::shared_ptr<Skerrow> skerrow = launchHeld(true);
    // An operation name outside `allowedOperationNames` gives no operation at all.
    EXPECT_EQ(skerrow->beginOperation("photo.unlisted"), nullptr);
    clock->setUptime(1000);
    std::optional<Observability::ObservedOperation> observed = skerrow->startOperation("photo.process");
    ASSERT_TRUE(observed);
    clock->setUptime(1400);
    observed->onFinish(OperationOutcome::success);
    // The second finish is ignored: only the first outcome is reported.
    observed->onFinish(OperationOutcome::failure);
    EXPECT_EQ(observed->onRetry(), std::nullopt) << "a success is not retried";

    const auto reports = only<Command::Operation>(taken(skerrow));
    // Two reports come out. The first is the start, with no outcome and attempt 1. The second is
    // the success under the same id, timed 1400 - 1000 = 400 ms.
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[0].outcome, std::nullopt);
    EXPECT_EQ(reports[0].attempt, 1);
    EXPECT_EQ(reports[1].outcome, OperationOutcome::success);
    EXPECT_EQ(reports[1].durationMs, 400u);
    EXPECT_EQ(reports[1].id, reports[0].id);
}

TEST_F(Facade, OnlyAFailedAttemptIsRetriedAndOnlyOnce)
{
    const std::shared_ptr<Skerrow> skerrow = launchHeld(true);
    struct Case {
        const char* name;
        std::optional<OperationOutcome> outcome;
    };
    // Retry is refused while the operation is running, after success and after cancellation.
    const Case refused[] = {
        { "running", std::nullopt },
        { "succeeded", OperationOutcome::success },
        { "cancelled", OperationOutcome::cancelled },
    };
    for (const Case& c : refused) {
        const std::shared_ptr<SkerrowOperation> operation = skerrow->beginOperation("photo.export");
        if (c.outcome)
            operation->finish(*c.outcome);
        EXPECT_EQ(operation->retry(), nullptr) << c.name;
    }
    // Drops the reports from the refused cases so the counts below start from zero.
    taken(skerrow);

    clock->setUptime(1000);
    const std::shared_ptr<SkerrowOperation> first = skerrow->beginOperation("photo.export");
    clock->setUptime(2000);
    first->finish(OperationOutcome::failure);
    clock->setUptime(3000);
    const std::shared_ptr<SkerrowOperation> second = first->retry();
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(first->retry(), nullptr) << "the same failure retried twice";
    clock->setUptime(3250);
    second->finish(OperationOutcome::success);

    const auto reports = only<Command::Operation>(taken(skerrow));
    // The four reports are: first start, first failure, retry start with attempt 2, and retry
    // success under the first id. The retry is timed 3250 - 3000 = 250 ms, not from the first
    // start at 1000.
    ASSERT_EQ(reports.size(), 4u);
    EXPECT_EQ(reports[2].attempt, 2);
    EXPECT_EQ(reports[2].outcome, std::nullopt);
    EXPECT_EQ(reports[3].id, reports[0].id);
    EXPECT_EQ(reports[3].durationMs, 250u) << "a retry is timed from its own start";
}

TEST_F(Facade, AnOperationOutlivingItsConsentReportsNothingMore)
{
    const std::shared_ptr<Skerrow> skerrow = launchHeld(true);
    const std::shared_ptr<SkerrowOperation> failing = skerrow->beginOperation("photo.process");
    const std::shared_ptr<SkerrowOperation> running = skerrow->beginOperation("photo.process");
    failing->finish(OperationOutcome::failure);
    taken(skerrow);
    // Consent goes off and back on. Operations begun under the earlier consent report nothing
    // afterwards, and the failed one can no longer be retried.
    skerrow->front()->changeConsent(false, nullptr);
    skerrow->front()->changeConsent(true, nullptr);
    running->finish(OperationOutcome::success);
    EXPECT_EQ(failing->retry(), nullptr);
    EXPECT_TRUE(only<Command::Operation>(taken(skerrow)).empty());
}

TEST_F(Facade, TheSinkIsTakenOnceAndANoopBeforeLaunch)
{
    // Before any launch, the sink is a no-op. A pointer taken then stays a no-op even after
    // launch.
    const std::shared_ptr<Observability::ObservabilitySink> early = Skerrow::observability();
    EXPECT_NE(dynamic_cast<Observability::NoopObservability*>(early.get()), nullptr);
    const std::shared_ptr<Skerrow> skerrow = launchHeld(true);
    EXPECT_EQ(early->startOperation("photo.process"), std::nullopt);
    // After launch, the sink is the facade itself.
    EXPECT_EQ(Skerrow::observability(), skerrow);
}

TEST_F(Facade, LifecycleHooksMoveTheFrontStateMarkTheSessionStateAndYield)
{
    SkerrowConfiguration config = configuration();
    config.installCrashHandlers = true;
    auto factory = std::make_shared<MarkingFactory>();
    SkerrowServices withCapture = services(false);
    withCapture.captureFactory = factory;
    const std::shared_ptr<Skerrow> skerrow = Skerrow::launch(config, true, withCapture);
    taken(skerrow);

    skerrow->didEnterBackground();
    EXPECT_FALSE(skerrow->front()->withValues([](const FrontState::Values& values) { return values.foreground; }));
    skerrow->didBecomeActive();
    EXPECT_TRUE(skerrow->front()->withValues([](const FrontState::Values& values) { return values.foreground; }));
    skerrow->didReceiveMemoryWarning();
    // Each hook yields one command in call order and marks the session state. The marks are
    // background, foreground, memory, then clean exit on terminate. Only foreground and the memory
    // warning leave breadcrumbs.
    skerrow->willTerminate();

    const std::vector<Command> commands = taken(skerrow);
    ASSERT_EQ(commands.size(), 4u);
    EXPECT_TRUE(commands[0].as<Command::Background>());
    EXPECT_TRUE(commands[1].as<Command::Foreground>());
    const Command::MemoryWarning* warning = commands[2].as<Command::MemoryWarning>();
    ASSERT_TRUE(warning);
    // The figures come from this test process, so both must be non-zero.
    EXPECT_GT(warning->footprint, 0u) << "this process has a resident size";
    EXPECT_GT(warning->available, 0u);
    EXPECT_TRUE(commands[3].as<Command::Terminate>());
    EXPECT_EQ(factory->monitor->marks, (std::vector<QString> { "background", "foreground", "memory", "clean exit" }));
    EXPECT_EQ(breadcrumbs(skerrow), (QStringList { "app.foreground", "ui.memory_warning" }));
}

// Without crash pieces of its own the facade runs the real crash capture: the lifecycle hooks
// write into the mapped state, and the next launch judges the previous one from it.
TEST_F(Facade, RealCaptureKeepsTheStateTheNextLaunchJudges)
{
    const struct {
        bool reclaim;
        ExitClassification expected;
        bool reclaimBreadcrumb;
    } cases[] = {
        { false, ExitClassification::oom, false },
        { true, ExitClassification::backgroundReclaim, true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reclaim);
        QDir(directory).removeRecursively();
        SkerrowConfiguration config = configuration();
        config.installCrashHandlers = true;
        config.backgroundDeathIsReclaim = c.reclaim;
        {
            const std::shared_ptr<Skerrow> first = Skerrow::launch(config, true, services(false));
            taken(first);
            const std::shared_ptr<CaptureMonitor> monitor
                = first->front()->withValues([](const FrontState::Values& values) { return values.monitor; });
            ASSERT_TRUE(dynamic_cast<CrashCaptureMonitor*>(monitor.get()));
            first->didReceiveMemoryWarning();
            first->didEnterBackground();
            const std::optional<PreviousSessionState> live
                = SessionStateFile::readPrevious(QDir(directory).filePath(CrashMonitor::stateFileName));
            ASSERT_TRUE(live);
            EXPECT_FALSE(live->foreground);
            EXPECT_EQ(live->memoryWarnings, 1u);
            EXPECT_EQ(live->lastMemoryWarningWallMs, std::uint64_t(clock->now().toMSecsSinceEpoch()));
            EXPECT_FALSE(live->cleanExit);
            // Stopping without willTerminate leaves cleanExit false, which is what the second
            // launch judges.
            ASSERT_TRUE(stop(first));
        }
        // The process "died" in the background right after a memory warning.
        {
            const std::shared_ptr<Skerrow> second = Skerrow::launch(config, true, services(true));
            EXPECT_EQ(second->launchAnalysis().classification(), c.expected);
            EXPECT_FALSE(second->launchAnalysis().analysis.foreground);
            ASSERT_TRUE(second->launchAnalysis().previous);
            EXPECT_EQ(second->launchAnalysis().previous->appVersion, QStringLiteral("1.0"));
            // The second launch runs its loop. The flush is awaited before the breadcrumbs are
            // read.
            ASSERT_TRUE(finishes(second->flush()));
            EXPECT_EQ(breadcrumbs(second).contains(QStringLiteral("app.background_reclaim")), c.reclaimBreadcrumb);
            // willTerminate marks a clean exit, so the third launch classifies the second as
            // clean.
            second->willTerminate();
            ASSERT_TRUE(finishes(second->shutdown()));
        }
        // An orderly quit is clean.
        const std::shared_ptr<Skerrow> third = Skerrow::launch(config, true, services(false));
        taken(third);
        EXPECT_EQ(third->launchAnalysis().classification(), ExitClassification::clean);
        ASSERT_TRUE(third->launchAnalysis().previous);
        EXPECT_TRUE(third->launchAnalysis().previous->cleanExit);
        ASSERT_TRUE(stop(third));
    }
}

// The worker reports the previous launch's crash at its start and then deletes what was listed.
TEST_F(Facade, AMinidumpLeftByTheLastLaunchIsReportedOnceAndDeleted)
{
    // A dump and its Config file are placed where the facade looks for the last launch's crash.
    // The config's crash time, 1700000000, becomes the report's time.
    const QString dumps = QDir(directory).filePath(QStringLiteral("crash/dumps"));
    ASSERT_TRUE(QDir().mkpath(dumps));
    {
        QFile dump(dumps + QStringLiteral("/D1.dmp"));
        ASSERT_TRUE(dump.open(QIODevice::WriteOnly));
        dump.write("MDMP and more");
        QFile config(dumps + QStringLiteral("/Config-D1"));
        ASSERT_TRUE(config.open(QIODevice::WriteOnly));
        config.write("MinidumpID\n2\nD1\nBreakpadProcessCrashTime\n10\n1700000000\n");
    }
    auto transport = std::make_shared<ScriptedTransport>();
    // The scripted transport answers two Track calls and one ReportCrash call.
    transport->trackAnswers = { skerrow::v1::TrackResponse(), skerrow::v1::TrackResponse() };
    transport->reportAnswers = { skerrow::v1::ReportCrashResponse() };
    SkerrowConfiguration config = configuration();
    config.transport = transport;
    const std::shared_ptr<Skerrow> skerrow = Skerrow::launch(config, true, services(true));
    EXPECT_EQ(skerrow->launchAnalysis().classification(), ExitClassification::crash);
    ASSERT_TRUE(finishes(skerrow->flush()));
    ASSERT_TRUE(finishes(skerrow->shutdown()));

    std::vector<skerrow::v1::CrashReport> reports;
    for (const auto& request : transport->reported)
        for (const auto& report : request.reports())
            reports.push_back(report);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].kind(), skerrow::v1::CRASH_KIND_CRASH);
    EXPECT_EQ(reports[0].source(), skerrow::v1::CRASH_SOURCE_HANDLER);
    EXPECT_EQ(reports[0].minidump(), "MDMP and more");
    EXPECT_EQ(reports[0].time().seconds(), 1'700'000'000);
    // After reporting, the dump directory is left empty.
    EXPECT_TRUE(QDir(dumps).isEmpty());
}

TEST_F(Facade, SetConsentReachesARunningInstance)
{
    const std::shared_ptr<Skerrow> skerrow = launchHeld(true);
    Platform::UserDefaults defaults(temporary.filePath("defaults.ini"));
    // Each write is announced once the service already holds it: (announced, service's).
    std::vector<std::pair<bool, bool>> announced;
    const QMetaObject::Connection listening
        = QObject::connect(&SkerrowApp::ConsentNotifier::instance(), &SkerrowApp::ConsentNotifier::consentStored,
            [&](bool consent) { announced.emplace_back(consent, skerrow->consent()); });
    SkerrowApp::setConsent(false, defaults);
    EXPECT_FALSE(SkerrowApp::savedConsent(defaults));
    EXPECT_FALSE(skerrow->consent());
    // Turning consent off withdraws sharing once. Turning it back on does not call withdrawal
    // again.
    EXPECT_EQ(courier->withdrawn.load(), 1);
    const auto changes = only<Command::SetConsent>(taken(skerrow));
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_FALSE(changes[0].consent);

    SkerrowApp::setConsent(true, defaults);
    EXPECT_TRUE(skerrow->consent());
    EXPECT_EQ(courier->withdrawn.load(), 1);
    // The same choice again is still a write, and still announced.
    SkerrowApp::setConsent(true, defaults);
    QObject::disconnect(listening);
    EXPECT_EQ(announced, (std::vector<std::pair<bool, bool>> { { false, false }, { true, true }, { true, true } }));
}

TEST_F(Facade, StoredPreferencesGiveOnlyTheTwoAdvertisingAnswers)
{
    QDir().mkpath(directory);
    QFile stored(directory + "/preferences.json");
    ASSERT_TRUE(stored.open(QIODevice::WriteOnly));
    // The stored file claims app-store distribution, no consent requirement and a restricted
    // audience.
    stored.write(R"({"distribution":"app_store","advertisingConsentRequired":false,"advertisingMeasurement":true,)"
                 R"("attAuthorized":true,"restrictedAudience":true})");
    stored.close();
    const std::shared_ptr<Skerrow> skerrow = launchHeld(true);
    const CollectionPolicy policy
        = skerrow->front()->withValues([](const FrontState::Values& values) { return values.policy; });
    // Distribution comes from the configuration, the consent requirement stays on, and the
    // restricted audience is cleared. Advertising measurement keeps its stored value.
    EXPECT_EQ(policy.distribution, SkerrowDistribution::direct);
    EXPECT_EQ(policy.advertisingMeasurement, true);
    EXPECT_TRUE(policy.advertisingConsentRequired);
    EXPECT_FALSE(policy.restrictedAudience);

    CollectionPolicy changed = policy;
    changed.advertisingPersonalization = false;
    skerrow->setPolicy(changed);
    EXPECT_EQ(only<Command::PolicyChanged>(taken(skerrow)).size(), 1u);
    QFile written(directory + "/preferences.json");
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    // setPolicy yields one PolicyChanged command and writes preferences.json, which decodes back
    // to exactly the new policy.
    EXPECT_EQ(CollectionPolicy::decode(written.readAll()), changed);
}

TEST_F(Facade, FeedbackWithoutConsentIsWithheldAndALateWithdrawalIsNotTracked)
{
    const std::shared_ptr<Skerrow> skerrow = launchHeld(true);
    skerrow->front()->withValues([](FrontState::Values& values) {
        values.installID = "install";
        values.sessionID = "session";
        values.currentScreen = QString(300, QChar(u'é'));
    });
    SkerrowFeedback empty;
    empty.message = "   ";
    // A message of only spaces is rejected with SkerrowFeedback::Problem, and nothing reaches the
    // courier.
    EXPECT_THROW(skerrow->submitFeedback(empty, true).waitForFinished(), SkerrowFeedback::Problem);
    EXPECT_TRUE(courier->saved.empty());

    SkerrowFeedback note;
    note.message = "Export stalls";
    note.source = SkerrowFeedback::Source::shake;
    // Consent is withdrawn during the save. The saved report still says diagnostics were shared,
    // because that was decided before the save, but no track command follows.
    courier->duringSave = [&] { skerrow->front()->changeConsent(false, nullptr); };
    const QString shared = skerrow->submitFeedback(note, false).result();
    courier->duringSave = nullptr;
    ASSERT_EQ(courier->saved.size(), 1u);
    const auto& first = courier->saved[0];
    EXPECT_EQ(first.feedback().event_id(), shared.toStdString());
    EXPECT_EQ(first.feedback().diagnostics(), skerrow::v1::FEEDBACK_DIAGNOSTICS_SHARED);
    EXPECT_EQ(first.client().install_id(), "install");
    EXPECT_EQ(first.feedback().source(), skerrow::v1::FEEDBACK_SOURCE_SHAKE);
    // 300 copies of 'é' take 600 bytes in UTF-8. Cutting at 256 bytes leaves 128 characters.
    EXPECT_EQ(first.feedback().screen(), QString(128, QChar(u'é')).toStdString()) << "cut at 256 bytes";
    EXPECT_TRUE(only<Command::Track>(taken(skerrow)).empty()) << "consent moved on during the save";

    // With consent now off, the report is saved as withheld, with no install, session or user id
    // and no breadcrumbs.
    skerrow->submitFeedback(note, false).waitForFinished();
    ASSERT_EQ(courier->saved.size(), 2u);
    const auto& withheld = courier->saved[1];
    EXPECT_EQ(withheld.feedback().diagnostics(), skerrow::v1::FEEDBACK_DIAGNOSTICS_WITHHELD);
    EXPECT_TRUE(withheld.client().install_id().empty());
    EXPECT_TRUE(withheld.client().session_id().empty());
    EXPECT_TRUE(withheld.client().user_id().empty());
    EXPECT_EQ(withheld.feedback().breadcrumbs_size(), 0);
}

TEST_F(Facade, ShutdownClearsTheSharedInstanceOnlyForItself)
{
    const std::shared_ptr<Skerrow> first = Skerrow::launch(configuration(), true, services(true));
    ASSERT_TRUE(finishes(first->shutdown()));
    EXPECT_EQ(Skerrow::shared(), nullptr);
    // After its own shutdown, the instance reports consent off and is no longer shared.
    EXPECT_FALSE(first->consent());

    const std::shared_ptr<Skerrow> second = Skerrow::launch(configuration(), true, services(true));
    EXPECT_NE(second, first);
    // Shutting down the old instance again leaves the newer shared instance in place.
    ASSERT_TRUE(finishes(first->shutdown()));
    EXPECT_EQ(Skerrow::shared(), second);
}

TEST_F(Facade, AfterShutdownTheWaitingCallsReturn)
{
    const std::shared_ptr<Skerrow> skerrow = Skerrow::launch(configuration(), true, services(true));
    ASSERT_TRUE(finishes(skerrow->shutdown()));
    // After shutdown, flush, pendingCounts and a second shutdown all still finish. The counts come
    // back empty instead of waiting on a stopped worker.
    EXPECT_TRUE(finishes(skerrow->flush()));
    QFuture<PendingCounts> counts = skerrow->pendingCounts();
    ASSERT_TRUE(finishes(counts));
    EXPECT_EQ(counts.result(), PendingCounts {});
    EXPECT_TRUE(finishes(skerrow->shutdown()));
}

TEST_F(Facade, TheLoopHandsTheWorkerEveryCommandInOrder)
{
    const std::shared_ptr<Skerrow> skerrow = Skerrow::launch(configuration(), true, services(true));
    skerrow->markReady();
    skerrow->markReady();
    skerrow->track("screen.view", { { "screen", "library" } });
    ASSERT_TRUE(finishes(skerrow->flush()));
    QFuture<PendingCounts> counts = skerrow->pendingCounts();
    ASSERT_TRUE(finishes(counts));
    ASSERT_TRUE(finishes(skerrow->shutdown()));

    // The journal under queue holds what the worker stored. The two markReady calls yield one
    // app.ready, recorded before screen.view.
    const QStringList names = namesOf(readJournal(directory + "/queue"));
    EXPECT_EQ(names.count("app.ready"), 1);
    EXPECT_EQ(names.count("screen.view"), 1);
    EXPECT_LT(names.indexOf("app.ready"), names.indexOf("screen.view"));
    EXPECT_EQ(counts.result().events, names.size()) << "nothing is sent until delivery exists";
}

TEST_F(Facade, TheApplicationLaunchesATestRunWithTheConsentTheRunChose)
{
    Platform::UserDefaults defaults(temporary.filePath("defaults.ini"));
    // The saved choice is off, and the launch argument below is also false. SKERROW_TEST_CONSENT
    // set to "1" must override both.
    SkerrowApp::setConsent(false, defaults);
    const QVariantMap info = SkerrowApp::informationTable("com.vexlo.corvia", "2.1", "77", "production", {});
    QProcessEnvironment environment;
    environment.insert("SKERROW_TEST_URL", "http://127.0.0.1:9/");
    environment.insert("SKERROW_TEST_RUN_ID", QUuid::createUuid().toString(QUuid::WithoutBraces));
    environment.insert("SKERROW_TEST_CONSENT", "1");

    // Without an information table, the launch yields nothing and leaves no shared instance.
    EXPECT_EQ(SkerrowApp::launch(
                  "corvia", {}, SkerrowDistribution::direct, false, defaults, true, {}, environment, services(false)),
        nullptr)
        << "no information table";
    EXPECT_EQ(Skerrow::shared(), nullptr);

    const std::shared_ptr<Skerrow> launched = SkerrowApp::launch("corvia", { "photo.process" },
        SkerrowDistribution::direct, false, defaults, true, info, environment, services(false));
    ASSERT_NE(launched, nullptr);
    EXPECT_TRUE(launched->consent()) << "a test run's own consent wins over the argument and the saved choice";
    EXPECT_EQ(launched->configuration().networkPolicy, SkerrowNetworkPolicy::loopbackOnly);
    // A second launch with other arguments returns the instance already launched.
    EXPECT_EQ(SkerrowApp::launch("other", {}, SkerrowDistribution::appStore, false, defaults, true, info, environment,
                  services(false)),
        launched);
    ASSERT_TRUE(stop(launched));
    QDir(launched->configuration().directory).removeRecursively();
}

using FacadeDeathTest = Facade;

TEST_F(FacadeDeathTest, ProgrammingErrorsStopTheProgram)
{
    // The threadsafe style runs each death statement in a freshly started child process.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    SkerrowConfiguration odd = configuration();
    odd.feedbackChunkBytes = 262144 + 1;
    // A chunk size one byte over 256 KiB, and a size of zero, both stop the program with the same
    // message.
    EXPECT_DEATH(Skerrow::launch(odd, true, services(false)), "multiple of 262144");
    SkerrowConfiguration none = configuration();
    none.feedbackChunkBytes = 0;
    EXPECT_DEATH(Skerrow::launch(none, true, services(false)), "multiple of 262144");

    // Setting a policy whose distribution differs from the configured one stops the program.
    EXPECT_DEATH(
        {
            const std::shared_ptr<Skerrow> skerrow = launchHeld(true);
            skerrow->setPolicy(CollectionPolicy { SkerrowDistribution::appStore });
        },
        "configured distribution");
}

// Writes what the exit hook marks where the parent test can read it.
class ExitMarks final : public SessionStateMarks {
public:
    void markForeground(std::uint64_t) override { }
    void markBackground(std::uint64_t) override { }
    void markCleanExit() override { }
    void markMemoryWarning(std::uint64_t, std::uint64_t, std::uint64_t) override { }
    // The only mark with an effect: it prints the line that EXPECT_EXIT waits for.
    void recordExit() override { fprintf(stderr, "exit recorded\n"); }
};

TEST_F(FacadeDeathTest, TheExitHookMarksTheRunningSessionState)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The hook installed by setTerminationState runs on std::exit, and its recordExit prints the
    // expected line before the child exits with 0.
    EXPECT_EXIT(
        {
            launchHeld(true);
            Skerrow::setTerminationState(std::make_shared<ExitMarks>());
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "exit recorded");
}

// Capture hands its state to the exit hook when it starts, and takes it back when consent is
// withdrawn.
TEST_F(FacadeDeathTest, CaptureMarksAnExitOnlyWhileItRuns)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto launchWithCapture = [this] {
        SkerrowConfiguration config = configuration();
        config.installCrashHandlers = true;
        SkerrowServices withCapture = services(false);
        withCapture.captureFactory = std::make_shared<MarkingFactory>();
        return Skerrow::launch(config, true, withCapture);
    };
    // With capture running, the marking monitor records the exit at std::exit.
    EXPECT_EXIT(
        {
            launchWithCapture();
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "exit recorded");
    // After consent is withdrawn, the regex requires stderr to end with "withdrawn", so no exit
    // mark may be printed after it.
    EXPECT_EXIT(
        {
            launchWithCapture()->front()->changeConsent(false, nullptr);
            fprintf(stderr, "withdrawn");
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "withdrawn$");
}

// A launched service with a loopback transport delivers what it tracks once flushed.
TEST_F(Facade, TrackAndFlushReachTheIngestServer)
{
    // The server answers every request 200 with a protobuf content type and an empty body.
    HTTPKit::HTTPTestServer server([](const HTTPKit::HTTPTestServer::Request&) {
        return HTTPKit::HTTPTestServer::Reply { 200, { { "Content-Type", "application/proto" } }, {} };
    });
    SkerrowConfiguration config = configuration();
    // Clearing the transport makes the facade build its own. The loopback-only policy lets it
    // reach the local test server.
    config.transport = nullptr;
    config.host = QUrl(server.url("/"));
    config.advertisingHost = QUrl(server.url("/"));
    config.writeKey = [] { return QStringLiteral("sw_corvia_dev_0123456789abcdef"); };
    config.networkPolicy = SkerrowNetworkPolicy::loopbackOnly;
    const std::shared_ptr<Skerrow> skerrow = Skerrow::launch(config, true, services(true));
    skerrow->track("screen.view", { { "screen", "library" } });
    ASSERT_TRUE(finishes(skerrow->flush()));
    ASSERT_TRUE(finishes(skerrow->shutdown()));

    bool delivered = false;
    // Only bodies sent to a path ending in /Track are parsed. Delivery counts if any of them
    // carries screen.view.
    for (const auto& request : server.requests()) {
        if (!request.path.endsWith("/Track"))
            continue;
        skerrow::v1::TrackRequest track;
        ASSERT_TRUE(track.ParseFromArray(request.body.constData(), int(request.body.size())));
        for (const auto& event : track.events())
            delivered = delivered || event.name() == "screen.view";
    }
    EXPECT_TRUE(delivered);
}

} // namespace
