/*
 * Checks how the Worker handles each Command through a WorkerHarness with a stepping clock and a
 * scripted transport, reading the results from the journal files, the data folder and the worker's
 * accessors. The tests cover the start-up sequence and stored version, identity and session
 * restarts, hangs with their watchdog reports and image lookup, operations, consent generations,
 * sampling, withdrawing and regranting consent, shutdown, and which thread creates crash capture.
 * Tests that start the worker find app.install, app.launch and app.session_start at the head of
 * the journal, so their checks skip those three.
 */
#include "WorkerTestSupport.h"

#include "JournalTestSupport.h"

#include <QCoreApplication>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace SkerrowKit;
using namespace std::chrono_literals;
using Outcome = Observability::OperationOutcome;

namespace {

// Lists everything in the folder, hidden names included, sorted so a test can compare it with a
// fixed list regardless of the order the file system returns.
QStringList entriesIn(const QString& directory)
{
    QStringList names = QDir(directory).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    names.sort();
    return names;
}

class WorkerTest : public ::testing::Test {
protected:
    WorkerHarness h;

    // Makes the worker with the given consent and remembered account, then runs Start.
    void startWith(bool consent = true, Worker::Account account = {})
    {
        h.make(consent, std::move(account));
        h.handle(Command::Start {});
    }
    QDateTime now() const { return h.clock->now(); }
    void track(const QString& name, Attributes attributes = {})
    {
        // Tracks with no screen at the clock's current time.
        h.handle(Command::Track { name, std::move(attributes), "", now() });
    }
};

TEST_F(WorkerTest, AFirstStartRecordsInstallLaunchAndSessionStart)
{
    h.make();
    // Before Start there is no journal, so both pending counts are zero.
    EXPECT_EQ(h.counts(), (PendingCounts { 0, 0 })) << "no journal before start";
    h.handle(Command::Start {});

    const auto entries = h.journal();
    EXPECT_EQ(namesOf(entries), QStringList({ "app.install", "app.launch", "app.session_start" }));
    ASSERT_EQ(entries.size(), 3u);
    // The first launch of a process is cold, and its duration is never negative.
    EXPECT_EQ(entries[1].attribute("kind"), "cold");
    EXPECT_GE(entries[1].attribute("duration_ms").toLongLong(), 0);
    EXPECT_EQ(entries[0].keys(), QStringList()) << "app.install carries no attributes";
    // Sequence numbers count from one, in journal order.
    for (std::size_t i = 0; i < entries.size(); ++i)
        EXPECT_EQ(entries[i].event->sequence(), std::int64_t(i + 1));
    EXPECT_EQ(entries[0].sessionID, h.worker->sessions().current.id);
    // Three events pending and no reports.
    EXPECT_EQ(h.counts(), (PendingCounts { 3, 0 }));

    ASSERT_TRUE(h.worker->installID());
    // The identifier the worker holds is the one it handed to onInstallID.
    EXPECT_EQ(h.publishedInstallID, h.worker->installID());
    // The stored version is the configured app version followed by the build in parentheses.
    EXPECT_EQ(fileBytes(h.directory + "/version"), "1.0 (11)");
    EXPECT_EQ(
        h.front->withValues([](const auto& values) { return values.sessionID; }), h.worker->sessions().current.id);
}

TEST_F(WorkerTest, TheStoredVersionDecidesOnAnUpdate)
{
    const struct {
        const char* label;
        std::optional<QByteArray> stored;
        QStringList expected;
    } cases[] = {
        { "an older build", QByteArray("1.0 (10)"), { "app.update", "app.launch", "app.session_start" } },
        { "the same build", QByteArray("1.0 (11)"), { "app.launch", "app.session_start" } },
        { "not UTF-8", QByteArray("1.0 (\xff\xfe)"), { "app.launch", "app.session_start" } },
        { "no file", std::nullopt, { "app.launch", "app.session_start" } },
    };
    // Each case gets its own harness and a written install_id, so no case journals app.install and
    // only the stored version decides on app.update.
    for (const auto& c : cases) {
        WorkerHarness harness;
        QDir().mkpath(harness.directory);
        writeBytes(harness.directory + "/install_id", "0b7e8a52-61c3-4d6f-9a0e-5b2f8c1d3e4f");
        // Only an older build yields app.update. A version that is not UTF-8, or a missing file,
        // counts as no update, and every case rewrites the file to the current version.
        if (c.stored)
            writeBytes(harness.directory + "/version", *c.stored);
        harness.make();
        harness.handle(Command::Start {});
        EXPECT_EQ(namesOf(harness.journal()), c.expected) << c.label;
        EXPECT_EQ(fileBytes(harness.directory + "/version"), "1.0 (11)") << c.label;
    }
}

TEST_F(WorkerTest, IdentifyRestartsTheSessionOnlyForAnotherAccount)
{
    const SkerrowAccount remembered("a1b2", false);
    const struct {
        const char* label;
        std::optional<SkerrowAccount> remembered;
        std::optional<SkerrowAccount> identified;
        bool restarts;
    } cases[] = {
        { "the same account", remembered, remembered, false },
        { "another test flag", remembered, SkerrowAccount("a1b2", true), true },
        { "another id", remembered, SkerrowAccount("c3d4", false), true },
        { "signed out", remembered, std::nullopt, true },
        { "still nobody", std::nullopt, std::nullopt, false },
    };
    // The remembered account is loaded at Start. Identify then restarts the session whenever the
    // id, the test flag or signed-in state differs.
    for (const auto& c : cases) {
        WorkerHarness harness;
        harness.make(true, Worker::Account { Worker::Account::Source::remembered, c.remembered });
        harness.handle(Command::Start {});
        const QString before = harness.worker->sessions().current.id;
        // Moving the clock on one second lets the restarted session's file sort after the first,
        // which a restart within one millisecond would not.
        harness.advance();
        harness.handle(Command::Identify { c.identified, {} });

        const QStringList names = namesOf(harness.journal()).mid(3);
        EXPECT_EQ(names, c.restarts ? QStringList({ "app.session_end", "app.session_start" }) : QStringList())
            << c.label;
        EXPECT_EQ(harness.worker->sessions().current.id != before, c.restarts) << c.label;
        // Whatever was identified becomes the account, with its source now marked as identified.
        EXPECT_EQ(harness.worker->account(), (Worker::Account { Worker::Account::Source::identified, c.identified }))
            << c.label;
        // The identified account is written back; nobody removes the file.
        const bool written = QFileInfo::exists(harness.directory + "/account.json");
        EXPECT_EQ(written, c.identified.has_value()) << c.label;
    }
}

TEST_F(WorkerTest, IdentifyWithoutAdvertisingKeepsOnlyTheConsentSignals)
{
    startWith();
    skerrow::v1::Identifiers given;
    given.set_advertising_id("ad-123");
    given.mutable_utm()->set_source("news");
    h.handle(Command::Identify { SkerrowAccount("a1", false), given });
    // The configured policy wants an explicit yes that was never given.
    skerrow::v1::Identifiers expected;
    *expected.mutable_consent() = CollectionPolicy().proto();
    // The advertising id and the UTM source both vanish, and only the consent block of a default
    // CollectionPolicy remains.
    EXPECT_EQ(h.worker->identifiers().SerializeAsString(), expected.SerializeAsString());
}

TEST_F(WorkerTest, HangsFromTwoSecondsAlsoJournalAWatchdogReport)
{
    startWith();
    h.front->withValues([](FrontState::Values& values) { values.foreground = false; });
    // The app is marked as backgrounded first, so the report's context can show foreground as
    // false.
    h.handle(Command::Hang { HangRecord { 1999, { 0x1000 } }, now() });
    auto entries = h.journal();
    // 1999 ms journals only the ui.hang event.
    EXPECT_EQ(namesOf(entries).mid(3), QStringList({ "ui.hang" }));
    EXPECT_EQ(entries.back().attribute("duration_ms"), "1999");

    // At 2000 ms a watchdog hang report follows the event.
    h.handle(Command::Hang { HangRecord { 2000, { 0x1000 } }, now() });
    entries = h.journal();
    EXPECT_EQ(namesOf(entries).mid(4), QStringList({ "ui.hang", "<report>" }));
    const skerrow::v1::CrashReport& report = *entries.back().report;
    EXPECT_EQ(report.kind(), skerrow::v1::CRASH_KIND_HANG);
    EXPECT_EQ(report.source(), skerrow::v1::CRASH_SOURCE_WATCHDOG);
    // The report names the running session as its previous session.
    EXPECT_EQ(QString::fromStdString(report.previous_session_id()), h.worker->sessions().current.id);
    EXPECT_EQ(report.context().hang_duration_ms(), 2000);
    EXPECT_FALSE(report.context().foreground());
    EXPECT_EQ(report.images_size(), 0) << "no image table without crash capture";
    EXPECT_EQ(report.threads_size(), 0);
    // Five events, the three start-up ones plus two hangs, and one report.
    EXPECT_EQ(h.counts(), (PendingCounts { 5, 1 }));
}

// Crash capture's side of a hang report: a fixed image table and memory figures.
struct FixedCrashReporting final : CrashReporting {
    std::optional<std::vector<skerrow::v1::BinaryImage>> table;
    // Returns the same table, or none, whatever the arguments.
    std::optional<std::vector<skerrow::v1::BinaryImage>> images(const QString&, const QString&) override
    {
        return table;
    }
    // Memory figures are fixed, so a test can tell whether the worker asked for them.
    std::optional<LiveMemory> liveMemory(CaptureMonitor&) override { return LiveMemory { 100, 200, 3 }; }
};

skerrow::v1::BinaryImage imageAt(std::uint64_t base, std::uint64_t size)
{
    skerrow::v1::BinaryImage image;
    image.set_base_address(base);
    image.set_size(size);
    return image;
}

TEST(WorkerHangImages, AnAddressBelongsToTheFirstImageHoldingIt)
{
    // The first two images overlap from 0x1080 to 0x10ff, and the last one runs past the top of
    // the 64-bit address space.
    const std::vector<skerrow::v1::BinaryImage> images { imageAt(0x1000, 0x100), imageAt(0x1080, 0x100),
        imageAt(0x3000, 0x10), imageAt(0xffff'ffff'ffff'fff0, 0x20) };
    const struct {
        std::uint64_t address;
        std::int32_t index;
    } cases[] = {
        { 0x0fff, -1 },
        { 0x1000, 0 },
        { 0x10ff, 0 },
        { 0x1100, 1 },
        { 0x1180, -1 },
        { 0x3010, -1 },
        { 0xffff'ffff'ffff'ffff, 3 },
    };
    for (const auto& c : cases)
        EXPECT_EQ(Worker::imageIndex(images, c.address), c.index) << std::hex << c.address;
}

TEST(WorkerHangImages, AReportCarriesFramesOnlyWithATableAndASample)
{
    const struct {
        const char* label;
        bool table;
        std::vector<std::uint64_t> sample;
        int images;
        std::vector<std::int32_t> frames;
    } cases[] = {
        { "table and sample", true, { 0x1010, 0x10, 0x2000 }, 2, { 0, -1, 1 } },
        { "empty sample", true, {}, 0, {} },
        { "no table", false, { 0x1010 }, 0, {} },
    };
    // Each case gets a fresh worker that reports through its own FixedCrashReporting, with no
    // capture factory.
    for (const auto& c : cases) {
        WorkerHarness h;
        auto reporting = std::make_shared<FixedCrashReporting>();
        if (c.table)
            reporting->table = std::vector { imageAt(0x1000, 0x100), imageAt(0x2000, 0x100) };
        h.make(true, {}, {}, nullptr, reporting);
        h.handle(Command::Start {});
        h.handle(Command::Hang { HangRecord { 5000, c.sample }, h.clock->now() });
        // A 5000 ms hang is over the report threshold, so the journal's last entry is the report.
        const skerrow::v1::CrashReport report = *h.journal().back().report;
        EXPECT_EQ(report.images_size(), c.images) << c.label;
        std::vector<std::int32_t> frames;
        // The sample becomes the frames of one crashed thread named main. With the table, 0x1010
        // maps to image 0, 0x10 to none (-1) and 0x2000 to image 1.
        for (const auto& thread : report.threads()) {
            EXPECT_EQ(thread.name(), "main");
            EXPECT_TRUE(thread.crashed());
            for (const auto& frame : thread.frames())
                frames.push_back(frame.image_index());
        }
        EXPECT_EQ(frames, c.frames) << c.label;
        // Without a monitor, the fixed live memory figures never reach the report.
        EXPECT_EQ(report.context().memory_available_bytes(), 0) << "no running monitor, no snapshot";
    }
}

TEST_F(WorkerTest, FinishedOperationsSayWhetherTheyRecovered)
{
    startWith();
    const struct {
        Outcome outcome;
        int attempt;
        const char* recovered;
    } cases[] = {
        { Outcome::success, 2, "true" },
        { Outcome::success, 1, "false" },
        { Outcome::failure, 2, "false" },
        { Outcome::cancelled, 3, "false" },
    };
    for (const auto& c : cases) {
        h.handle(Command::Operation {
            "photo.export", "op-1", c.attempt, c.outcome, std::uint64_t(-1), h.generation(), now() });
        const auto entries = h.journal();
        const JournalEntry& finished = entries.back();
        ASSERT_EQ(finished.name(), "workflow.finished");
        EXPECT_EQ(finished.attribute("recovered"), c.recovered);
        EXPECT_EQ(finished.attribute("outcome"), Platform::toString(c.outcome));
        EXPECT_EQ(finished.attribute("duration_ms"), "9223372036854775807") << "capped, not negative";
        // A failure also journals an error report just before workflow.finished, and the event
        // carries that report's id.
        if (c.outcome == Outcome::failure) {
            const JournalEntry& report = entries[entries.size() - 2];
            ASSERT_TRUE(report.report);
            EXPECT_EQ(finished.attribute("error_report_id"), QString::fromStdString(report.report->event_id()));
            EXPECT_EQ(report.report->exception_message(), "Operation failed");
            EXPECT_EQ(report.report->kind(), skerrow::v1::CRASH_KIND_ERROR);
        } else {
            EXPECT_EQ(finished.attribute("error_report_id"), "<absent>");
        }
    }
}

TEST_F(WorkerTest, CommandsOfAnotherGenerationRecordNothing)
{
    startWith();
    const std::int64_t current = h.generation();
    const std::size_t before = h.journal().size();
    // Generations both older and newer than the front's are ignored by Operation, ExitCounts and
    // MetricKit alike.
    for (const std::int64_t stale : { current - 1, current + 1 }) {
        h.handle(Command::Operation { "photo.export", "op", 1, std::nullopt, 0, stale, now() });
        h.handle(Command::ExitCounts { { { "fg_normal", 1 } }, stale, now() });
        h.handle(Command::MetricKit { { MetricKitDiagnostic { MetricKitDiagnostic::Kind::hang, "x" } }, stale, now() });
    }
    EXPECT_EQ(h.journal().size(), before);

    // With no outcome, an operation in the current generation journals workflow.started.
    h.handle(Command::Operation { "photo.export", "op", 1, std::nullopt, 0, current, now() });
    EXPECT_EQ(h.journal().back().name(), "workflow.started");
}

TEST_F(WorkerTest, ConsentAlreadyInForceKeepsTheWorkersGeneration)
{
    startWith();
    const std::int64_t current = h.generation();
    // Consent is already on, so this SetConsent changes nothing and the worker keeps its
    // generation. The operation under the new number is dropped, and the one under the old number
    // is journaled.
    h.handle(Command::SetConsent { true, current + 5, now() });
    h.handle(Command::Operation { "photo.export", "a", 1, std::nullopt, 0, current + 5, now() });
    h.handle(Command::Operation { "photo.export", "b", 1, std::nullopt, 0, current, now() });
    const auto entries = h.journal();
    EXPECT_EQ(namesOf(entries).mid(3), QStringList({ "workflow.started" }));
    EXPECT_EQ(entries.back().attribute("operation_id"), "b");
}

TEST_F(WorkerTest, ASampledOutSessionCountsWhatItDoesNotJournal)
{
    startWith();
    // A rate of zero takes effect only when a session opens. PolicyChanged, after the clock moves,
    // ends the session and opens a sampled-out one.
    WorkerProbe::config(*h.worker).eventSampleRate = 0;
    h.advance();
    h.handle(Command::PolicyChanged {});
    EXPECT_FALSE(h.worker->isSampledIn());
    for (int i = 0; i < 4; ++i)
        track("app.background");
    // The sampled-out session still counts its own start and each tracked event, though it
    // journals none of them.
    EXPECT_EQ(h.worker->sessions().current.eventCount, 5) << "its start and four events";
    // The first session's end was journaled; the sampled-out session journaled nothing.
    const auto entries = h.journal();
    EXPECT_EQ(namesOf(entries), QStringList({ "app.install", "app.launch", "app.session_start", "app.session_end" }));
    // The first session's end reports its three start-up events.
    EXPECT_EQ(entries.back().attribute("event_count"), "3");

    // Sampling is decided when a session opens: the next one is journaled again.
    WorkerProbe::config(*h.worker).eventSampleRate = 1;
    h.advance();
    h.handle(Command::PolicyChanged {});
    EXPECT_TRUE(h.worker->isSampledIn());
    // Only the new session's start follows. The sampled-out session's end was not journaled.
    EXPECT_EQ(namesOf(h.journal()).mid(4), QStringList({ "app.session_start" }));
}

TEST_F(WorkerTest, WithdrawingConsentLeavesOnlyTheKeptEntries)
{
    // A feedback folder, preferences and a privacy record with an advertising id and ad consent
    // are prepared before start. config.json and account.json are added after start.
    QDir().mkpath(h.directory + "/feedback");
    writeBytes(h.directory + "/preferences.json", "{}");
    skerrow::v1::Client latest;
    latest.set_install_id("0b7e8a52-61c3-4d6f-9a0e-5b2f8c1d3e4f");
    latest.mutable_identifiers()->set_advertising_id("ad-1");
    latest.mutable_identifiers()->mutable_consent()->set_ad_user_data(true);
    PrivacyOutbox stored = PrivacyOutbox::open(h.directory);
    stored.store(latest);
    h.make();
    h.handle(Command::Start {});
    ASSERT_FALSE(h.journal().empty());
    writeBytes(h.directory + "/config.json", "{}");
    h.handle(Command::Identify { SkerrowAccount("a1", false), {} });
    ASSERT_TRUE(QFileInfo::exists(h.directory + "/account.json"));

    h.changeConsent(false);
    // Withdrawal leaves only the consent-off marker, feedback, preferences.json and privacy.json.
    // The journal, install id, version, config and account files are all gone.
    EXPECT_EQ(entriesIn(h.directory), QStringList({ "consent-off", "feedback", "preferences.json", "privacy.json" }));
    EXPECT_FALSE(h.worker->hasJournal());
    EXPECT_FALSE(h.worker->installID());
    // The worker publishes that there is no installation, and the front state loses its session
    // id.
    EXPECT_EQ(h.publishedInstallID, std::nullopt);
    EXPECT_EQ(h.front->withValues([](const auto& values) { return values.sessionID; }), QString());

    // The latest identity record now revokes: no identifiers, the consent without ads.
    const std::optional<skerrow::v1::Client> revocation = PrivacyOutbox::open(h.directory).latestClient();
    ASSERT_TRUE(revocation);
    EXPECT_EQ(revocation->identifiers().advertising_id(), "");
    EXPECT_FALSE(revocation->identifiers().consent().ad_user_data());
    EXPECT_FALSE(revocation->identifiers().consent().ad_personalization());
    // The revocation keeps distribution at "direct" while clearing the advertising id and both ad
    // flags.
    EXPECT_EQ(revocation->identifiers().consent().distribution(), "direct");

    track("app.background");
    // Tracking afterwards creates no file and leaves nothing pending.
    EXPECT_EQ(entriesIn(h.directory).size(), 4u) << "nothing is recorded while consent is off";
    EXPECT_EQ(h.counts(), (PendingCounts { 0, 0 }));
}

TEST_F(WorkerTest, ConsentGivenAgainStartsOverWithANewInstallation)
{
    startWith();
    const QString firstInstall = *h.worker->installID();
    h.changeConsent(false);
    h.changeConsent(true);

    // Regranting consent runs start-up afresh, so app.install appears again under a new
    // installation id and the consent-off marker is removed.
    EXPECT_EQ(namesOf(h.journal()), QStringList({ "app.install", "app.launch", "app.session_start" }));
    ASSERT_TRUE(h.worker->installID());
    EXPECT_NE(*h.worker->installID(), firstInstall);
    EXPECT_FALSE(QFileInfo::exists(h.directory + "/consent-off"));
}

TEST_F(WorkerTest, AStartWithoutConsentPublishesNoInstallation)
{
    h.make(false);
    // A value is published beforehand, so the check shows that Start itself publishes an empty
    // one.
    h.publishedInstallID = "placeholder";
    h.handle(Command::Start {});
    EXPECT_EQ(h.publishedInstallID, std::nullopt);
    EXPECT_FALSE(h.worker->hasJournal());
    // Without consent, Start creates no journal and writes no install_id.
    EXPECT_FALSE(QFileInfo::exists(h.directory + "/install_id"));
}

TEST_F(WorkerTest, AForegroundAtTheTimeoutEndsTheSession)
{
    const struct {
        const char* label;
        std::optional<std::chrono::milliseconds> background;
        bool ends;
    } cases[] = {
        { "exactly the timeout", 1800s, true },
        { "one moment earlier", 1800s - 1ms, false },
        { "no background moment", std::nullopt, false },
    };
    for (const auto& c : cases) {
        WorkerHarness harness;
        harness.make();
        harness.handle(Command::Start {});
        const QDateTime start = harness.clock->now();
        if (c.background)
            harness.handle(Command::Background { start });
        // Foreground ends the session only if the time since backgrounding is at least 1800 s, so
        // 1800 s - 1 ms keeps it.
        const QDateTime back = start.addMSecs(c.background.value_or(1h).count());
        harness.clock->set(back);
        harness.handle(Command::Foreground { back });

        const QStringList after = namesOf(harness.journal()).mid(c.background ? 4 : 3);
        EXPECT_EQ(after, c.ends ? QStringList({ "app.session_end", "app.launch", "app.session_start" }) : QStringList())
            << c.label;
        if (!c.ends)
            continue;
        const auto entries = harness.journal();
        // Index 4 is the session end, after the three start-up entries and app.background.
        const JournalEntry& end = entries[4];
        EXPECT_EQ(end.attribute("duration_ms"), "1800000") << c.label;
        // The four counted events are install, launch, session start and background.
        EXPECT_EQ(end.attribute("event_count"), "4") << "the end does not count itself";
        EXPECT_EQ(entries[5].attribute("kind"), "warm");
        // The relaunch after the timeout is warm, with a duration of zero.
        EXPECT_EQ(entries[5].attribute("duration_ms"), "0");
        EXPECT_NE(entries[5].sessionID, entries[4].sessionID) << "the new session has its own file";
        // Ending the session also clears the background moment.
        EXPECT_FALSE(harness.worker->sessions().backgroundedAt);
    }
}

TEST_F(WorkerTest, AfterShutdownNothingIsRecordedButCommandsAreStillAnswered)
{
    startWith();
    Command::Shutdown shutdown;
    QFuture<void> done = shutdown.done.future();
    h.handle(shutdown);
    // Shutdown answers at once, within handle.
    EXPECT_TRUE(done.isFinished());

    track("app.background");
    h.handle(Command::Hang { HangRecord { 9000, {} }, now() });
    EXPECT_EQ(namesOf(h.journal()), QStringList({ "app.install", "app.launch", "app.session_start" }));
    // Commands after shutdown record nothing, but the journal and its pending counts are kept.
    EXPECT_EQ(h.counts(), (PendingCounts { 3, 0 })) << "the journal and its files stay";
    Command::Flush flush;
    QFuture<void> flushed = flush.done.future();
    h.handle(flush);
    // Flush is still answered after shutdown.
    EXPECT_TRUE(flushed.isFinished());
}

TEST_F(WorkerTest, CommandsRecordTheirEventsWithTheFrontScreen)
{
    startWith();
    // The front's screen is "editor", and the Screen commands below do not change it.
    h.front->withValues([](FrontState::Values& values) { values.currentScreen = "editor"; });
    // With no previous screen, screen.view carries only the screen key. Its screen field is the
    // new screen, library.
    h.handle(Command::Screen { "library", "", now() });
    h.handle(Command::Screen { "editor", "library", now() });
    // 2^63 bytes does not fit in an int64, so it is recorded as the largest int64.
    h.handle(Command::MemoryWarning { 7, std::uint64_t(1) << 63, now() });
    // The unlisted exit kind is dropped, and the two listed kinds come out sorted by key.
    h.handle(
        Command::ExitCounts { { { "fg_normal", 2 }, { "bg_watchdog", 1 }, { "unlisted", 9 } }, h.generation(), now() });
    h.handle(Command::Background { now() });

    const auto entries = h.journal();
    ASSERT_EQ(namesOf(entries).mid(3),
        QStringList({ "screen.view", "screen.view", "ui.memory_warning", "app.exit_metrics", "app.background" }));
    EXPECT_EQ(entries[3].keys(), QStringList({ "screen" }));
    EXPECT_EQ(QString::fromStdString(entries[3].event->screen()), "library");
    EXPECT_EQ(entries[4].attribute("previous"), "library");
    // The memory warning takes its screen from the front state.
    EXPECT_EQ(QString::fromStdString(entries[5].event->screen()), "editor");
    EXPECT_EQ(entries[5].attribute("available_bytes"), "9223372036854775807");
    EXPECT_EQ(entries[6].keys(), QStringList({ "bg_watchdog", "fg_normal" }));
    // Background records the current time as the moment the app left the foreground.
    EXPECT_EQ(h.worker->sessions().backgroundedAt, now());
}

TEST_F(WorkerTest, ACapturedErrorIsJournaledUnderTheCallersID)
{
    startWith();
    // The caller supplies the report's id, type, message, screen and foreground flag, and the
    // report's source is the app.
    h.handle(
        Command::Error { "0191b2c3-d4e5-7f60-8a9b-0c1d2e3f4a5b", "ExportError", "disk full", "export", true, now() });
    const skerrow::v1::CrashReport report = *h.journal().back().report;
    EXPECT_EQ(report.event_id(), "0191b2c3-d4e5-7f60-8a9b-0c1d2e3f4a5b");
    EXPECT_EQ(report.exception_type(), "ExportError");
    EXPECT_EQ(report.context().last_screen(), "export");
    EXPECT_TRUE(report.context().foreground());
    EXPECT_EQ(report.source(), skerrow::v1::CRASH_SOURCE_APP);
}

// Records where the crash monitor was made.
struct ThreadRecordingFactory final : CaptureFactory {
    std::atomic<QThread*> madeOn { nullptr };
    std::shared_ptr<CaptureMonitor> makeMonitor(const SkerrowConfiguration&) override
    {
        // Returns no monitor, so only the creating thread is observed.
        madeOn = QThread::currentThread();
        return nullptr;
    }
    std::shared_ptr<CaptureWatchdog> makeWatchdog(
        const std::shared_ptr<CaptureMonitor>&, HangSettings, std::function<void(const HangRecord&)>) override
    {
        return nullptr;
    }
};

TEST(WorkerStartUp, CrashCaptureStartsOnTheGUIThreadWhileTheWorkerWaits)
{
    WorkerHarness h;
    auto factory = std::make_shared<ThreadRecordingFactory>();
    h.make(
        true, {}, [](SkerrowConfiguration& configuration) { configuration.installCrashHandlers = true; }, factory);
    std::atomic<bool> finished = false;
    // Start runs on a separate thread while this thread pumps its event loop. Start finishes only
    // after the GUI thread has created the monitor, so without the pumping it would not return.
    std::thread worker([&] {
        h.handle(Command::Start {});
        finished = true;
    });
    while (!finished)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    worker.join();
    // The monitor was created on the application's main thread, and start-up still journaled its
    // three events.
    EXPECT_EQ(factory->madeOn.load(), QCoreApplication::instance()->thread());
    EXPECT_EQ(namesOf(h.journal()), QStringList({ "app.install", "app.launch", "app.session_start" }));
}

} // namespace
