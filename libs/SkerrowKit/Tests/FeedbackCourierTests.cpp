// The feedback courier over a real outbox, with a scripted ingest service and upload service and
// a clock that stands still: saving, passes, retirements and their drop events, back-off,
// resuming uploads, stopping and the withdrawal of shared diagnostics.
#include "FeedbackCourierTestSupport.h"
#include "HTTPTestServer.h"

#include <QScopeGuard>

#include <gtest/gtest.h>

using namespace SkerrowKit;
namespace v1 = skerrow::v1;
using Reply = FeedbackUploadReply;
using Call = ScriptedUploader::Call;
using std::chrono::seconds;

namespace {

// Upload URL handed out by most scripted StartFeedback answers.
const char* const firstAddress = "https://uploads.example/a";

QString range(std::int64_t first, std::int64_t last, std::int64_t size)
{
    // A Content-Range header; range(0, 699, 700) is "bytes 0-699/700", a 700-byte file sent in one
    // PUT.
    return QStringLiteral("bytes %1-%2/%3").arg(first).arg(last).arg(size);
}

} // namespace

TEST(FeedbackCourier, AnEmptyOutboxAsksNothingAndLeavesTheBackoffAlone)
{
    CourierHarness harness;
    // With nothing queued the pass makes no transport call, and inspect shows no retry scheduled.
    ASSERT_TRUE(harness.drain());
    EXPECT_TRUE(harness.transport->started.empty());
    EXPECT_TRUE(harness.transport->submitted.empty());
    EXPECT_TRUE(harness.drops().isEmpty());
    const auto state = harness.inspect();
    EXPECT_EQ(state.backoff.attempt, 0);
    EXPECT_FALSE(state.retryAt);
    EXPECT_FALSE(state.timerPending);
    EXPECT_FALSE(state.passRunning);
}

TEST(FeedbackCourier, AReportWithoutAttachmentsIsSubmittedOnceAndResetsTheBackoff)
{
    CourierHarness harness;
    ASSERT_TRUE(harness.save(1));
    // The first submit fails retryable, raising the attempt to 1 and keeping the report queued.
    harness.transport->submitAnswers.push_back(FeedbackTransport::Failure::retryable());
    ASSERT_TRUE(harness.drain());
    EXPECT_EQ(harness.inspect().backoff.attempt, 1);

    // An empty missing list means delivered: the report leaves the outbox and the attempt falls
    // back to 0.
    harness.transport->submitAnswers.push_back(FeedbackTransport::missing());
    ASSERT_TRUE(harness.drain());
    EXPECT_TRUE(harness.transport->started.empty()) << "nothing to upload, so no StartFeedback";
    // Two submits: the failed first pass sent one, and the second pass sent the same report again.
    ASSERT_EQ(harness.transport->submitted.size(), 2u);
    // request() never sets sent_at, so its presence shows the courier stamped the submit.
    EXPECT_TRUE(harness.transport->submitted.back().client().has_sent_at());
    EXPECT_TRUE(harness.queued().isEmpty());
    const auto state = harness.inspect();
    EXPECT_EQ(state.backoff.attempt, 0);
    EXPECT_FALSE(state.retryAt);
    EXPECT_FALSE(state.timerPending);
}

// Each way a report leaves the outbox undelivered, and the one drop event it is counted in.
TEST(FeedbackCourier, RetiredReportsAreRemovedAndCountedOnceByReason)
{
    using Setup = std::function<void(CourierHarness&)>;
    // Each Setup scripts the service after the report is saved, so it may also edit the stored
    // files.
    const auto startWith = [](v1::StartFeedbackResponse response) {
        return Setup([response](CourierHarness& harness) { harness.transport->startAnswers.push_back(response); });
    };
    // One upload for the single attachment, then a submit reply naming indexes as missing; with
    // one attachment only index 0 is valid, so 1 and -1 contradict the request.
    const auto uploadedThenMissing = [](std::initializer_list<int> missing) {
        std::vector<int> indexes(missing);
        return Setup([indexes](CourierHarness& harness) {
            harness.transport->startAnswers.push_back(FeedbackTransport::uploads({ firstAddress }));
            v1::SubmitFeedbackResponse response;
            for (const int index : indexes)
                response.add_missing(index);
            harness.transport->submitAnswers.push_back(response);
        });
    };
    // Each row names a case, scripts it and gives the single drop event expected.
    const struct {
        const char* name;
        Setup setup;
        const char* drop;
    } cases[] = {
        { "one upload fewer than attachments", startWith(FeedbackTransport::uploads({})), "feedback_contradicted x 1" },
        { "an empty upload address", startWith(FeedbackTransport::uploads({ "" })), "feedback_contradicted x 1" },
        { "missing index equal to the count", uploadedThenMissing({ 1 }), "feedback_contradicted x 1" },
        { "missing index -1", uploadedThenMissing({ -1 }), "feedback_contradicted x 1" },
        { "StartFeedback refused for good",
            [](CourierHarness& harness) {
                harness.transport->startAnswers.push_back(FeedbackTransport::Failure::permanent("no"));
            },
            "feedback_rejected x 1" },
        { "SubmitFeedback too large",
            [](CourierHarness& harness) {
                // The null entry marks the attachment stored, so no PUT happens and the oversized
                // submit is what retires the report.
                harness.transport->startAnswers.push_back(FeedbackTransport::uploads({ nullptr }));
                harness.transport->submitAnswers.push_back(FeedbackTransport::Failure::tooLarge());
            },
            "feedback_rejected x 1" },
        { "an upload answered 403",
            [](CourierHarness& harness) {
                harness.transport->startAnswers.push_back(FeedbackTransport::uploads({ firstAddress }));
                harness.scripted->handler = [](const Call&) { return Reply::answered(403); };
            },
            "feedback_rejected x 1" },
        { "an http address under the production policy",
            [](CourierHarness& harness) {
                harness.transport->startAnswers.push_back(FeedbackTransport::uploads({ "http://uploads.example/a" }));
                // The uploader refuses the http address, and the report is rejected rather than
                // retried.
                harness.scripted->handler = [](const Call&) { return Reply::refused(); };
            },
            "feedback_rejected x 1" },
        { "report.pb names another report",
            [](CourierHarness& harness) {
                // Reads report 1's stored request and writes it back with id(9)'s event ID,
                // leaving it in report 1's folder.
                v1::SubmitFeedbackRequest other = harness.stored(1);
                other.mutable_feedback()->set_event_id(CourierHarness::id(9).toStdString());
                Platform::testing::writeFile(QDir(harness.reportFolder(1)).filePath("report.pb"),
                    QByteArray::fromStdString(other.SerializeAsString()));
            },
            "feedback_unreadable x 1" },
        { "an attachment copy shorter than its declared size",
            [](CourierHarness& harness) {
                harness.transport->startAnswers.push_back(FeedbackTransport::uploads({ firstAddress }));
                // The copy in the report folder is named by attachment index; cutting it to 100 of
                // the 1000 bytes saved makes the report unreadable.
                ASSERT_TRUE(QFile::resize(QDir(harness.reportFolder(1)).filePath("0.png"), 100));
            },
            "feedback_unreadable x 1" },
    };
    for (const auto& item : cases) {
        SCOPED_TRACE(item.name);
        // A fresh harness per case, so drops and back-off never carry from one case into the next.
        CourierHarness harness;
        // One 1000-byte attachment; setup runs after the save, so report.pb and 0.png already
        // exist.
        ASSERT_TRUE(harness.save(1, { harness.png(1000) }));
        item.setup(harness);
        ASSERT_TRUE(harness.drain());
        EXPECT_TRUE(harness.queued().isEmpty());
        // Exactly one event per retired report, with its reason and a count of 1.
        EXPECT_EQ(harness.drops(), QStringList { item.drop });
        EXPECT_EQ(harness.inspect().backoff.attempt, 0) << "a retirement is no retry";
    }
}

TEST(FeedbackCourier, WithConsentOffRetiredReportsYieldNoEvent)
{
    CourierHarness harness;
    ASSERT_TRUE(harness.save(1, { harness.png(1000) }));
    // Consent off before the pass: the contradicted report is still removed, but no
    // telemetry-dropped event reaches the channel.
    harness.front->changeConsent(false, nullptr);
    harness.transport->startAnswers.push_back(FeedbackTransport::uploads({}));
    ASSERT_TRUE(harness.drain());
    EXPECT_TRUE(harness.queued().isEmpty());
    EXPECT_TRUE(harness.drops().isEmpty());
}

TEST(FeedbackCourier, AnAttachmentTheServiceAlreadyHoldsIsNeverUploaded)
{
    CourierHarness harness;
    ASSERT_TRUE(harness.save(1, { harness.png(5000), harness.png(700) }));
    // The service already holds the first attachment; the second gets an upload address.
    harness.transport->startAnswers.push_back(FeedbackTransport::uploads({ nullptr, firstAddress }));
    // A failed submit keeps the report queued, so its uploads.json can be read afterwards.
    harness.transport->submitAnswers.push_back(FeedbackTransport::Failure::retryable());
    ASSERT_TRUE(harness.drain());

    EXPECT_EQ(harness.scripted->ranges(), QStringList { range(0, 699, 700) }) << "only the second, without a probe";
    const FeedbackUploads progress = harness.uploads(1);
    ASSERT_EQ(progress.attachments.size(), 2u);
    // No session was opened for the held attachment, yet it is recorded as stored.
    EXPECT_EQ(progress.attachments[0], (FeedbackUploads::Attachment { std::nullopt, 5000, true }));
    EXPECT_TRUE(progress.attachments[1].stored);
}

TEST(FeedbackCourier, ASessionFromAnEarlierPassIsProbedAndResumedFromTheServicesAnswer)
{
    CourierHarness harness;
    // Three chunks, so the upload takes several PUTs and a resumed one starts mid-file.
    const std::int64_t size = 3 * CourierHarness::chunk;
    ASSERT_TRUE(harness.save(1, { harness.png(size) }));
    harness.transport->startAnswers.push_back(FeedbackTransport::uploads({ firstAddress }));
    // Every PUT starting at byte 0 fails with 503, so the first pass ends with a session open and
    // nothing confirmed.
    harness.scripted->handler = [](const Call& call) {
        return call.range.startsWith("bytes 0-") ? Reply::answered(503) : Reply::answered(200);
    };
    ASSERT_TRUE(harness.drain());
    EXPECT_EQ(harness.queued().size(), 1);
    // The session URL stays in uploads.json for the next pass.
    EXPECT_EQ(harness.uploads(1).attachments[0].session, QString(firstAddress));

    // The service holds one and a half chunks; uploads.json knows nothing of it.
    const std::int64_t held = CourierHarness::chunk * 3 / 2;
    // The second pass opens with a probe of unknown range; the 308 reply reports bytes 0 to held-1
    // as received.
    harness.scripted->handler = [held](const Call& call) {
        if (call.range.startsWith("bytes */"))
            return Reply::answered(308, QStringLiteral("bytes=0-%1").arg(held - 1));
        return Reply::answered(200);
    };
    harness.transport->submitAnswers.push_back(FeedbackTransport::missing());
    ASSERT_TRUE(harness.drain());
    EXPECT_EQ(harness.transport->started.size(), 1u) << "the stored session is used again";
    // The failed first chunk, the probe, then one chunk from held; the 200 answer to that chunk
    // ends the upload, so no fourth PUT follows.
    const QStringList ranges = harness.scripted->ranges();
    ASSERT_EQ(ranges.size(), 3);
    EXPECT_EQ(ranges[1], QStringLiteral("bytes */%1").arg(size));
    EXPECT_EQ(ranges[2], range(held, held + CourierHarness::chunk - 1, size));
    EXPECT_TRUE(harness.queued().isEmpty());
}

TEST(FeedbackCourier, MissingTwiceRestartsOnceThenRetriesWithoutPushback)
{
    CourierHarness harness;
    ASSERT_TRUE(harness.save(1, { harness.png(900) }));
    // Two sessions scripted: the restart after the first miss uses the second address.
    harness.transport->startAnswers
        = { FeedbackTransport::uploads({ firstAddress }), FeedbackTransport::uploads({ "https://uploads.example/b" }) };
    // Both submits name index 0 as missing; the courier starts a new session once, and the second
    // miss ends the pass.
    harness.transport->submitAnswers = { FeedbackTransport::missing({ 0 }), FeedbackTransport::missing({ 0 }) };
    ASSERT_TRUE(harness.drain());

    EXPECT_EQ(harness.transport->started.size(), 2u);
    EXPECT_EQ(harness.transport->submitted.size(), 2u);
    const std::vector<Call> calls = harness.scripted->calls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[1].url, "https://uploads.example/b");
    EXPECT_EQ(calls[1].range, range(0, 899, 900)) << "a fresh session starts at 0 without a probe";
    EXPECT_EQ(harness.queued().size(), 1);
    // After the second miss the attachment's progress is cleared, so the next pass starts afresh.
    EXPECT_EQ(harness.uploads(1).attachments[0], FeedbackUploads::Attachment {}) << "reset for the next pass";
    const auto state = harness.inspect();
    EXPECT_EQ(state.backoff.attempt, 1);
    // Attempt 1 with no jitter: half a second, no push-back.
    EXPECT_EQ(state.retryAt, harness.clock->now().addMSecs(500));
    EXPECT_TRUE(state.timerPending);
}

TEST(FeedbackCourier, AnAddressThatIsNoURLIsAskedForAgainOnceThenRetried)
{
    CourierHarness harness;
    ASSERT_TRUE(harness.save(1, { harness.png(900) }));
    // Neither address parses as a usable URL: the courier asks once more, then backs off with no
    // PUT and no submit.
    harness.transport->startAnswers
        = { FeedbackTransport::uploads({ "not a url" }), FeedbackTransport::uploads({ "http://[broken" }) };
    ASSERT_TRUE(harness.drain());
    EXPECT_EQ(harness.transport->started.size(), 2u);
    EXPECT_TRUE(harness.scripted->calls().empty());
    EXPECT_TRUE(harness.transport->submitted.empty());
    EXPECT_EQ(harness.queued().size(), 1);
    EXPECT_EQ(harness.uploads(1).attachments[0], FeedbackUploads::Attachment {});
    EXPECT_EQ(harness.inspect().backoff.attempt, 1);
}

TEST(FeedbackCourier, APushbackLongerThanTheBackoffSetsTheRetryTime)
{
    // A 30 s push-back beats the 500 ms first back-off; 7200 s is held to one hour, 3 600 000 ms;
    // 100 ms is shorter than the back-off, so 500 ms stands.
    const struct {
        std::chrono::milliseconds pushback;
        qint64 expectedMs;
    } cases[] = { { seconds(30), 30'000 }, { seconds(7200), 3'600'000 }, { std::chrono::milliseconds(100), 500 } };
    for (const auto& item : cases) {
        SCOPED_TRACE(item.pushback.count());
        CourierHarness harness;
        ASSERT_TRUE(harness.save(1));
        harness.transport->submitAnswers.push_back(FeedbackTransport::Failure::retryable(item.pushback));
        ASSERT_TRUE(harness.drain());
        const auto state = harness.inspect();
        EXPECT_EQ(state.backoff.attempt, 1);
        EXPECT_EQ(state.retryAt, harness.clock->now().addMSecs(item.expectedMs));
    }
}

TEST(FeedbackCourier, SeventeenRetriesLeaveTheAttemptAtSixteen)
{
    CourierHarness harness;
    ASSERT_TRUE(harness.save(1));
    // Nothing is scripted, so each drain fails retryable and raises the attempt by one until it
    // stops at 16.
    for (int i = 0; i < 17; ++i)
        ASSERT_TRUE(harness.drain());
    EXPECT_EQ(harness.transport->submitted.size(), 17u);
    EXPECT_EQ(harness.inspect().backoff.attempt, 16);
}

TEST(FeedbackCourier, DeliverRespectsTheRetryTimeAndADrainDoesNot)
{
    CourierHarness harness;
    ASSERT_TRUE(harness.save(1));
    harness.transport->submitAnswers.push_back(FeedbackTransport::Failure::retryable(seconds(600)));
    ASSERT_TRUE(harness.drain());
    // drain(true) respects the 600 s retry time, so nothing is sent.
    ASSERT_TRUE(harness.drain(true));
    EXPECT_EQ(harness.transport->submitted.size(), 1u) << "back-off respected";

    // One second past the retry time, the respecting drain submits again.
    harness.clock->set(harness.clock->now().addSecs(601));
    harness.transport->submitAnswers.push_back(FeedbackTransport::missing());
    ASSERT_TRUE(harness.drain(true));
    EXPECT_EQ(harness.transport->submitted.size(), 2u);
    EXPECT_TRUE(harness.queued().isEmpty());
}

TEST(FeedbackCourier, APassStopsAtTheFirstReportThatMustWait)
{
    CourierHarness harness;
    for (int number = 1; number <= 3; ++number)
        ASSERT_TRUE(harness.save(number));
    // Report 1 is delivered and report 2 fails retryable, so the pass ends before report 3 and the
    // third answer stays unused.
    harness.transport->submitAnswers
        = { FeedbackTransport::missing(), FeedbackTransport::Failure::retryable(), FeedbackTransport::missing() };
    ASSERT_TRUE(harness.drain());
    ASSERT_EQ(harness.transport->submitted.size(), 2u);
    EXPECT_EQ(harness.transport->submitted[1].feedback().event_id(), CourierHarness::id(2).toStdString());
    // The outbox lists reports in save order, and both undelivered ones remain.
    EXPECT_EQ(harness.queued(), (QStringList { CourierHarness::id(2), CourierHarness::id(3) }));
}

TEST(FeedbackCourier, TheRetryTimerRunsAPassWhenItFires)
{
    CourierHarness harness;
    ASSERT_TRUE(harness.save(1));
    // A 1 ms push-back is shorter than the 500 ms first back-off, so the timer waits half a
    // second.
    harness.transport->submitAnswers
        = { FeedbackTransport::Failure::retryable(std::chrono::milliseconds(1)), FeedbackTransport::missing() };
    ASSERT_TRUE(harness.drain());
    // Half a second on the boot clock, whatever the stepping clock says.
    QElapsedTimer waited;
    waited.start();
    // Polls the disk until the timer's pass has delivered or the hang ceiling passes.
    while (!harness.queued().isEmpty() && waited.elapsed() < HTTPKit::testHangCeilingMilliseconds)
        QThread::msleep(20);
    EXPECT_TRUE(harness.queued().isEmpty());
    // 300 ms is a loose lower bound on the 500 ms timer.
    EXPECT_GE(waited.elapsed(), 300);
}

TEST(FeedbackCourier, StoppingMidUploadKeepsTheConfirmedProgress)
{
    CourierHarness harness;
    const std::int64_t size = 3 * CourierHarness::chunk;
    ASSERT_TRUE(harness.save(1, { harness.png(size) }));
    harness.transport->startAnswers.push_back(FeedbackTransport::uploads({ firstAddress }));
    QFuture<void> stopped;
    harness.scripted->handler = [&](const Call& call) {
        // Takes the last byte from "bytes a-b/size"; the first chunk's range gives chunk-1.
        const std::int64_t last = call.range.section(u'-', 1).section(u'/', 0, 0).toLongLong();
        // Stops exactly once, while the second chunk, ending at 2*chunk-1, is being sent; the
        // handler runs inside put on the courier's pass.
        if (!stopped.isValid() && last >= 2 * CourierHarness::chunk - 1)
            stopped = harness.courier->stop(); // the chunk in flight still completes
        // Each 308 confirms everything through the chunk just sent, so committed grows chunk by
        // chunk.
        return Reply::answered(308, QStringLiteral("bytes=0-%1").arg(last));
    };
    ASSERT_TRUE(harness.drain());
    ASSERT_TRUE(finishes(stopped));
    EXPECT_EQ(harness.scripted->calls().size(), 2u);
    // Both confirmed chunks are recorded; the third was never sent.
    EXPECT_EQ(harness.uploads(1).attachments[0].committed, 2 * CourierHarness::chunk);
    EXPECT_EQ(harness.queued().size(), 1);

    // A drain after stop still finishes its future but sends nothing.
    ASSERT_TRUE(harness.drain());
    EXPECT_EQ(harness.scripted->calls().size(), 2u) << "a stopped courier does nothing more";
    EXPECT_TRUE(harness.inspect().stopped);
}

TEST(FeedbackCourier, WithdrawingConsentRewritesSharedReportsAndClearsTheMarker)
{
    CourierHarness harness;
    // One report shares diagnostics and the other only includes them; only the first should be
    // rewritten.
    ASSERT_TRUE(harness.save(1, {}, v1::FEEDBACK_DIAGNOSTICS_SHARED));
    ASSERT_TRUE(harness.save(2, {}, v1::FEEDBACK_DIAGNOSTICS_INCLUDED));
    const QString marker = QDir(harness.outboxDirectory).filePath("carries-sharing");
    ASSERT_TRUE(QFile::exists(marker));

    harness.front->changeConsent(false, nullptr);
    // The courier is told of the withdrawal after consent has already gone off.
    harness.courier->sharingWithdrawn();
    harness.inspect(); // runs after the withdrawal on the courier

    EXPECT_EQ(harness.stored(1).feedback().diagnostics(), v1::FEEDBACK_DIAGNOSTICS_WITHHELD);
    // Withholding also clears install_id, while the INCLUDED report keeps it.
    EXPECT_TRUE(harness.stored(1).client().install_id().empty());
    EXPECT_EQ(harness.stored(2).feedback().diagnostics(), v1::FEEDBACK_DIAGNOSTICS_INCLUDED);
    EXPECT_EQ(harness.stored(2).client().install_id(), "0b7e8a52-61c3-4d6f-9a0e-5b2f8c1d3e4f");
    // With no shared report left, the marker is removed.
    EXPECT_FALSE(QFile::exists(marker));
}

TEST(FeedbackCourier, AnUnreadableReportKeepsTheSharingMarker)
{
    CourierHarness harness;
    ASSERT_TRUE(harness.save(1, {}, v1::FEEDBACK_DIAGNOSTICS_SHARED));
    // A report that no longer parses can't be rewritten, so the marker stays after the withdrawal.
    Platform::testing::writeFile(QDir(harness.reportFolder(1)).filePath("report.pb"), "not a report");
    harness.courier->sharingWithdrawn();
    harness.inspect();
    EXPECT_TRUE(QFile::exists(QDir(harness.outboxDirectory).filePath("carries-sharing")));
}

TEST(FeedbackCourier, ConsentWithdrawnBetweenTheTwoCallsWithholdsTheSecond)
{
    CourierHarness harness;
    ASSERT_TRUE(harness.save(1, { harness.png(300) }, v1::FEEDBACK_DIAGNOSTICS_SHARED));
    harness.transport->startAnswers.push_back(FeedbackTransport::uploads({ firstAddress }));
    harness.transport->submitAnswers.push_back(FeedbackTransport::missing());
    // The hook runs inside the StartFeedback call, so consent goes off while the service is
    // answering.
    harness.transport->beforeAnswer = [&](const char* call) {
        if (std::string_view(call) == "start")
            harness.front->changeConsent(false, nullptr);
    };
    ASSERT_TRUE(harness.drain());
    ASSERT_EQ(harness.transport->started.size(), 1u);
    ASSERT_EQ(harness.transport->submitted.size(), 1u);
    // StartFeedback went out before the change, still carrying install_id; the submit after it is
    // withheld.
    EXPECT_EQ(harness.transport->started[0].client().install_id(), "0b7e8a52-61c3-4d6f-9a0e-5b2f8c1d3e4f");
    EXPECT_EQ(harness.transport->submitted[0].feedback().diagnostics(), v1::FEEDBACK_DIAGNOSTICS_WITHHELD);
    EXPECT_TRUE(harness.transport->submitted[0].client().install_id().empty());
}

TEST(FeedbackCourier, ASaveAfterTheConsentGenerationMovedCommitsWithheld)
{
    CourierHarness harness;
    // The generation is taken before consent goes off and on again; the toggle moves it even
    // though consent ends up on.
    const std::int64_t gathered = harness.generation();
    harness.front->changeConsent(false, nullptr);
    harness.front->changeConsent(true, nullptr);
    // The stale generation makes the save commit the report withheld, despite SHARED and consent
    // being on.
    QFuture<void> saved = harness.courier->save(
        CourierHarness::request(CourierHarness::id(1), v1::FEEDBACK_DIAGNOSTICS_SHARED), {}, gathered);
    ASSERT_TRUE(finishes(saved));
    EXPECT_EQ(harness.stored(1).feedback().diagnostics(), v1::FEEDBACK_DIAGNOSTICS_WITHHELD);
    EXPECT_TRUE(harness.stored(1).client().install_id().empty());
}

TEST(FeedbackCourier, AFailedSaveLeavesNoStagingBehind)
{
    CourierHarness harness;
    SkerrowFeedback::Attachment gone = harness.png(100);
    // Deleting the source file makes the attachment copy fail.
    ASSERT_TRUE(QFile::remove(gone.file.toLocalFile()));
    QFuture<void> saved = harness.courier->save(CourierHarness::request(CourierHarness::id(1)), { gone }, 0);
    ASSERT_TRUE(finishes(saved));
    // waitForFinished rethrows the Problem the save reported.
    EXPECT_THROW(saved.waitForFinished(), SkerrowFeedback::Problem);
    // Hidden entries are listed too, since staging folders start with a dot.
    EXPECT_TRUE(
        QDir(harness.outboxDirectory).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty());
    // The courier's own staging record is empty as well.
    EXPECT_TRUE(harness.inspect().staging.empty());
}

// While a pass waits for the service, a save runs on the courier to its end; the pass then
// delivers the new report too, since it lists the outbox before every report.
TEST(FeedbackCourier, ASaveDuringARemoteCallCompletesAndJoinsThePass)
{
    CourierHarness harness;
    ASSERT_TRUE(harness.save(1));
    // Two successes: one for report 1, one for report 2 saved during the first call.
    harness.transport->submitAnswers = { FeedbackTransport::missing(), FeedbackTransport::missing() };
    std::atomic<bool> savedMeanwhile = false;
    std::atomic<int> calls = 0;
    // Runs on the answer thread while the courier waits; the first call saves report 2 through the
    // courier, which must serve the save before that answer arrives.
    harness.transport->answerLater = [&] {
        if (calls++ == 0)
            savedMeanwhile = harness.save(2);
    };
    ASSERT_TRUE(harness.drain());
    EXPECT_TRUE(savedMeanwhile);
    // The pass took up report 2 after report 1, so one drain submitted both.
    EXPECT_EQ(harness.transport->submitted.size(), 2u);
    EXPECT_TRUE(harness.queued().isEmpty());
}

// A drain or a stop that comes while a pass waits for the service waits for that pass to end,
// and so does the drain that started it: neither wait cuts the other short.
TEST(FeedbackCourier, EveryCallWaitingForAPassEndsWithIt)
{
    // Runs once with a second drain and once with a stop.
    for (const bool stopping : { false, true }) {
        SCOPED_TRACE(stopping ? "stop" : "drain");
        CourierHarness harness;
        ASSERT_TRUE(harness.save(1));
        harness.transport->submitAnswers.push_back(FeedbackTransport::missing());
        std::atomic<bool> asked = false;
        std::atomic<bool> answering = false;
        // Holds the only answer until answering is set, keeping the pass waiting on the service.
        harness.transport->answerLater = [&] {
            asked = true;
            while (!answering)
                QThread::msleep(2);
        };
        // If an ASSERT returns early, the guard still releases the answer thread, so the
        // transport's destructor can join it.
        const auto answer = qScopeGuard([&] { answering = true; });

        const QFuture<void> first = harness.courier->drain(false);
        QElapsedTimer waited;
        waited.start();
        // Waits until the pass is blocked inside the call.
        while (!asked && waited.elapsed() < HTTPKit::testHangCeilingMilliseconds)
            QThread::msleep(2);
        ASSERT_TRUE(asked);
        const QFuture<void> second = stopping ? harness.courier->stop() : harness.courier->drain(false);
        // Runs after the second call has begun its wait, and after anything that wait released.
        EXPECT_TRUE(harness.inspect().passRunning);
        // Neither future may finish while the pass waits.
        EXPECT_FALSE(first.isFinished());
        EXPECT_FALSE(second.isFinished());

        answering = true;
        EXPECT_TRUE(finishes(first));
        EXPECT_TRUE(finishes(second));
        // One submit: the second call waited on the running pass and sent nothing of its own.
        EXPECT_EQ(harness.transport->submitted.size(), 1u);
        EXPECT_TRUE(harness.queued().isEmpty());
    }
}

// A new process: its courier sweeps what an interrupted save left, takes shared diagnostics out
// of stored reports while consent is off, and delivers what is queued.
TEST(FeedbackCourier, LaunchSweepsWithdrawsAndDelivers)
{
    CourierHarness harness;
    ASSERT_TRUE(harness.save(1, {}, v1::FEEDBACK_DIAGNOSTICS_SHARED));
    ASSERT_TRUE(finishes(harness.courier->stop()));
    // A staging folder as an interrupted save would leave it, under the outbox's .staging- prefix.
    const QString leftover = QDir(harness.outboxDirectory).filePath(".staging-0190a1b2-c3d4-7e5f-8a6b-00000000000f");
    QDir().mkpath(leftover);

    // Consent is off before the new courier starts, so launch must withdraw the stored SHARED
    // diagnostics.
    harness.front->changeConsent(false, nullptr);
    // Assigning courier destroys the stopped one; the new courier reads the same outbox.
    harness.courier = std::make_shared<OutboxFeedbackCourier>(FeedbackOutbox { harness.outboxDirectory },
        harness.transport, harness.scripted, harness.front, harness.clock, harness.channel, CourierHarness::chunk);
    harness.transport->submitAnswers.push_back(FeedbackTransport::missing());
    harness.courier->launch();
    ASSERT_TRUE(harness.drain()); // waits for the launch's pass

    EXPECT_FALSE(QFileInfo::exists(leftover));
    EXPECT_FALSE(QFile::exists(QDir(harness.outboxDirectory).filePath("carries-sharing")));
    ASSERT_EQ(harness.transport->submitted.size(), 1u);
    // The report went out withheld, so the withdrawal ran before the pass delivered it.
    EXPECT_EQ(harness.transport->submitted[0].feedback().diagnostics(), v1::FEEDBACK_DIAGNOSTICS_WITHHELD);
    EXPECT_TRUE(harness.queued().isEmpty());
}

TEST(FeedbackCourierDeathTest, AChunkSizeThatIsNotAMultipleOf256KiBStops)
{
    // Threadsafe style re-runs the test binary for each death check, as gtest advises when threads
    // are running.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Constructing the courier is enough to trip the check; no call is made on it.
    const auto make = [](std::int64_t chunkBytes) {
        auto clock = std::make_shared<SteppingClock>(QDateTime::currentDateTimeUtc());
        OutboxFeedbackCourier courier(FeedbackOutbox { QStringLiteral("/nonexistent") },
            std::make_shared<FeedbackTransport>(), std::make_shared<ScriptedUploader>(),
            FrontState::make(false, clock, nullptr), clock, std::make_shared<CommandChannel>(), chunkBytes);
    };
    // 1000 is no multiple, and 0 and -262144 show that being a multiple is not enough on its own.
    EXPECT_DEATH(make(1000), "multiple of 262144");
    EXPECT_DEATH(make(0), "multiple of 262144");
    EXPECT_DEATH(make(-262144), "multiple of 262144");
}
