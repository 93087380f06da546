/*
 * Tests InlineUpdaterEngine with its real updater replaced by ScriptedUpdater objects, which a
 * factory lambda builds on demand and records in order. The fixture also records each active flag
 * the engine reports, each answer given to a held install reply, and each line sent to the host
 * log. It wires the driver's discard question to pendingSupersedingCheck, so an owed supersession
 * makes the driver skip whatever the old cycle still offers. The tests cover switching channels
 * while idle, while a cycle runs and while inactive; a failed start; probing for a newer build
 * while one is staged; and the level at which each report is logged.
 */
#include "InlineUpdaterEngine.h"

#include "HTTPTestServer.h"
#include "UpdaterLogCapture.h"

#include <QTest>

#include <gtest/gtest.h>

using namespace UpdaterKit;
using namespace UpdaterTestSupport;

namespace {

// Category that every engine log line must carry in the logging test.
const QString engineCategory = QStringLiteral("dev.trevik.UpdaterKit.inline-updater");

// An updater that does only what a test tells it and counts what it is asked.
class ScriptedUpdater final : public Updater {
public:
    // Returned from start(); when set, the start fails with this error.
    std::optional<UpdaterError> startError;
    // Tests set this to false so the engine sees an update cycle still in progress.
    bool canCheck = true;
    // Copied from the fixture's nextFeed when the factory builds this updater.
    std::optional<QUrl> feed;
    int starts = 0;
    int checks = 0;

    std::optional<UpdaterError> start() override
    {
        ++starts;
        return startError;
    }
    bool canCheckForUpdates() const override { return canCheck; }
    void checkForUpdates() override { ++checks; }
    void resetUpdateCycle() override { }
    std::optional<QUrl> feedURL() const override { return feed; }
    bool automaticallyChecksForUpdates() const override { return true; }
    void setAutomaticallyChecksForUpdates(bool) override { }
    std::chrono::seconds updateCheckInterval() const override { return std::chrono::hours(24); }
    bool automaticallyDownloadsUpdates() const override { return false; }
};

// Builds an item whose display version is the build prefixed with "1.", so "20" becomes "1.20". It
// has a file URL, so it is not an information-only update.
UpdateItem item(const QString& build)
{
    UpdateItem item;
    item.buildVersion = build;
    item.displayVersion = "1." + build;
    item.fileURL = QUrl("https://updates.example.com/Corvia-" + build + ".tar.gz");
    return item;
}

// An engine over scripted updaters, each made one recorded; the engine is told about changes
// the way the controller wires it.
struct EngineFixture {
    // The bundle's feed URL gives the engine its base feed. The channel test later expects the
    // nightly variant of it.
    EngineFixture()
    {
        bundle.info[UpdateBundle::feedURLKey] = QStringLiteral("https://updates.example.com/corvia/appcast.xml");
        // The factory builds a fresh updater on every call and gives it nextFeed, so nextFeed must
        // be set before the engine builds one. It keeps a raw pointer in made while the engine
        // holds ownership.
        engine = std::make_unique<InlineUpdaterEngine>(
            bundle, UpdateChannel::stable, state, nullptr, nullptr,
            [this](UpdaterLogLevel level, const QString& message) {
                hostLog.append({ level, message });
            },
            [this](const UpdateBundle&, UpdateUserDriver&, UpdateCycleDelegate&) {
                auto updater = std::make_unique<ScriptedUpdater>();
                updater->feed = nextFeed;
                made.append(updater.get());
                return updater;
            });
        // While a supersession is owed, the driver skips every update that is offered, as the
        // first test shows with a late ready-to-install prompt.
        engine->userDriver().setShouldDiscardUpdate([this] { return engine->pendingSupersedingCheck(); });
        // Gets one entry per start outcome: true after a successful start, false after a failed
        // one.
        engine->setUpdaterChanged([this](Updater&, bool active) { reports.append(active); });
    }

    // The framework offers an already downloaded build; the driver holds the install reply.
    void stage(const QString& build)
    {
        // A downloaded stage makes the driver hold the reply rather than answer it. The reply is
        // answered only by a later install or skip, and its answer lands in answers.
        engine->userDriver().showUpdateFound(item(build), UpdateStage::downloaded,
            UpdateReply<UpdateChoice>([this](UpdateChoice choice) { answers.append(choice); }));
        // A failing ASSERT here returns only from this helper, and the test goes on.
        ASSERT_TRUE(std::holds_alternative<UpdateState::ReadyToInstall>(state.phase()));
    }

    // The most recently built updater. At least one must have been made.
    ScriptedUpdater& current() { return *made.last(); }

    UpdateBundle bundle;
    UpdateState state;
    std::optional<QUrl> nextFeed;
    QList<ScriptedUpdater*> made;
    QList<bool> reports;
    QList<UpdateChoice> answers;
    QList<std::pair<UpdaterLogLevel, QString>> hostLog;
    std::unique_ptr<InlineUpdaterEngine> engine;
};

// Setting canCheck to false leaves the first updater mid-cycle. The switch can then only answer
// the held reply with skip and owe a supersession. The rebuild waits for didFinishUpdateCycle,
// which builds, starts and checks a second updater once and clears the debt. There are two true
// reports, one for each start.
TEST(InlineUpdaterEngineTest, aSwitchDuringACycleSkipsTheHeldReplyAndRebuildsWhenTheCycleEnds)
{
    EngineFixture fixture;
    fixture.engine->startUpdater(UpdateChannel::stable);
    ASSERT_TRUE(fixture.engine->isActive());
    fixture.stage("20");
    fixture.current().canCheck = false;

    fixture.engine->selectChannel(UpdateChannel::nightly);
    EXPECT_EQ(fixture.answers, QList<UpdateChoice>({ UpdateChoice::skip }));
    EXPECT_TRUE(fixture.engine->pendingSupersedingCheck());
    EXPECT_EQ(fixture.made.size(), 1);
    // While the supersession is owed, the driver skips whatever the old cycle still offers.
    std::optional<UpdateChoice> lateAnswer;
    fixture.engine->userDriver().showReadyToInstallAndRelaunch(
        UpdateReply<UpdateChoice>([&](UpdateChoice choice) { lateAnswer = choice; }));
    EXPECT_EQ(lateAnswer, UpdateChoice::skip);

    fixture.engine->didFinishUpdateCycle(UpdateCheckKind::userInitiated, std::nullopt);
    ASSERT_EQ(fixture.made.size(), 2);
    EXPECT_EQ(fixture.current().starts, 1);
    EXPECT_EQ(fixture.current().checks, 1);
    EXPECT_FALSE(fixture.engine->pendingSupersedingCheck());
    EXPECT_EQ(fixture.reports, QList<bool>({ true, true }));
    EXPECT_EQ(fixture.engine->feedURLString(), "https://updates.example.com/corvia/appcast-nightly.xml");
    EXPECT_EQ(fixture.engine->allowedChannels(), QSet<QString>({ "nightly" }));
}

// Case fields are the run name, whether the engine starts first, the channel selected, the number
// of updaters built and the checks on the last one.
TEST(InlineUpdaterEngineTest, aSwitchRebuildsAtOnceWhenIdleAndOnlyRemembersTheChannelWhenInactive)
{
    struct Case {
        const char* name;
        bool started;
        UpdateChannel channel;
        int updatersMade;
        int checks;
    };
    // An idle switch rebuilds at once: a second updater is built and checks once. Reselecting
    // stable builds nothing more. An inactive engine only records the channel.
    const Case cases[] = {
        { "idle and able to check", true, UpdateChannel::latest, 2, 1 },
        { "the channel already followed", true, UpdateChannel::stable, 1, 0 },
        { "inactive", false, UpdateChannel::latest, 0, 0 },
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        EngineFixture fixture;
        if (testCase.started)
            fixture.engine->startUpdater(UpdateChannel::stable);
        fixture.engine->selectChannel(testCase.channel);
        EXPECT_EQ(fixture.engine->channel(), testCase.channel);
        EXPECT_EQ(fixture.made.size(), testCase.updatersMade);
        // Reads checks only when an updater exists, since current() needs one.
        EXPECT_EQ(fixture.made.isEmpty() ? 0 : fixture.current().checks, testCase.checks);
        EXPECT_FALSE(fixture.engine->pendingSupersedingCheck());
    }
}

// Calling updater() makes the engine build its updater now, so startError can be set on it before
// startUpdater. The start then reuses that same updater, which is why made stays at 1. A failed
// start reports false, warns the host, logs a critical line, and leaves checks and channel
// switches without effect.
TEST(InlineUpdaterEngineTest, aFailedStartReportsInactiveWithAWarningAndIgnoresChecks)
{
    EngineFixture fixture;
    fixture.nextFeed = QUrl("https://updates.example.com/corvia/appcast-stable.xml");
    UpdaterLogCapture log;
    fixture.engine->updater();
    fixture.current().startError = UpdaterError(UpdaterError::unavailableCode, "no key");
    fixture.engine->startUpdater(UpdateChannel::stable);
    EXPECT_FALSE(fixture.engine->isActive());
    EXPECT_EQ(fixture.reports, QList<bool>({ false }));
    ASSERT_FALSE(fixture.hostLog.isEmpty());
    EXPECT_EQ(fixture.hostLog[0].first, UpdaterLogLevel::warn);
    EXPECT_EQ(log.all().value(0).type, QtCriticalMsg);

    fixture.engine->checkForUpdates();
    EXPECT_EQ(fixture.current().checks, 0);
    // A switch while inactive restarts nothing.
    fixture.engine->selectChannel(UpdateChannel::nightly);
    EXPECT_EQ(fixture.made.size(), 1);
}

// The server waits 300 ms before answering, so the probe is still running when the second check
// arrives. That check is logged once as ignored. Neither check reaches the updater, whose canCheck
// is false. The feed's build 30 is newer than staged 20. So after one request the held reply is
// skipped and a supersession is owed.
TEST(InlineUpdaterEngineTest, aCheckWhileAnUpdateIsStagedProbesOnceAndANewerBuildSupersedesIt)
{
    HTTPKit::HTTPTestServer server([](const HTTPKit::HTTPTestServer::Request&) {
        HTTPKit::HTTPTestServer::Reply reply;
        reply.delay = std::chrono::milliseconds(300);
        reply.body = R"(<rss xmlns:corvia="urn:corvia:update"><channel>
<item><corvia:build>30</corvia:build><corvia:displayVersion>1.30</corvia:displayVersion></item>
</channel></rss>)";
        return reply;
    });
    EngineFixture fixture;
    fixture.nextFeed = QUrl(server.url("/appcast-stable.xml"));
    fixture.engine->startUpdater(UpdateChannel::stable);
    fixture.stage("20");
    fixture.current().canCheck = false;

    fixture.engine->checkForUpdates();
    EXPECT_TRUE(fixture.engine->isProbing());
    fixture.hostLog.clear();
    fixture.engine->checkForUpdates();
    ASSERT_EQ(fixture.hostLog.size(), 1);
    EXPECT_TRUE(fixture.hostLog[0].second.contains("ignored")) << fixture.hostLog[0].second.toStdString();
    EXPECT_EQ(fixture.current().checks, 0);

    ASSERT_TRUE(QTest::qWaitFor([&] { return !fixture.engine->isProbing(); }, int(HTTPKit::testHangCeiling.count())));
    EXPECT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(fixture.answers, QList<UpdateChoice>({ UpdateChoice::skip }));
    EXPECT_TRUE(fixture.engine->pendingSupersedingCheck());
}

TEST(InlineUpdaterEngineTest, aProbeOutcomeSupersedesOnlyANewerBuildWhileStillStaged)
{
    using Probe = NewerUpdateProbe;
    // Case fields give the staged build, the probe outcome, whether the state is still
    // ReadyToInstall, whether supersession is expected, and the level of the single host log line.
    struct Case {
        const char* name;
        std::optional<QString> staged;
        Probe::Outcome outcome;
        bool stillStaged;
        bool supersedes;
        UpdaterLogLevel level;
    };
    // Build 21 against staged 20 supersedes, while 20 and 19 do not. An empty or missing staged
    // version lets any found build supersede. A failed probe logs at warn, and every other outcome
    // at info.
    const Case cases[] = {
        { "the staged build itself", "20", Probe::Found { "20", "1.20" }, true, false, UpdaterLogLevel::info },
        { "an older build", "20", Probe::Found { "19", "1.19" }, true, false, UpdaterLogLevel::info },
        { "a newer build", "20", Probe::Found { "21", "1.21" }, true, true, UpdaterLogLevel::info },
        { "empty staged version", "", Probe::Found { "3", "0.3" }, true, true, UpdaterLogLevel::info },
        { "no staged version", std::nullopt, Probe::Found { "3", "0.3" }, true, true, UpdaterLogLevel::info },
        { "no longer staged", "20", Probe::Found { "21", "1.21" }, false, false, UpdaterLogLevel::info },
        { "nothing found", "20", Probe::NoUpdateFound {}, true, false, UpdaterLogLevel::info },
        { "probe failed", "20", Probe::Failed { Probe::ProbeError::invalidFeedSignature }, true, false,
            UpdaterLogLevel::warn },
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        EngineFixture fixture;
        fixture.engine->startUpdater(UpdateChannel::stable);
        fixture.stage("20");
        if (!testCase.stillStaged)
            fixture.state.transitionToInstalling({});
        fixture.hostLog.clear();
        fixture.engine->handleNewerUpdateProbeOutcome(testCase.outcome, testCase.staged, fixture.state);
        EXPECT_EQ(fixture.engine->pendingSupersedingCheck(), testCase.supersedes);
        EXPECT_EQ(
            fixture.answers, testCase.supersedes ? QList<UpdateChoice> { UpdateChoice::skip } : QList<UpdateChoice>());
        ASSERT_EQ(fixture.hostLog.size(), 1);
        EXPECT_EQ(fixture.hostLog[0].first, testCase.level);
    }

    // A newer build with no install reply held cannot be superseded.
    EngineFixture fixture;
    fixture.engine->startUpdater(UpdateChannel::stable);
    fixture.state.transitionToReadyToInstall("1.20", [] {});
    fixture.engine->handleNewerUpdateProbeOutcome(Probe::Found { "21", "1.21" }, "20", fixture.state);
    EXPECT_FALSE(fixture.engine->pendingSupersedingCheck());
    EXPECT_EQ(fixture.hostLog.last().first, UpdaterLogLevel::warn);
}

// Each report must produce exactly one line in the engine's category and the same text in the host
// log. The table gives the levels: a no-update abort is debug, while an abort with an error or a
// failed download is critical and warn.
TEST(InlineUpdaterEngineTest, logsEachReportToItsCategoryAndTheHostAtTheTablesLevels)
{
    struct Case {
        const char* name;
        std::function<void(InlineUpdaterEngine&)> report;
        QtMsgType unified;
        UpdaterLogLevel host;
    };
    // The arguments after the message are passed as given and are not interpreted here.
    const UpdaterError noUpdate(UpdaterError::noUpdateFoundCode, "up to date", 1, true);
    const UpdaterError broken(UpdaterError::downloadFailedCode, "broken");
    const Case cases[] = {
        { "abort without an update", [&](InlineUpdaterEngine& e) { e.didAbortWithError(noUpdate); }, QtDebugMsg,
            UpdaterLogLevel::debug },
        { "abort with an error", [&](InlineUpdaterEngine& e) { e.didAbortWithError(broken); }, QtCriticalMsg,
            UpdaterLogLevel::warn },
        { "download failed", [&](InlineUpdaterEngine& e) { e.failedToDownloadUpdate(item("20"), broken); },
            QtCriticalMsg, UpdaterLogLevel::warn },
        { "feed loaded", [](InlineUpdaterEngine& e) { e.didFinishLoadingFeed(UpdateFeed { { item("20") } }); },
            QtInfoMsg, UpdaterLogLevel::info },
        { "may check",
            [](InlineUpdaterEngine& e) { EXPECT_TRUE(e.mayPerformUpdateCheck(UpdateCheckKind::background)); },
            QtDebugMsg, UpdaterLogLevel::debug },
        { "will schedule", [](InlineUpdaterEngine& e) { e.willScheduleUpdateCheck(60); }, QtDebugMsg,
            UpdaterLogLevel::debug },
        { "no update found", [&](InlineUpdaterEngine& e) { e.didNotFindUpdate(noUpdate); }, QtInfoMsg,
            UpdaterLogLevel::info },
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        EngineFixture fixture;
        UpdaterLogCapture log;
        testCase.report(*fixture.engine);
        const QList<UpdaterLogCapture::Line> lines = log.all();
        ASSERT_EQ(lines.size(), 1);
        EXPECT_EQ(lines[0].category, engineCategory);
        EXPECT_EQ(lines[0].type, testCase.unified);
        ASSERT_EQ(fixture.hostLog.size(), 1);
        EXPECT_EQ(fixture.hostLog[0].first, testCase.host);
        // The host receives the same message text that was logged to the category.
        EXPECT_EQ(fixture.hostLog[0].second, lines[0].message);
    }
}

} // namespace
