/*
 * Drives a Worker through a WorkerHarness and reads its journal back from disk to check what an
 * event must pass before it is recorded: session sampling, the allowed names and keys, the remote
 * name list and the attribute limits. Each fixture test runs Start first, which journals three
 * start-up events, so checks skip them with mid(3) or begin at index 3. The last two tests check
 * how records lost to age or to the journal's size cap come back as app.telemetry_dropped entries.
 */
#include "WorkerTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace SkerrowKit;
using namespace std::chrono_literals;

namespace {

TEST(WorkerSampling, SessionsFallInFixedBuckets)
{
    // "abc" falls in bucket 3931 and "a" in 1996. The table puts each rate one step either side,
    // so for ordinary rates a session is in only when its bucket is below the rate times ten
    // thousand: 0.3932 admits 3931, but 0.3931 does not.
    EXPECT_EQ(Worker::samplingBucket("abc"), 3931u);
    EXPECT_EQ(Worker::samplingBucket("a"), 1996u);
    const struct {
        QString id;
        double rate;
        bool in;
    } cases[] = {
        { "abc", 0.3932, true },
        { "abc", 0.3931, false },
        { "a", 0.1997, true },
        { "a", 0.1996, false },
        { "", 0.6038, true },
        { "", 0.6037, false },
        { "abc", 1.0, true },
        { "abc", 7.0, true },
        { "abc", std::nan(""), true },
        { "abc", std::numeric_limits<double>::infinity(), true },
        { "abc", 0.0, false },
        { "abc", -0.5, false },
    };
    // Rates of one and above, NaN and infinity all admit the session, while zero and negative
    // rates admit none.
    for (const auto& c : cases)
        EXPECT_EQ(Worker::sampled(c.id, c.rate), c.in) << c.id.toStdString() << " at " << c.rate;
}

class WorkerRecordingTest : public ::testing::Test {
protected:
    WorkerHarness h;

    // Builds a consenting worker, lets adjust change the configuration, and runs Start, so the
    // journal already holds the three start-up entries.
    void start(std::function<void(SkerrowConfiguration&)> adjust = {})
    {
        h.make(true, {}, std::move(adjust));
        h.handle(Command::Start {});
    }
    void track(const QString& name, Attributes attributes = {})
    {
        // Every event is tracked from the screen "editor" at the clock's current time, which is
        // what the saved event's screen field later shows.
        h.handle(Command::Track { name, std::move(attributes), "editor", h.clock->now() });
    }
    std::int64_t breadcrumbs()
    {
        // Counts the events the front state has recorded as activity, so a test can show that a
        // refused event adds nothing.
        return h.front->withValues([](const FrontState::Values& values) { return values.activity.recorded; });
    }
};

TEST_F(WorkerRecordingTest, AttributesAreFilteredCutAndSortedByKey)
{
    start([](SkerrowConfiguration& configuration) {
        // photo.saved is not among the default names, so it and its four keys are added before
        // start.
        configuration.allowedEventNames.insert("photo.saved");
        configuration.allowedProperties["photo.saved"] = { "a", "b", "c", "note" };
    });
    // The keys arrive unordered, one of them is not listed, and note is 5000 characters long.
    track("photo.saved",
        { { "c", 3 }, { "b", true }, { "a", 1.5 }, { "unlisted", "x" }, { "note", QString(5000, 'n') } });
    track("app.background", { { "a", 1 } });

    const auto entries = h.journal();
    ASSERT_EQ(namesOf(entries).mid(3), QStringList({ "photo.saved", "app.background" }));
    const skerrow::v1::Event& saved = *entries[3].event;
    // The unlisted key is gone, and the rest are sorted by key whatever order the call used.
    EXPECT_EQ(entries[3].keys(), QStringList({ "a", "b", "c", "note" }));
    EXPECT_EQ(saved.attributes(0).double_value(), 1.5);
    // The note is cut to its first 4096 characters.
    EXPECT_EQ(saved.attributes(3).string_value(), std::string(4096, 'n'));
    EXPECT_EQ(saved.screen(), "editor");
    // Sequence 4 follows the three start-up events.
    EXPECT_EQ(saved.sequence(), 4);
    EXPECT_EQ(entries[4].keys(), QStringList()) << "a name without listed keys keeps none";
}

TEST_F(WorkerRecordingTest, RefusedEventsLeaveNoTrace)
{
    start();
    const std::int64_t crumbs = breadcrumbs();
    const std::int64_t count = h.worker->sessions().current.eventCount;
    // 101 attributes, more than an event is allowed to carry.
    Attributes tooMany;
    for (int i = 0; i < 101; ++i)
        tooMany.emplace("k" + QString::number(i), i);
    // Names must match exactly, so the capitalised app.Background is refused even though
    // app.background is allowed.
    track("app.Background");
    track("not.listed");
    track("app.background", tooMany);
    // Here one refused key refuses the whole event, where an unlisted key in the test above was
    // only dropped.
    track("app.background", { { "Bad", 1 } });
    EXPECT_EQ(breadcrumbs(), crumbs);
    EXPECT_EQ(h.worker->sessions().current.eventCount, count);
    EXPECT_EQ(h.journal().size(), 3u);

    h.changeConsent(false);
    // With consent off, even an allowed name is not breadcrumbed.
    track("app.background");
    EXPECT_EQ(breadcrumbs(), crumbs) << "nothing is breadcrumbed with consent off";
}

TEST_F(WorkerRecordingTest, TheRemoteListNarrowsTheConfiguredNamesOnly)
{
    // The configured list loses app.update, and the remote list allows app.launch and app.update.
    // Only a name on both lists passes, so app.background and app.update are dropped.
    start([](SkerrowConfiguration& configuration) { configuration.allowedEventNames.remove("app.update"); });
    WorkerProbe::config(*h.worker).allowedEventNames = { "app.launch", "app.update" };
    track("app.background");
    track("app.update");
    track("app.launch");
    EXPECT_EQ(namesOf(h.journal()).mid(3), QStringList({ "app.launch" }));

    // An empty remote list narrows nothing, so the configured list alone decides again.
    WorkerProbe::config(*h.worker).allowedEventNames = {};
    track("app.background");
    EXPECT_EQ(namesOf(h.journal()).mid(4), QStringList({ "app.background" }));
}

TEST_F(WorkerRecordingTest, LossesOfEarlierLaunchesAreTheFirstEventsAgeBeforeCap)
{
    const QDateTime now = h.clock->now();
    const QString queue = h.directory + "/queue";
    {
        // This writer uses a cap and an age far above what it writes, so it keeps every record. It
        // closes at the end of the block, before the worker opens the folder.
        EventQueue earlier(queue, std::int64_t(1) << 30, std::chrono::hours(24 * 365));
        // Each session is named by a UUIDv7 made at `when`, which sets where its file sorts.
        // Events are written before reports, each of `size` bytes.
        const auto fill = [&](const QDateTime& when, int events, int reports, qsizetype size) {
            const QString session = UUIDv7Kit::UUIDv7::text(UUIDv7Kit::UUIDv7::make(when));
            ClientEnvelope envelope;
            envelope.sessionID = session;
            earlier.open(session, envelope);
            for (int i = 0; i < events; ++i)
                earlier.write(EventQueue::RecordKind::event, QByteArray(size, 'e'), false);
            for (int i = 0; i < reports; ++i)
                earlier.write(EventQueue::RecordKind::report, QByteArray(size, 'r'), false);
        };
        // The 15-day-old session holds three small records and the day-old one holds three records
        // of 3000 bytes. The first is dropped for age; the second does not fit under the 8192-byte
        // cap.
        fill(now.addDays(-15), 2, 1, 10);
        fill(now.addDays(-1), 3, 0, 3000);
    }
    start([](SkerrowConfiguration& configuration) { configuration.journalCapBytes = 8192; });

    const auto entries = h.journal();
    // Both drop reports lead the new session's file, age before cap, ahead of the start-up events.
    ASSERT_EQ(namesOf(entries),
        QStringList(
            { "app.telemetry_dropped", "app.telemetry_dropped", "app.install", "app.launch", "app.session_start" }));
    EXPECT_EQ(entries[0].attribute("reason"), "age");
    EXPECT_EQ(entries[0].attribute("count"), "3");
    EXPECT_EQ(entries[1].attribute("reason"), "cap");
    EXPECT_EQ(entries[1].attribute("count"), "3");
    EXPECT_EQ(entries[0].sessionID, h.worker->sessions().current.id);
}

TEST_F(WorkerRecordingTest, AnAppendThatOutgrowsTheCapIsReportedInTheFreshFile)
{
    start([](SkerrowConfiguration& configuration) {
        // With a 6000-byte cap and notes of 2500 characters, the third tracked event pushes the
        // file past the cap.
        configuration.journalCapBytes = 6000;
        configuration.allowedEventNames.insert("photo.saved");
        configuration.allowedProperties["photo.saved"] = { "note" };
    });
    for (int i = 0; i < 3; ++i)
        track("photo.saved", { { "note", QString(2500, 'n') } });

    // The third event took the open file over the cap: it was emptied, and its six unsent
    // events became one report, the first record of the fresh file.
    const auto entries = h.journal();
    ASSERT_EQ(namesOf(entries), QStringList({ "app.telemetry_dropped" }));
    EXPECT_EQ(entries[0].attribute("reason"), "cap");
    EXPECT_EQ(entries[0].attribute("count"), "6");
    // The session's count keeps all six lost events and adds the drop record.
    EXPECT_EQ(h.worker->sessions().current.eventCount, 7);
}

} // namespace
