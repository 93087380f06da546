/*
 * Tests hang detection at two levels. HangDetector is driven only by numeric busy stamps, idle
 * stamps and observation times, and each step's returned events are compared, so its thresholds
 * and rebasing are checked without threads. HangWatchdog is then run against the real GUI thread.
 * The test spins that thread inside a posted timer callback while the watchdog observes it. It
 * reads results from the command channel, the shared state record, the session state file and the
 * thread list under /proc.
 */
#include "CommandChannel.h"
#include "CrashCaptureFactory.h"
#include "CrashMonitor.h"
#include "FrontState.h"
#include "HangDetector.h"
#include "HangWatchdog.h"
#include "HTTPTestServer.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace SkerrowKit {
namespace {

using Events = std::vector<HangDetector::Event>;

// One detector step: the busy-period start stamp and the idle stamp (either may be absent), the
// observation time in milliseconds, and the events that step must return.
struct Observation {
    std::optional<std::uint64_t> busy;
    std::optional<std::uint64_t> idle;
    std::uint64_t now;
    Events expected;
};

TEST(HangDetector, ObservationSequences)
{
    using S = HangDetector::Started;
    using E = HangDetector::Ended;
    using F = HangDetector::Forgotten;
    using D = HangDetector::SampleDue;
    const auto none = std::nullopt;
    struct Case {
        const char* name;
        std::uint64_t threshold;
        std::uint64_t sample;
        std::vector<Observation> steps;
    };
    // Example from "busy 3 s": Started comes at 1300 because 300 ms have passed since 1000, and
    // SampleDue at 3000 once 2000 ms have passed. The idle stamp 4000 then ends it with duration
    // 4000 - 1000 = 3000 and the sampled flag set. Limits are inclusive, as the threshold-10 case
    // starts at exactly 50 ms. After the 6,000 ms gap, counting restarts at 7300, the observation
    // that saw the gap, so Started{7300} comes at 7600.
    const std::vector<Case> cases = {
        { "busy 240 ms", 250, 2000, { { 1000, none, 1100, {} }, { 1000, none, 1240, {} }, { none, 1240, 1340, {} } } },
        { "busy 1 s", 250, 2000,
            { { 1000, none, 1100, {} }, { 1000, none, 1300, { S { 1000 } } }, { 1000, none, 1900, {} },
                { none, 2000, 2100, { E { 1000, false } } } } },
        { "busy 3 s", 250, 2000,
            { { 1000, none, 1300, { S { 1000 } } }, { 1000, none, 2900, {} }, { 1000, none, 3000, { D {} } },
                { 1000, none, 3100, {} }, { none, 4000, 4100, { E { 3000, true } } } } },
        { "first sight 2,500 ms into a busy period", 250, 2000, { { 1000, none, 3500, { S { 1000 }, D {} } } } },
        { "6,000 ms gap forgets and counts from after it", 250, 2000,
            { { 1000, none, 1300, { S { 1000 } } }, { 1000, none, 7300, { F {} } }, { 1000, none, 7500, {} },
                { 1000, none, 7600, { S { 7300 } } } } },
        { "new busy period without idle stamp ends at the previous observation", 250, 2000,
            { { 1000, none, 1300, { S { 1000 } } }, { 1000, none, 1400, {} },
                { 1450, none, 1500, { E { 400, false } } } } },
        { "idle stamp older than the hang ends it at its start", 250, 2000,
            { { 1000, 900, 1300, { S { 1000 } } }, { none, 900, 1400, { E { 0, false } } } } },
        { "threshold 10 acts as 50", 10, 2000, { { 1000, none, 1049, {} }, { 1000, none, 1050, { S { 1000 } } } } },
        { "sample 100 with threshold 300 samples at 300", 300, 100,
            { { 1000, none, 1299, {} }, { 1000, none, 1300, { S { 1000 }, D {} } } } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HangDetector detector = HangDetector::configured(c.threshold, c.sample);
        for (std::size_t i = 0; i < c.steps.size(); ++i) {
            SCOPED_TRACE(i);
            const Observation& step = c.steps[i];
            // Events are compared as ordered vectors, so a step yielding both Started and
            // SampleDue must yield them in that order.
            EXPECT_EQ(detector.observe(step.busy, step.idle, step.now), step.expected);
        }
    }
}

TEST(HangDetector, BackgroundPassDropsTheOpenHangAndRebases)
{
    HangDetector detector = HangDetector::configured(250, 2000);
    // The one event is Started{1000}, since 300 ms have passed.
    EXPECT_EQ(detector.observe(1000, std::nullopt, 1300).size(), 1u);
    // The first background pass drops the open hang and reports true; the second finds nothing
    // open and reports false.
    EXPECT_TRUE(detector.forgetInBackground(1400));
    EXPECT_FALSE(detector.forgetInBackground(1500));
    // Back in the foreground, the old busy period counts from the background pass.
    EXPECT_EQ(detector.observe(1000, std::nullopt, 1700), Events {});
    // Counting restarts at 1500, the last background pass, so 200 ms at 1700 stays below the
    // threshold and 250 ms at 1750 reaches it.
    EXPECT_EQ(detector.observe(1000, std::nullopt, 1750), Events { HangDetector::Started { 1500 } });
}

// Runs the GUI thread's event loop (so that it blocks and wakes as in the application).
void runEventLoop(std::chrono::milliseconds duration)
{
    QEventLoop loop;
    // The single-shot timer quits this nested loop after the duration; until then, queued events
    // and timers of the GUI thread run inside it.
    QTimer::singleShot(duration, &loop, &QEventLoop::quit);
    loop.exec();
}

__attribute__((noinline)) void keepGuiThreadBusy(std::chrono::milliseconds duration)
{
    // Spins on the steady clock instead of sleeping, so the thread stays busy without returning to
    // its event loop. The empty asm with a memory clobber keeps the compiler from removing the
    // loop, and noinline keeps this a call of its own.
    const auto end = std::chrono::steady_clock::now() + duration;
    while (std::chrono::steady_clock::now() < end)
        asm volatile("" ::: "memory");
}

// Keeps the GUI thread busy until `seen` holds, up to the hang ceiling; false when it never did.
template <typename Seen> __attribute__((noinline)) bool keepGuiThreadBusyUntil(Seen seen)
{
    const auto end = std::chrono::steady_clock::now() + HTTPKit::testHangCeiling;
    while (!seen()) {
        if (std::chrono::steady_clock::now() >= end)
            return false;
        asm volatile("" ::: "memory");
    }
    return true;
}

// Whether a thread of this process carries the watchdog's name.
bool watchdogThreadRuns()
{
    // Each entry under /proc/self/task is one thread of this process; its comm file holds the
    // thread name followed by a line feed, hence the trim.
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile name(tasks.filePath(task + QStringLiteral("/comm")));
        if (name.open(QIODevice::ReadOnly) && name.readAll().trimmed() == HangWatchdog::threadName)
            return true;
    }
    return false;
}

// Waits, up to the hang ceiling, until `done` holds; false when it never did.
template <typename Done> bool eventually(Done done)
{
    const auto end = std::chrono::steady_clock::now() + HTTPKit::testHangCeiling;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= end)
            return false;
        // Polls every 10 ms, sleeping between checks.
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

TEST(HangWatchdog, BlockedGuiThreadYieldsOneSampledHangCommand)
{
    QTemporaryDir dir;
    auto clock = std::make_shared<SystemSkerrowClock>();
    auto front = FrontState::make(true, clock, std::make_shared<CrashCaptureFactory>(clock));
    SkerrowConfiguration configuration;
    configuration.directory = dir.path();
    auto channel = std::make_shared<CommandChannel>();
    // Starting capture with the current consent generation is what creates the watchdog checked
    // next.
    front->withValues([&](FrontState::Values& values) {
        front->startCapture(values, configuration, DeviceInfo {}, values.consentGeneration, channel);
    });
    ASSERT_TRUE(front->withValues([](FrontState::Values& values) { return values.watchdog != nullptr; }));

    // Lets the watchdog see the GUI thread running its loop, so the block below begins from an
    // idle thread.
    runEventLoop(std::chrono::milliseconds(200));
    // The 3000 ms spin is posted as a zero-delay timer, so it runs on the GUI thread inside the
    // next event loop rather than here.
    QTimer::singleShot(0, [] { keepGuiThreadBusy(std::chrono::milliseconds(3000)); });
    runEventLoop(std::chrono::milliseconds(10)); // returns once the blocked call is over

    // The hang is reported once the watchdog has seen the thread idle again; a second report would
    // follow right on the first.
    std::vector<HangRecord> hangs;
    // Drains every pending command, keeping only hang records and dropping the rest.
    const auto takeHangs = [&] {
        while (std::optional<CommandChannel::Pending> pending = channel->tryNext()) {
            if (const auto* hang = std::get_if<Command::Hang>(&pending->command.value))
                hangs.push_back(hang->record);
        }
    };
    const auto end = std::chrono::steady_clock::now() + HTTPKit::testHangCeiling;
    // Pumps the event loop while waiting, so the thread runs its loop again and the report can
    // arrive; gives up at the hang ceiling.
    while (hangs.empty() && std::chrono::steady_clock::now() < end) {
        runEventLoop(std::chrono::milliseconds(10));
        takeHangs();
    }
    // The extra 300 ms lets a second report arrive, which the check for exactly one would then
    // catch.
    runEventLoop(std::chrono::milliseconds(300));
    takeHangs();
    ASSERT_EQ(hangs.size(), 1u);
    // The spin lasts 3000 ms; the bounds 2900 and 3600 leave room on either side of that.
    EXPECT_GE(hangs[0].durationMs, 2900u);
    EXPECT_LT(hangs[0].durationMs, 3600u);
    EXPECT_FALSE(hangs[0].sample.empty());
    // The sample must be present and hold at most 256 entries.
    EXPECT_LE(hangs[0].sample.size(), 256u);

    const std::optional<PreviousSessionState> state
        = SessionStateFile::readPrevious(dir.filePath(CrashMonitor::stateFileName));
    ASSERT_TRUE(state);
    EXPECT_FALSE(state->hangInProgress);
    EXPECT_EQ(state->hangDurationMs, hangs[0].durationMs);
    EXPECT_EQ(state->hangSample, hangs[0].sample);
    // Withdraws consent before the locals holding the front state and the directory are destroyed.
    front->changeConsent(false, nullptr);
}

// Member order matters. dir is built before monitor, which takes its path, and hangs is built
// before watchdog, whose callback increments it.
struct WatchedMonitor {
    QTemporaryDir dir;
    CrashMonitor monitor { dir.path(), QStringLiteral("corvia"), QStringLiteral("1 (1)") };
    std::atomic<int> hangs { 0 };
    std::shared_ptr<HangWatchdog> watchdog;

    WatchedMonitor()
    {
        // Marks the record as foreground before the watchdog starts; the next test sets it to 0 to
        // move into the background.
        monitor.state().withRecord([](swc_state& record) { record.foreground = 1; });
        watchdog = HangWatchdog::make(std::make_shared<SystemSkerrowClock>(), monitor.sharedState(), 250, 2000,
            [this](const HangRecord&) { ++hangs; });
        watchdog->start();
    }
    // The destructor body stops the watchdog before any member, the counter included, is
    // destroyed.
    ~WatchedMonitor() { watchdog->stop(); }
    std::uint32_t hangInProgress()
    {
        return monitor.state().withRecord([](const swc_state& record) { return record.hang_in_progress; });
    }
};

TEST(HangWatchdog, HangOpenWhenGoingToTheBackgroundClosesSilently)
{
    WatchedMonitor watched;
    runEventLoop(std::chrono::milliseconds(200));
    // Both start opposite to the expected values, so the test fails if the posted callback never
    // ran.
    std::uint32_t openBefore = 0;
    std::uint32_t openAfter = 1;
    // Busy until the watchdog has seen the hang start, then, in the background, until it has seen
    // it end.
    QTimer::singleShot(0, [&] {
        keepGuiThreadBusyUntil([&] { return watched.hangInProgress() != 0; });
        openBefore = watched.hangInProgress();
        // Turning foreground off in the shared record while the thread is still blocked moves the
        // open hang into the background.
        watched.monitor.state().withRecord([](swc_state& record) { record.foreground = 0; });
        keepGuiThreadBusyUntil([&] { return watched.hangInProgress() == 0; });
        openAfter = watched.hangInProgress();
    });
    // Returns once the posted callback and both of its waits have finished; the following 500 ms
    // give any late report time to reach the counter.
    runEventLoop(std::chrono::milliseconds(10));
    runEventLoop(std::chrono::milliseconds(500));
    EXPECT_EQ(openBefore, 1u);
    EXPECT_EQ(openAfter, 0u);
    EXPECT_EQ(watched.hangInProgress(), 0u);
    // No report at all: a hang that ends in the background is dropped, not delivered.
    EXPECT_EQ(watched.hangs, 0);
}

TEST(HangWatchdog, HeartbeatRunsUntilStopped)
{
    WatchedMonitor watched;
    auto heartbeat = [&] {
        return watched.monitor.state().withRecord([](const swc_state& record) { return record.heartbeat_uptime_ms; });
    };
    // heartbeat_uptime_ms turns nonzero once the watchdog thread has written a heartbeat.
    EXPECT_TRUE(eventually([&] { return heartbeat() != 0; }));
    EXPECT_GT(watched.monitor.state().snapshot().memoryFootprintBytes, 0u);
    // The thread ends at its next pass; a heartbeat it was writing is written by then.
    watched.watchdog->stop();
    // Waits until the named thread is gone from /proc, so the heartbeat read next is final.
    EXPECT_TRUE(eventually([] { return !watchdogThreadRuns(); }));
    const std::uint64_t last = heartbeat();
    // After 1200 ms the heartbeat must be unchanged, so no write happened after the stop.
    std::this_thread::sleep_for(std::chrono::milliseconds(1200));
    EXPECT_EQ(heartbeat(), last);
}

} // namespace
} // namespace SkerrowKit
