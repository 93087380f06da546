#include "FrontState.h"

#include <gtest/gtest.h>

#include <vector>

using namespace SkerrowKit;

namespace {

class FixedClock final : public SkerrowClock {
public:
    QDateTime now() const override { return QDateTime::fromMSecsSinceEpoch(1'700'000'000'000, Qt::UTC); }
    std::uint64_t uptimeMilliseconds() const override { return 42; }
};

struct RecordingMonitor final : CaptureMonitor {
    std::vector<CaptureLaunchState> launches;
    std::vector<Breadcrumb> breadcrumbs;
    std::vector<QString> sessions;
    int installs = 0;
    int uninstalls = 0;
    void writeLaunchState(const CaptureLaunchState& state) override { launches.push_back(state); }
    void installHandlers() override { ++installs; }
    void appendBreadcrumb(const Breadcrumb& breadcrumb) override { breadcrumbs.push_back(breadcrumb); }
    void setSessionID(const QString& id) override { sessions.push_back(id); }
    void uninstall() override { ++uninstalls; }
};

struct RecordingWatchdog final : CaptureWatchdog {
    int stops = 0;
    void stop() override { ++stops; }
};

struct RecordingFactory final : CaptureFactory {
    int monitorsMade = 0;
    std::shared_ptr<RecordingMonitor> monitor;
    std::shared_ptr<RecordingWatchdog> watchdog;
    HangSettings settings;
    std::function<void(const HangRecord&)> onHang;
    std::shared_ptr<CaptureMonitor> makeMonitor(const SkerrowConfiguration&) override
    {
        ++monitorsMade;
        monitor = std::make_shared<RecordingMonitor>();
        return monitor;
    }
    std::shared_ptr<CaptureWatchdog> makeWatchdog(const std::shared_ptr<CaptureMonitor>&, HangSettings given,
        std::function<void(const HangRecord&)> callback) override
    {
        settings = given;
        onHang = std::move(callback);
        watchdog = std::make_shared<RecordingWatchdog>();
        return watchdog;
    }
};

struct Fixture {
    std::shared_ptr<RecordingFactory> factory = std::make_shared<RecordingFactory>();
    std::shared_ptr<FrontState> front;
    std::shared_ptr<CommandChannel> channel = std::make_shared<CommandChannel>();
    SkerrowConfiguration configuration;

    explicit Fixture(bool consent)
        : front(FrontState::make(consent, std::make_shared<FixedClock>(), factory))
    {
    }
    void start(std::int64_t generation)
    {
        front->withValues([&](FrontState::Values& values) {
            front->startCapture(values, configuration, DeviceInfo {}, generation, channel);
        });
    }
    std::vector<Command> drained()
    {
        std::vector<Command> commands;
        while (auto pending = channel->tryNext())
            commands.push_back(pending->command);
        return commands;
    }
    FeedbackDiagnostics feedback(bool including)
    {
        return front->withValues(
            [&](const FrontState::Values& values) { return front->feedbackDiagnostics(values, including).first; });
    }
};

QString nameOf(int index)
{
    return "step." + QString::number(index);
}

TEST(ActivityRing, KeepsTheLastHundredOldestFirst)
{
    ActivityRing ring;
    const QDateTime at = QDateTime::fromMSecsSinceEpoch(5, Qt::UTC);
    for (int i = 1; i <= 101; ++i)
        ring.append(nameOf(i), "", at);
    const std::vector<Breadcrumb> entries = ring.entries();
    ASSERT_EQ(entries.size(), 100u);
    EXPECT_EQ(entries.front().name, nameOf(2));
    EXPECT_EQ(entries.back().name, nameOf(101));
    EXPECT_EQ(ring.recorded, 101);
    EXPECT_EQ(entries.back().wallMs, 5u);
}

TEST(FrontState, SharedFeedbackCarriesOnlyWhatWasRecordedSinceSharingBegan)
{
    struct Case {
        int recordedSince;
        std::size_t expected;
    };
    for (const Case c : { Case { 0, 0 }, Case { 3, 3 }, Case { 120, 100 } }) {
        Fixture fixture(false);
        for (int i = 0; i < 250; ++i)
            fixture.front->breadcrumb(nameOf(i));
        fixture.front->changeConsent(true, nullptr);
        for (int i = 0; i < c.recordedSince; ++i)
            fixture.front->breadcrumb("new." + QString::number(i));
        const FeedbackDiagnostics shared = fixture.feedback(false);
        EXPECT_EQ(shared.kind, FeedbackDiagnostics::Kind::shared);
        ASSERT_EQ(shared.breadcrumbs.size(), c.expected) << c.recordedSince;
        if (c.expected > 0)
            EXPECT_EQ(shared.breadcrumbs.back().name, "new." + QString::number(c.recordedSince - 1));
        if (c.recordedSince > 0 && std::size_t(c.recordedSince) == c.expected)
            EXPECT_EQ(shared.breadcrumbs.front().name, "new.0");
    }
}

TEST(FrontState, FeedbackWithConsentOffIsIncludedOnlyWhenAsked)
{
    Fixture fixture(false);
    fixture.front->breadcrumb("a");
    fixture.front->withValues([](FrontState::Values& values) {
        values.identifiedAccount = SkerrowAccount("acc", false);
        values.sessionID = "session";
    });
    const FeedbackDiagnostics included = fixture.feedback(true);
    EXPECT_EQ(included.kind, FeedbackDiagnostics::Kind::included);
    EXPECT_EQ(included.breadcrumbs.size(), 1u);
    EXPECT_EQ(included.account, SkerrowAccount("acc", false));
    EXPECT_TRUE(included.sessionID.isEmpty());
    const FeedbackDiagnostics withheld = fixture.feedback(false);
    EXPECT_EQ(withheld.kind, FeedbackDiagnostics::Kind::withheld);
    EXPECT_TRUE(withheld.breadcrumbs.empty());
}

TEST(FrontState, ConsentChangesMoveTheGenerationAndAlwaysTellTheWorker)
{
    Fixture fixture(true);
    fixture.front->breadcrumb("before");
    EXPECT_EQ(fixture.front->changeConsent(true, fixture.channel.get()), 0) << "no change";
    EXPECT_EQ(fixture.front->withValues([](const FrontState::Values& v) { return v.sharingSince; }), 0);
    EXPECT_EQ(fixture.front->changeConsent(false, fixture.channel.get()), 1);
    EXPECT_EQ(fixture.front->changeConsent(true, fixture.channel.get()), 2);
    EXPECT_EQ(fixture.front->withValues([](const FrontState::Values& v) { return v.sharingSince; }), 1);
    const std::vector<Command> commands = fixture.drained();
    ASSERT_EQ(commands.size(), 3u);
    const QDateTime at = FixedClock().now();
    EXPECT_EQ(*commands[0].as<Command::SetConsent>(), (Command::SetConsent { true, 0, at }));
    EXPECT_EQ(*commands[1].as<Command::SetConsent>(), (Command::SetConsent { false, 1, at }));
    EXPECT_EQ(*commands[2].as<Command::SetConsent>(), (Command::SetConsent { true, 2, at }));
}

TEST(FrontState, CaptureStartsOnlyForTheCurrentGenerationAndOnce)
{
    Fixture fixture(true);
    fixture.configuration.hangThresholdMs = 20;
    fixture.configuration.hangSampleMs = 10;
    fixture.front->sessionChanged("s1", std::nullopt);
    fixture.start(0);
    ASSERT_EQ(fixture.factory->monitorsMade, 1);
    EXPECT_EQ(fixture.factory->monitor->installs, 1);
    ASSERT_EQ(fixture.factory->monitor->launches.size(), 1u);
    EXPECT_EQ(fixture.factory->monitor->launches[0].sessionID, "s1");
    EXPECT_EQ(fixture.factory->monitor->launches[0].launchUptimeMs, 42u);
    EXPECT_EQ(fixture.factory->settings.thresholdMs, 50u);
    EXPECT_EQ(fixture.factory->settings.sampleMs, 20u);
    fixture.start(0);
    EXPECT_EQ(fixture.factory->monitorsMade, 1) << "second start while running";

    const auto monitor = fixture.factory->monitor;
    const auto watchdog = fixture.factory->watchdog;
    const auto onHang = fixture.factory->onHang;
    onHang(HangRecord { 300, {} });
    EXPECT_EQ(fixture.drained().size(), 1u) << "hang under current consent";
    fixture.front->changeConsent(false, nullptr);
    EXPECT_EQ(watchdog->stops, 1);
    EXPECT_EQ(monitor->uninstalls, 1);
    fixture.front->changeConsent(true, nullptr);
    onHang(HangRecord { 300, {} });
    EXPECT_TRUE(fixture.drained().empty()) << "hang from before the withdrawal";
    fixture.start(0);
    EXPECT_EQ(fixture.factory->monitorsMade, 1) << "older generation";
    fixture.start(2);
    EXPECT_EQ(fixture.factory->monitorsMade, 2);

    Fixture off(false);
    off.start(0);
    Fixture noHandlers(true);
    noHandlers.configuration.installCrashHandlers = false;
    noHandlers.start(0);
    EXPECT_EQ(off.factory->monitorsMade + noHandlers.factory->monitorsMade, 0);
}

TEST(FrontState, BreadcrumbsAndSessionsReachTheRunningMonitor)
{
    Fixture fixture(true);
    fixture.start(0);
    const QString longName(200, QLatin1Char('n'));
    fixture.front->breadcrumb(longName);
    fixture.front->sessionChanged("s2", SkerrowAccount("acc", true));
    const auto ringEntries
        = fixture.front->withValues([](const FrontState::Values& v) { return v.activity.entries(); });
    ASSERT_EQ(ringEntries.size(), 1u);
    EXPECT_EQ(ringEntries[0].name, longName.left(128));
    ASSERT_EQ(fixture.factory->monitor->breadcrumbs.size(), 1u);
    EXPECT_EQ(fixture.factory->monitor->breadcrumbs[0].name, longName) << "the mapped ring cuts on its own";
    EXPECT_EQ(fixture.factory->monitor->breadcrumbs[0].wallMs, ringEntries[0].wallMs);
    EXPECT_EQ(fixture.factory->monitor->sessions, std::vector<QString> { "s2" });
}

TEST(FrontState, WithoutCaptureNothingIsMade)
{
    const auto front = FrontState::make(true, std::make_shared<FixedClock>(), nullptr);
    const SkerrowConfiguration configuration;
    front->withValues([&](FrontState::Values& values) {
        front->startCapture(values, configuration, DeviceInfo {}, 0, nullptr);
        EXPECT_EQ(values.monitor, nullptr);
    });
}

} // namespace
