/*
 * Tests of the worker's delivery path: back-off arithmetic, the tick timer, how pending events,
 * retries and push-backs set the next tick, splitting a batch that is too large, reports of lost
 * records, consent, the kill switch, the remote config cache, and the privacy outbox's identity
 * updates. It ends with a wire check against a Connect server. Most tests drive a WorkerHarness,
 * which hands Commands to a Worker over a scripted transport. That transport uses up one queued
 * answer per call and records every request, while WorkerProbe reads the worker's internal state.
 * DeliveryTest begins each test with the start-up drain delivered, so counts and recorded requests
 * start from nothing.
 */
#include "WorkerTestSupport.h"

#include "ConnectTransport.h"
#include "HTTPTestServer.h"
#include "JournalTestSupport.h"
#include "ProtocRunner.h"
#include "TickTimer.h"

#include <QFileInfo>

#include <gtest/gtest.h>

#include <limits>
#include <sys/stat.h>
#include <thread>

using namespace SkerrowKit;
using namespace std::chrono_literals;
namespace v1 = skerrow::v1;

namespace {

// An empty successful TrackResponse: one entry in a scripted answer queue, used up by one track
// call.
ScriptedTransport::Result<v1::TrackResponse> answered()
{
    return v1::TrackResponse();
}

// Forwards to a scripted transport, running `beforeTrack` as a Track call goes out.
struct InterruptingTransport final : SkerrowTransport {
    // The scripted transport that answers and records every call; all five calls are passed on to
    // it.
    std::shared_ptr<ScriptedTransport> inner;
    // Runs before the Track request is handed on, so a test can change worker state between the
    // request being built and its answer arriving.
    std::function<void()> beforeTrack;

    explicit InterruptingTransport(std::shared_ptr<ScriptedTransport> scripted)
        : inner(std::move(scripted))
    {
    }
    QFuture<TransportResult<v1::TrackResponse>> track(const v1::TrackRequest& request) override
    {
        if (beforeTrack)
            beforeTrack();
        return inner->track(request);
    }
    QFuture<TransportResult<v1::ReportCrashResponse>> reportCrash(const v1::ReportCrashRequest& request) override
    {
        return inner->reportCrash(request);
    }
    QFuture<TransportResult<v1::GetConfigResponse>> getConfig(const v1::GetConfigRequest& request) override
    {
        return inner->getConfig(request);
    }
    QFuture<TransportResult<v1::StartFeedbackResponse>> startFeedback(const v1::StartFeedbackRequest& request) override
    {
        return inner->startFeedback(request);
    }
    QFuture<TransportResult<v1::SubmitFeedbackResponse>> submitFeedback(
        const v1::SubmitFeedbackRequest& request) override
    {
        return inner->submitFeedback(request);
    }
};

// Reuses JournalEntry's attribute lookup on a wire event by wrapping the event in an entry with no
// other content.
QString attributeOf(const v1::Event& event, const char* key)
{
    return JournalEntry { {}, event, std::nullopt }.attribute(key);
}

// Event IDs in request order, for comparing which records a request carried.
std::vector<std::string> eventIDs(const v1::TrackRequest& request)
{
    std::vector<std::string> ids;
    for (const v1::Event& event : request.events())
        ids.push_back(event.event_id());
    return ids;
}

// A policy under which advertising and personalization are both permitted.
CollectionPolicy advertisingPolicy()
{
    // With the consent requirement off, the tests treat advertising identifiers as permitted. A
    // default CollectionPolicy serves as the not-permitted case.
    CollectionPolicy policy;
    policy.advertisingConsentRequired = false;
    return policy;
}

class DeliveryTest : public ::testing::Test {
protected:
    WorkerHarness h;
    // What the start-up drain sent: the installation's identity update and its first events.
    std::vector<v1::TrackRequest> startRequests;

    QDateTime now() const { return h.clock->now(); }
    const Worker& worker() const { return *h.worker; }

    // Starts with the identity update and the start-up events delivered; nothing sent since.
    void startDelivered(Worker::Account account = {})
    {
        // The worker is made here only if the test has not made one. Tests that set h.channel or
        // h.otherTransport first rely on make picking them up.
        if (!h.worker)
            h.make(true, std::move(account));
        // One answer for the identity update and one for the start-up events. The asserts check
        // that both were used and nothing stays pending.
        h.transport->trackAnswers = { answered(), answered() };
        h.handle(Command::Start {});
        ASSERT_EQ(h.counts(), (PendingCounts { 0, 0 }));
        ASSERT_TRUE(h.transport->trackAnswers.empty());
        // Moves the start-up requests aside so later checks of tracked see only what the test
        // itself caused.
        startRequests = std::exchange(h.transport->tracked, {});
    }
    // Each event carries the fake clock's current time, so advancing the clock ages what is
    // pending.
    void track(const QString& name = "app.background") { h.handle(Command::Track { name, {}, "", now() }); }
    void flush()
    {
        Command::Flush flush;
        h.handle(flush);
    }
    // Hands the worker the tick its timer yields once the armed moment has come.
    void tickWhenDue()
    {
        // tickAt is the moment the worker armed its timer for. Handling Tick only once that moment
        // has passed on the fake clock stands in for the real timer firing.
        const std::optional<QDateTime> at = WorkerProbe::tickAt(worker());
        if (at && *at <= now())
            h.handle(Command::Tick {});
    }
};

TEST(Backoff, DelaysGrowToTheCapAndYieldToALongerPushback)
{
    const struct {
        int attempt;
        double jitter;
        std::optional<std::chrono::milliseconds> pushback;
        double seconds;
    } cases[] = {
        { 1, 0, std::nullopt, 0.5 },
        { 0, 0, std::nullopt, 0.5 },
        { 3, 0.5, std::nullopt, 4 },
        { 6, -3, std::nullopt, 16 },
        { 7, 0.999999, std::nullopt, 89.99994 },
        { 16, 1.0, std::nullopt, 89.99994 },
        { 16, 0.5, std::nullopt, 60 },
        { 1, 0, 7200s, 3600 },
        { 12, 0.5, 7200s, 3600 },
        { 5, 1.0, 2s, 23.999984 },
        { 1, 0, 2500ms, 2.5 },
    };
    for (const auto& c : cases) {
        const Backoff backoff { c.attempt };
        EXPECT_NEAR(backoff.delay(c.pushback, c.jitter).count(), c.seconds, 1e-9)
            << "attempt " << c.attempt << ", jitter " << c.jitter;
    }

    // Seventeen failures leave the attempt at 16, so the count is capped.
    Backoff failing;
    for (int i = 0; i < 17; ++i)
        failing.failed();
    EXPECT_EQ(failing.attempt, 16);
}

// Takes what the channel holds until `count` commands have come (or the hang ceiling has passed),
// then what else comes within `more`: a tick too many would come right after the one expected.
std::vector<CommandChannel::Pending> ticksAfter(
    CommandChannel& channel, std::size_t count, std::chrono::milliseconds more = 200ms)
{
    std::vector<CommandChannel::Pending> taken;
    const auto takeFor = [&](std::chrono::steady_clock::time_point end, std::size_t enough) {
        while (taken.size() < enough && std::chrono::steady_clock::now() < end) {
            // Drains everything queued before sleeping, so a burst of ticks is counted in full.
            while (auto pending = channel.tryNext())
                taken.push_back(std::move(*pending));
            std::this_thread::sleep_for(5ms);
        }
    };
    takeFor(std::chrono::steady_clock::now() + HTTPKit::testHangCeiling, count);
    // With an expected count of zero the first phase ends at once, and only this window runs,
    // watching 200 ms for a tick that must not come.
    takeFor(std::chrono::steady_clock::now() + more, std::numeric_limits<std::size_t>::max());
    return taken;
}

// Arming again replaces the earlier moment, so only the last one can tick. Moving it an hour out
// leaves no tick within the window and the timer still pending.
TEST(TickTimer, YieldsOneTickForTheLastMomentArmed)
{
    const struct {
        const char* label;
        std::vector<std::chrono::milliseconds> arms;
        bool cancelled;
        std::size_t ticks;
    } cases[] = {
        { "one moment", { 20ms }, false, 1 },
        { "a moment already past", { -5s }, false, 1 },
        { "moved sooner", { 1h, 20ms }, false, 1 },
        { "moved later", { 20ms, 1h }, false, 0 },
        { "the same moment again and again", { 30ms, 30ms, 30ms }, false, 1 },
        { "cancelled", { 20ms }, true, 0 },
    };
    for (const auto& c : cases) {
        auto channel = std::make_shared<CommandChannel>();
        TickTimer timer;
        for (const auto delay : c.arms)
            timer.arm(delay, channel);
        if (c.cancelled)
            timer.cancel();
        const auto taken = ticksAfter(*channel, c.ticks);
        EXPECT_EQ(taken.size(), c.ticks) << c.label;
        for (const auto& pending : taken) {
            EXPECT_TRUE(std::holds_alternative<Command::Tick>(pending.command.value)) << c.label;
            EXPECT_EQ(pending.cost, 0) << c.label;
        }
        // Pending means armed and not yet fired. That holds only when the last moment lies beyond
        // the window and no cancel came.
        EXPECT_EQ(timer.isPending(), !c.cancelled && c.ticks == 0) << c.label;
    }

    // Without a channel nothing is armed; after a cancel the timer can be armed again.
    TickTimer timer;
    // A null channel leaves nothing armed, so nothing is pending.
    timer.arm(0ms, nullptr);
    EXPECT_FALSE(timer.isPending());
    auto channel = std::make_shared<CommandChannel>();
    timer.arm(1h, channel);
    timer.cancel();
    timer.arm(10ms, channel);
    EXPECT_EQ(ticksAfter(*channel, 1).size(), 1u);
}

TEST_F(DeliveryTest, TheTickIsArmedForTheNextMomentDeliveryIsDue)
{
    startDelivered();
    EXPECT_FALSE(WorkerProbe::tickAt(worker())) << "nothing pending, no retry";
    EXPECT_FALSE(WorkerProbe::tickPending(worker()));

    // One pending event arms the tick ten seconds after it arrived.
    const QDateTime first = now();
    track();
    EXPECT_EQ(WorkerProbe::tickAt(worker()), first.addSecs(10));
    EXPECT_TRUE(WorkerProbe::tickPending(worker()));
    // After the clock moves, 98 more events leave the deadline at first + 10 s, so it counts from
    // the oldest pending event, not the newest.
    h.advance();
    for (int i = 0; i < 98; ++i)
        track();
    EXPECT_EQ(WorkerProbe::tickAt(worker()), first.addSecs(10)) << "99 pending";
    h.advance();
    track();
    EXPECT_EQ(WorkerProbe::tickAt(worker()), now()) << "the 100th is due at once";

    // A retryable failure with a 120-second push-back makes retryAt now + 120 s. Tracking
    // afterwards does not pull the tick earlier.
    h.transport->trackAnswers = { ScriptedTransport::Failure::retryable(120s) };
    flush();
    const QDateTime retry = now().addSecs(120);
    EXPECT_EQ(WorkerProbe::retryAt(worker()), retry);
    track();
    EXPECT_EQ(WorkerProbe::tickAt(worker()), retry) << "a retry time wins over what is pending";

    h.transport->trackAnswers = { answered(), answered() };
    flush();
    EXPECT_EQ(h.counts(), (PendingCounts { 0, 0 }));
    EXPECT_FALSE(WorkerProbe::tickAt(worker()));
    EXPECT_FALSE(WorkerProbe::tickPending(worker()));
}

TEST_F(DeliveryTest, RetryableFailuresBackOffAndAFlushSendsAnyway)
{
    startDelivered();
    track();
    h.transport->trackAnswers = { ScriptedTransport::Failure::retryable() };
    const QDateTime failedAt = now();
    flush();
    // The first failure is attempt 1: 0.5 s × (1 + 2 × jitter), with jitter in [0, 1), lies in
    // [500, 1500) ms.
    EXPECT_EQ(WorkerProbe::backoff(worker()).attempt, 1);
    ASSERT_TRUE(WorkerProbe::retryAt(worker()));
    const qint64 waited = failedAt.msecsTo(*WorkerProbe::retryAt(worker()));
    EXPECT_GE(waited, 500);
    EXPECT_LT(waited, 1500);
    EXPECT_EQ(h.counts(), (PendingCounts { 1, 0 })) << "the batch stays";

    // A push-back keeps timer-driven delivery quiet even with a batch due.
    h.transport->trackAnswers = { ScriptedTransport::Failure::retryable(10min) };
    flush();
    const QDateTime retry = *WorkerProbe::retryAt(worker());
    EXPECT_EQ(retry, now().addSecs(600));
    track();
    h.advance(11s);
    h.transport->tracked.clear();
    // Eleven seconds on, the new event's 10-second deadline has passed, yet a tick sends nothing
    // and the tick stays armed for the retry time.
    h.handle(Command::Tick {});
    EXPECT_TRUE(h.transport->tracked.empty());
    EXPECT_EQ(WorkerProbe::tickAt(worker()), retry);

    // A flush does not wait; its answer ends the back-off.
    h.transport->trackAnswers = { answered() };
    // A flush ignores the retry time. Its one request carries both pending events, and its answer
    // resets the attempt count to 0.
    flush();
    ASSERT_EQ(h.transport->tracked.size(), 1u);
    EXPECT_EQ(h.transport->tracked[0].events_size(), 2);
    EXPECT_EQ(WorkerProbe::backoff(worker()).attempt, 0);
    EXPECT_FALSE(WorkerProbe::retryAt(worker()));
    EXPECT_EQ(h.counts(), (PendingCounts { 0, 0 }));

    // With no answers scripted, each of these flushes has to fail for the attempt to reach its cap
    // of 16 after 17 rounds.
    for (int i = 0; i < 17; ++i) {
        track();
        flush();
    }
    EXPECT_EQ(WorkerProbe::backoff(worker()).attempt, 16);
}

TEST_F(DeliveryTest, ABatchTooLargeGoesOutOneByOneAndOnlyTheOversizeRecordIsLost)
{
    startDelivered();
    for (int i = 0; i < 100; ++i)
        track();
    using Failure = ScriptedTransport::Failure;
    // The 100-event batch is refused as too large, so records go out one per request. The first is
    // accepted, the second is too large on its own and is dropped, and the drain stops there.
    h.transport->trackAnswers = { Failure::tooLarge(), answered(), Failure::tooLarge() };
    flush();

    const auto& sent = h.transport->tracked;
    ASSERT_EQ(sent.size(), 3u);
    ASSERT_EQ(sent[0].events_size(), 100);
    EXPECT_EQ(eventIDs(sent[1]), std::vector { sent[0].events(0).event_id() });
    EXPECT_EQ(eventIDs(sent[2]), std::vector { sent[0].events(1).event_id() });

    // 99 entries: the 98 events neither delivered nor dropped, plus the drop record.
    const auto entries = h.journal();
    ASSERT_EQ(entries.size(), 99u) << "98 events and the drop";
    EXPECT_EQ(entries.back().name(), "app.telemetry_dropped");
    EXPECT_EQ(entries.back().attribute("count"), "1");
    EXPECT_EQ(entries.back().attribute("reason"), "too_large");

    // The drain ended early, so the next one still sends one record per request.
    h.transport->trackAnswers = { answered() };
    // One answer delivers the third event alone. The fourth, also sent alone, finds no answer left
    // and fails retryably, making five requests in all.
    flush();
    ASSERT_EQ(sent.size(), 5u) << "one answered, then a retryable failure";
    EXPECT_EQ(eventIDs(sent[3]), std::vector { sent[0].events(2).event_id() });
    EXPECT_EQ(eventIDs(sent[4]), std::vector { sent[0].events(3).event_id() });
}

TEST_F(DeliveryTest, ChannelRefusalsAreReportedOnceAndALostReportOfLossesIsNotReportedAgain)
{
    // A channel holding one command: of six Track yields, five are refused and counted as dropped.
    h.channel = std::make_shared<CommandChannel>(1, CommandChannel::defaultMaxBytes);
    startDelivered();
    for (int i = 0; i < 6; ++i)
        h.channel->yield(Command::Track { "app.background", {}, "", now() });
    ASSERT_EQ(h.channel->budget().dropped, 5);

    h.transport->trackAnswers = { ScriptedTransport::Failure::permanent("refused") };
    // The flush turns the count into one app.telemetry_dropped event and resets the budget to 0. A
    // permanent refusal retires that event without recording another loss for it, so nothing stays
    // pending.
    flush();
    EXPECT_EQ(h.channel->budget().dropped, 0);
    ASSERT_EQ(h.transport->tracked.size(), 1u);
    const v1::TrackRequest& sent = h.transport->tracked[0];
    ASSERT_EQ(sent.events_size(), 1);
    EXPECT_EQ(sent.events(0).name(), "app.telemetry_dropped");
    EXPECT_EQ(attributeOf(sent.events(0), "count"), "5");
    EXPECT_EQ(attributeOf(sent.events(0), "reason"), "ingress_capacity");
    EXPECT_EQ(h.counts(), (PendingCounts { 0, 0 })) << "retired, and its loss not recorded";
}

TEST_F(DeliveryTest, ABatchStripsTheIdentifiersAndLeavesOutWhatDoesNotDecode)
{
    startDelivered();
    // The start-up batch: only the consent signals travel with events.
    ASSERT_EQ(startRequests.size(), 2u);
    // Index 0 is the identity update and index 1 the start-up event batch.
    const v1::Client& client = startRequests[1].client();
    EXPECT_FALSE(client.identity_update());
    EXPECT_EQ(client.platform(), v1::PLATFORM_LINUX);
    v1::Identifiers expected;
    *expected.mutable_consent() = CollectionPolicy().proto();
    EXPECT_EQ(client.identifiers().SerializeAsString(), expected.SerializeAsString());
    // sent_at is stamped from the fake clock at sending time.
    EXPECT_EQ(client.sent_at().seconds(), now().toSecsSinceEpoch());

    // A report that does not decode is left out and not counted.
    h.handle(Command::Error { "0191b2c3-d4e5-7f60-8a9b-0c1d2e3f4a5b", "E", "m", "", true, now() });
    ASSERT_EQ(h.transport->reported.size(), 1u) << "the error's own drain";
    h.transport->reported.clear();
    // A second EventQueue over the worker's queue directory appends to the current session a raw
    // report record that the test expects not to decode.
    EventQueue raw(h.directory + "/queue", std::int64_t(1) << 30, 24h);
    raw.open(h.worker->sessions().current.id, {});
    raw.write(EventQueue::RecordKind::report, QByteArray("\x0a\xff", 2), false);
    // Under a permanent refusal, the request holds one report, the raw record left out of it. The
    // journal's single drop record counts 1 with reason rejected.
    h.transport->reportAnswers = { ScriptedTransport::Failure::permanent("no") };
    flush();
    ASSERT_EQ(h.transport->reported.size(), 1u);
    EXPECT_EQ(h.transport->reported[0].reports_size(), 1);
    const auto entries = h.journal();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].attribute("count"), "1") << "the undecodable report is not counted";
    EXPECT_EQ(entries[0].attribute("reason"), "rejected");
}

TEST_F(DeliveryTest, AnAnswerAfterConsentWasWithdrawnRetiresNothing)
{
    auto interrupting = std::make_shared<InterruptingTransport>(h.transport);
    h.otherTransport = interrupting;
    startDelivered();
    track();
    track();
    // Consent is withdrawn after the request is built but before its answer, so the answer retires
    // nothing and both events stay pending.
    interrupting->beforeTrack = [this] { h.front->changeConsent(false, nullptr); };
    h.transport->trackAnswers = { answered() };
    flush();
    EXPECT_EQ(h.transport->tracked.size(), 1u);
    EXPECT_EQ(h.counts(), (PendingCounts { 2, 0 }));
}

TEST_F(DeliveryTest, TheKillSwitchEmptiesTheJournalAndCountsWhatItHeld)
{
    h.make();
    h.transport->trackAnswers = { answered() }; // the identity update only
    h.handle(Command::Start {});
    for (int i = 0; i < 4; ++i)
        track();
    // Seven pending: the three start-up events (app.install, app.launch and app.session_start, as
    // the wire test shows) plus four tracked.
    ASSERT_EQ(h.counts(), (PendingCounts { 7, 0 }));
    v1::GetConfigResponse off;
    off.set_disabled(true);
    h.transport->configAnswers = { off, off };
    // Handling the error fetches config, which answers disabled. The journal is removed, and
    // droppedByKillSwitch records 8, one more than the seven pending before.
    h.handle(Command::Error { "0191b2c3-d4e5-7f60-8a9b-0c1d2e3f4a5b", "E", "m", "", true, now() });

    EXPECT_FALSE(h.worker->hasJournal());
    EXPECT_TRUE(h.journal().empty());
    auto state = [this] {
        return h.front->withValues([](const auto& values) {
            return std::tuple { values.disabled, values.droppedByKillSwitch };
        });
    };
    EXPECT_EQ(state(), std::tuple(true, std::int64_t(8)));
    // The disabled flag is written to config.json, so it is read back without a fetch.
    EXPECT_TRUE(ConfigCache { h.directory + "/config.json" }.load().disabled) << "it survives the launch";

    // A second trip finds no journal.
    h.advance(2h);
    const int calls = h.transport->configCalls;
    h.handle(Command::Foreground { now() });
    EXPECT_EQ(h.transport->configCalls, calls + 1);
    EXPECT_EQ(state(), std::tuple(true, std::int64_t(0)));
}

TEST(WorkerRemoteConfig, AFetchHappensOnlyOnceTheCacheHasExpired)
{
    const QDateTime start(QDate(2026, 12, 1), QTime(9, 0), Qt::UTC);
    const struct {
        const char* label;
        std::optional<QDateTime> fetchedAt;
        bool fetches;
    } cases[] = {
        { "10 minutes old", start.addSecs(-600), false },
        { "2 hours old", start.addSecs(-7200), true },
        { "fetched in the future", start.addSecs(3600), false },
        { "no fetch time", std::nullopt, true },
    };
    for (const auto& c : cases) {
        WorkerHarness h;
        RemoteConfig cached;
        // hangSampleMs is 900 in the cache and 4000 in the answer, so its value shows which config
        // is in use.
        cached.hangSampleMs = 900;
        cached.fetchedAt = c.fetchedAt;
        QDir().mkpath(h.directory);
        ConfigCache { h.directory + "/config.json" }.save(cached);
        v1::GetConfigResponse answer;
        // A negative TTL in the answer; the config in use then holds 3600 s instead.
        answer.set_ttl_seconds(-5);
        answer.mutable_crash()->set_hang_sample_ms(4000);
        h.transport->configAnswers = { answer };
        h.transport->trackAnswers = { answered() };
        h.make();
        h.handle(Command::Start {});
        EXPECT_EQ(h.transport->configCalls, c.fetches ? 1 : 0) << c.label;

        const RemoteConfig inUse = WorkerProbe::config(*h.worker);
        EXPECT_EQ(inUse.hangSampleMs, c.fetches ? 4000 : 900) << c.label;
        EXPECT_EQ(h.front->withValues([](const auto& values) { return values.config; }), inUse) << c.label;
        if (!c.fetches)
            continue;
        EXPECT_EQ(inUse.ttlSeconds, 3600) << c.label;
        EXPECT_EQ(inUse.fetchedAt, h.clock->now()) << c.label;
        const QString path = h.directory + "/config.json";
        EXPECT_EQ(ConfigCache { path }.load(), inUse) << c.label;
        // The saved cache file is readable and writable by its owner only (mode 0600).
        struct stat info { };
        ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0600u) << c.label;
    }

    // Before start-up has an installation identifier nothing is fetched.
    WorkerHarness h;
    h.make();
    h.handle(Command::Foreground { h.clock->now() });
    EXPECT_EQ(h.transport->configCalls, 0);
}

TEST(ConfigCacheFile, EveryRequiredKeyMustHoldItsType)
{
    // Left without its closing brace, so cases can append keys or the brace itself.
    const QByteArray complete = R"({"disabled":false,"minSupportedVersion":"1.4","eventSampleRate":0.25,)"
                                R"("allowedEventNames":["app.launch"],"hangThresholdMs":300,"hangSampleMs":2500,)"
                                R"("reportBackgroundOOM":true,"ttlSeconds":600)";
    RemoteConfig expected;
    expected.minSupportedVersion = "1.4";
    expected.eventSampleRate = 0.25;
    expected.allowedEventNames = { "app.launch" };
    expected.hangThresholdMs = 300;
    expected.hangSampleMs = 2500;
    expected.reportBackgroundOOM = true;
    expected.ttlSeconds = 600;
    RemoteConfig fetched = expected;
    // fetchedAt is read as seconds after 2001-01-01 00:00 UTC: 100.25 s is 00:01:40.250.
    fetched.fetchedAt = QDateTime(QDate(2001, 1, 1), QTime(0, 1, 40, 250), Qt::UTC);
    RemoteConfig wholeRate = expected;
    wholeRate.eventSampleRate = 1;

    // An unknown key is ignored and a null fetch time counts as none. An integer may be written as
    // 600.0 but not as 1.5, and the sample rate accepts a whole number. A missing required key, a
    // wrong type, a non-object or broken JSON all give nullopt.
    const struct {
        const char* label;
        QByteArray json;
        std::optional<RemoteConfig> config;
    } cases[] = {
        { "complete", complete + "}", expected },
        { "with a fetch time", complete + R"(,"fetchedAt":100.25})", fetched },
        { "a null fetch time", complete + R"(,"fetchedAt":null})", expected },
        { "an unknown key", complete + R"(,"colour":"blue"})", expected },
        { "an integral number written with a fraction", QByteArray(complete).replace("600", "600.0") + "}", expected },
        { "a whole sample rate", QByteArray(complete).replace("0.25", "1") + "}", wholeRate },
        { "no hangSampleMs", QByteArray(complete).replace(R"("hangSampleMs":2500,)", "") + "}", std::nullopt },
        { "a fraction in an integer", QByteArray(complete).replace("2500", "1.5") + "}", std::nullopt },
        { "a string for a Boolean", QByteArray(complete).replace("true", R"("true")") + "}", std::nullopt },
        { "a name that is no string", QByteArray(complete).replace(R"("app.launch")", "7") + "}", std::nullopt },
        { "a fetch time that is no number", complete + R"(,"fetchedAt":"yesterday"})", std::nullopt },
        { "not an object", "[]", std::nullopt },
        { "not JSON", "{", std::nullopt },
    };
    for (const auto& c : cases)
        EXPECT_EQ(ConfigCache::decode(c.json), c.config) << c.label;

    // Encoding then decoding returns the same config, with and without a fetch time.
    EXPECT_EQ(ConfigCache::decode(*ConfigCache::encode(fetched)), fetched);
    EXPECT_EQ(ConfigCache::decode(*ConfigCache::encode(RemoteConfig())), RemoteConfig());

    // An unusable file reads as the defaults; a value without a JSON form keeps the old file.
    QTemporaryDir folder;
    const ConfigCache cache { folder.path() + "/config.json" };
    EXPECT_EQ(cache.load(), RemoteConfig()) << "no file";
    // A file holding a fraction where an integer belongs loads as the defaults, like a missing
    // file.
    writeBytes(cache.path, QByteArray(complete).replace("2500", "1.5") + "}");
    EXPECT_EQ(cache.load(), RemoteConfig());
    cache.save(expected);
    RemoteConfig unwritable = expected;
    unwritable.eventSampleRate = std::numeric_limits<double>::quiet_NaN();
    // NaN has no JSON number, so this save writes nothing. The load still returns the config saved
    // before it.
    cache.save(unwritable);
    EXPECT_EQ(cache.load(), expected);
}

// One identity update as the outbox keeps it.
struct Update {
    const char* install;
    const char* user;
    // True makes the update a grant, since clientOf sets both consent flags from it; false makes
    // it a revocation.
    bool adUserData;
};

// Each update carries the same advertising ID, so the cases differ only in install, user and
// consent.
v1::Client clientOf(const Update& update)
{
    v1::Client client;
    client.set_install_id(update.install);
    client.set_user_id(update.user);
    client.mutable_identifiers()->set_advertising_id("ad-1");
    client.mutable_identifiers()->mutable_consent()->set_ad_user_data(update.adUserData);
    client.mutable_identifiers()->mutable_consent()->set_ad_personalization(update.adUserData);
    return client;
}

TEST(WorkerIdentityDelivery, RefusalsGiveUpGrantsButNeverARevocation)
{
    using Failure = ScriptedTransport::Failure;
    // Each case gives the granted installs before sending and the queued answers. It then expects
    // sendPendingIdentities' result, the number of requests, the installs left pending, the
    // granted set after, how many identity_rejected drop records appear, and whether a retry time
    // is set. A refused or oversize grant is given up with a drop record. A refused revocation of
    // a granted install stays and blocks what follows it. With consent off, a refused update is
    // kept.
    const struct {
        const char* label;
        bool consent;
        std::vector<Update> updates;
        std::set<QString> granted;
        std::deque<ScriptedTransport::Result<v1::TrackResponse>> answers;
        bool result;
        int sent;
        std::vector<QString> pending;
        std::set<QString> grantedAfter;
        int drops;
        bool retry;
    } cases[] = {
        { "an empty outbox", true, {}, {}, {}, true, 0, {}, {}, 0, false },
        { "answered, then retryable", true, { { "a", "", true }, { "b", "", false } }, { "b" },
            { answered(), Failure::retryable() }, false, 2, { "b" }, { "a", "b" }, 0, true },
        { "answered revocation", true, { { "a", "", false } }, { "a" }, { answered() }, true, 1, {}, {}, 0, false },
        { "a refused grant is given up", true, { { "a", "", true }, { "b", "", true } }, {},
            { Failure::permanent("no"), answered() }, true, 2, {}, { "b" }, 1, false },
        { "a grant too large is given up", true, { { "a", "", true } }, { "a" }, { Failure::tooLarge() }, true, 1, {},
            { "a" }, 1, false },
        { "a refused revocation of a grant stays", true, { { "a", "", false }, { "b", "", true } }, { "a" },
            { Failure::permanent("no") }, false, 1, { "a", "b" }, { "a" }, 0, true },
        { "a refused revocation never granted is given up", true, { { "a", "", false } }, {},
            { Failure::permanent("no") }, true, 1, {}, {}, 1, false },
        { "consent off keeps a refused update", false, { { "a", "", true } }, {}, { Failure::permanent("no") }, false,
            1, { "a" }, {}, 0, true },
    };
    for (const auto& c : cases) {
        WorkerHarness h;
        h.make();
        h.transport->trackAnswers = { answered(), answered() };
        h.handle(Command::Start {});
        // Advertising is permitted, so an update may carry its identifiers.
        h.front->withValues([&](FrontState::Values& values) { values.policy = advertisingPolicy(); });
        PrivacyOutbox& outbox = WorkerProbe::outbox(*h.worker);
        // The granted set is seeded before storing, so a revocation can be of an install granted
        // earlier.
        outbox.state.granted = c.granted;
        for (const Update& update : c.updates)
            outbox.store(clientOf(update));
        h.transport->tracked.clear();
        h.transport->trackAnswers = c.answers;
        // Only journal entries added after this point are counted as drops.
        const std::size_t journaled = h.journal().size();
        if (!c.consent)
            h.front->withValues([](FrontState::Values& values) { values.consent = false; });

        EXPECT_EQ(WorkerProbe::sendPendingIdentities(*h.worker), c.result) << c.label;
        EXPECT_EQ(h.transport->tracked.size(), std::size_t(c.sent)) << c.label;
        for (const auto& request : h.transport->tracked) {
            EXPECT_TRUE(request.client().identity_update()) << c.label;
            EXPECT_EQ(request.events_size(), 0) << c.label;
        }
        std::vector<QString> pending;
        for (const auto& client : outbox.pending())
            pending.push_back(QString::fromStdString(client.install_id()));
        EXPECT_EQ(pending, c.pending) << c.label;
        EXPECT_EQ(outbox.state.granted, c.grantedAfter) << c.label;
        // The state reopened from disk equals the one in memory, so each change has been saved.
        EXPECT_EQ(PrivacyOutbox::open(h.directory).state, outbox.state) << c.label << ": saved";
        const auto entries = h.journal();
        int drops = 0;
        for (std::size_t i = journaled; i < entries.size(); ++i) {
            EXPECT_EQ(entries[i].name(), "app.telemetry_dropped") << c.label;
            EXPECT_EQ(entries[i].attribute("reason"), "identity_rejected") << c.label;
            EXPECT_EQ(entries[i].attribute("count"), "1") << c.label;
            ++drops;
        }
        EXPECT_EQ(drops, c.drops) << c.label;
        EXPECT_EQ(WorkerProbe::retryAt(*h.worker).has_value(), c.retry) << c.label;
    }
}

TEST_F(DeliveryTest, AnUpdateCarriesIdentifiersOnlyForThePermittedCurrentAccount)
{
    startDelivered();
    h.transport->trackAnswers = { answered() };
    // Identifies u-now as the current account. The answer is used up by the update this queues,
    // leaving the outbox empty.
    h.handle(Command::Identify { SkerrowAccount("u-now", false), {} });
    ASSERT_TRUE(WorkerProbe::outbox(*h.worker).pending().empty());
    const struct {
        const char* label;
        bool permitted;
        const char* user;
        bool reduced;
    } cases[] = {
        { "permitted, the identified account", true, "u-now", false },
        { "advertising not permitted", false, "u-now", true },
        { "an account no longer identified", true, "u-before", true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const CollectionPolicy policy = c.permitted ? advertisingPolicy() : CollectionPolicy();
        h.front->withValues([&](FrontState::Values& values) { values.policy = policy; });
        PrivacyOutbox& outbox = WorkerProbe::outbox(*h.worker);
        outbox.store(clientOf({ "a", c.user, true }));
        // Captured after storing, since the sent identifiers carry this revision.
        const std::int64_t revision = outbox.state.revision;
        h.transport->tracked.clear();
        h.transport->trackAnswers = { answered() };
        // The clock moves on so sent_at must come from the moment of sending.
        h.advance();
        EXPECT_TRUE(WorkerProbe::sendPendingIdentities(*h.worker)) << c.label;
        ASSERT_EQ(h.transport->tracked.size(), 1u) << c.label;
        const v1::Client& sent = h.transport->tracked[0].client();
        EXPECT_EQ(sent.sent_at().seconds(), now().toSecsSinceEpoch()) << c.label;
        v1::Identifiers expected;
        // The reduced form keeps the revision and the policy's consent, with both advertising
        // flags forced false and no advertising ID. The install is then not recorded as granted.
        if (c.reduced) {
            expected.set_revision(revision);
            *expected.mutable_consent() = policy.proto();
            expected.mutable_consent()->set_ad_user_data(false);
            expected.mutable_consent()->set_ad_personalization(false);
        } else {
            expected = clientOf({ "a", c.user, true }).identifiers();
            expected.set_revision(revision);
        }
        EXPECT_EQ(sent.identifiers().SerializeAsString(), expected.SerializeAsString()) << c.label;
        EXPECT_EQ(outbox.state.granted.contains("a"), !c.reduced) << c.label;
    }
}

TEST_F(DeliveryTest, AStoredIdentityNamesOnlyAnIdentifiedAccount)
{
    // The account here is remembered, not identified, so the stored update names no user.
    startDelivered(Worker::Account { Worker::Account::Source::remembered, SkerrowAccount("u-1", true) });
    ASSERT_FALSE(startRequests.empty());
    const v1::Client& stored = startRequests[0].client();
    EXPECT_TRUE(stored.identity_update());
    EXPECT_EQ(stored.platform(), v1::PLATFORM_LINUX);
    EXPECT_EQ(QString::fromStdString(stored.install_id()), *h.worker->installID());
    EXPECT_EQ(stored.user_id(), "");
    EXPECT_FALSE(stored.test_account());
    EXPECT_FALSE(stored.has_device());
}

TEST_F(DeliveryTest, ARefusedRevocationIsTriedAgainOnlyAfterEachBackOff)
{
    startDelivered();
    PrivacyOutbox& outbox = WorkerProbe::outbox(*h.worker);
    outbox.state.granted.insert("a");
    outbox.store(clientOf({ "a", "", false }));
    // A hundred permanent refusals, more than the loop can use up.
    for (int i = 0; i < 100; ++i)
        h.transport->trackAnswers.push_back(ScriptedTransport::Failure::permanent("refused"));

    // Each event moves the clock on by a second; the timer's ticks come when they are due.
    std::vector<QDateTime> attempts;
    std::vector<QDateTime> retryTimes;
    for (int i = 0; i < 50; ++i) {
        track();
        tickWhenDue();
        // A step may add more than one request. Each new one is recorded with the current time and
        // the retry time it left behind.
        while (h.transport->tracked.size() > attempts.size()) {
            attempts.push_back(now());
            EXPECT_TRUE(WorkerProbe::retryAt(worker())) << "attempt " << attempts.size();
            retryTimes.push_back(WorkerProbe::retryAt(worker()).value_or(now()));
        }
        h.advance(1s);
    }
    for (const auto& request : h.transport->tracked)
        EXPECT_TRUE(request.client().identity_update()) << "no batch goes before the revocation";
    ASSERT_FALSE(attempts.empty());
    // No attempt may come before the retry time set by the attempt before it.
    for (std::size_t i = 1; i < attempts.size(); ++i)
        EXPECT_GE(attempts[i], retryTimes[i - 1]) << "attempt " << i + 1 << " came before its back-off ended";
    // Delays of at least 0.5, 1, 2, 4, 8 and 16 s fit at most seven attempts into 50 s.
    EXPECT_LE(attempts.size(), 7u);
    EXPECT_EQ(outbox.pending().size(), 1u) << "still never given up";

    // A flush tries the revocation again at once, and still sends no batch.
    const std::size_t before = h.transport->tracked.size();
    // A flush skips the back-off and retries the revocation, still ahead of any batch.
    flush();
    ASSERT_EQ(h.transport->tracked.size(), before + 1);
    EXPECT_TRUE(h.transport->tracked.back().client().identity_update());
}

TEST(WorkerInterop, ATrackBatchReachesAConnectServerWithTheServiceHeaders)
{
    HTTPKit::HTTPTestServer server([](const HTTPKit::HTTPTestServer::Request&) {
        return HTTPKit::HTTPTestServer::Reply { 200, { { "Content-Type", "application/proto" } }, {} };
    });
    WorkerHarness h;
    // Both service URLs point at the local server. The write key, request metadata and "dev"
    // environment supply the headers checked below, and the loopback-only policy lets the
    // transport reach 127.0.0.1.
    h.otherTransport = std::make_shared<ConnectTransport>(
        QUrl(server.url()), QUrl(server.url()), [] { return QStringLiteral("write-key"); },
        SkerrowRequestMetadata("corvia", "9.9", "99", SkerrowDistribution::direct),
        [] { return QStringLiteral("dev"); }, HTTPKit::testHangCeiling, HTTPKit::testHangCeiling,
        SkerrowNetworkPolicy::loopbackOnly);
    h.make();
    h.handle(Command::Start {});
    EXPECT_EQ(h.counts(), (PendingCounts { 0, 0 })) << "delivered";

    std::vector<HTTPKit::HTTPTestServer::Request> batches;
    // Only Track requests carrying events count; an identity update carries none.
    for (const auto& request : server.requests()) {
        if (!request.path.endsWith("/Track"))
            continue;
        v1::TrackRequest decoded;
        ASSERT_TRUE(decoded.ParseFromArray(request.body.constData(), int(request.body.size())));
        if (decoded.events_size() > 0)
            batches.push_back(request);
    }
    ASSERT_EQ(batches.size(), 1u);
    const auto& batch = batches[0];
    const std::pair<const char*, const char*> headers[] = { { "x-skerrow-app", "corvia" },
        { "x-skerrow-version", "1.0" }, { "x-skerrow-build", "11" }, { "x-skerrow-distribution", "direct" },
        { "x-skerrow-key", "write-key" }, { "x-skerrow-environment", "dev" } };
    for (const auto& [name, value] : headers)
        EXPECT_EQ(batch.header(name), value) << name;

    // protoc decodes the body into text form. The checks find the start-up event names and the
    // install ID, with no identity_update flag and no revision.
    const QByteArray text = runProtoc("decode", "skerrow.v1.TrackRequest", "skerrow/v1/event.proto", batch.body);
    for (const char* name : { "app.install", "app.launch", "app.session_start" })
        EXPECT_TRUE(text.contains(QByteArray("name: \"") + name + "\"")) << name << "\n" << text.constData();
    EXPECT_TRUE(text.contains("install_id: \"" + h.worker->installID()->toUtf8() + "\"")) << text.constData();
    EXPECT_FALSE(text.contains("identity_update")) << text.constData();
    EXPECT_FALSE(text.contains("revision")) << "only the consent travels with events";
}

} // namespace
