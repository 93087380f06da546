/*
 * Test doubles and a harness for driving the outbox feedback courier with no network and no event
 * loop. FeedbackTransport plays the ingest service from per-call scripts and records each request.
 * ScriptedUploader plays the upload service through a replaceable handler and records each PUT.
 * finishes polls a future until it is done. CourierHarness wires both doubles into a courier over
 * a temporary outbox with a stepping clock, a front state and a command channel, and its helpers
 * save, drain and inspect through the courier or read the outbox files directly, so a test can
 * check what a pass left on disk.
 */
#pragma once

#include "Command.h"
#include "CommandChannel.h"
#include "FeedbackTestFiles.h"
#include "FeedbackUploader.h"
#include "FrontState.h"
#include "HTTPTestServer.h"
#include "OutboxFeedbackCourier.h"
#include "SkerrowTransport.h"
#include "WorkerTestSupport.h"

#include <QElapsedTimer>
#include <QFutureInterface>
#include <QTemporaryDir>
#include <QThread>

#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

// The ingest service's two feedback calls, answered from scripts in order. Once a script is
// used up, the call fails as retryable, so nothing is delivered by accident. `beforeAnswer`
// runs inside each call, as the service's side of a race would.
class FeedbackTransport final : public SkerrowKit::SkerrowTransport {
public:
    template <typename R> using Result = SkerrowKit::TransportResult<R>;
    using Failure = SkerrowKit::TransportFailure;

    // Scripted answers are taken from the front, one per StartFeedback call; tests push them
    // before draining.
    std::deque<Result<skerrow::v1::StartFeedbackResponse>> startAnswers;
    std::deque<Result<skerrow::v1::SubmitFeedbackResponse>> submitAnswers;
    // Every request received, in call order, appended under m_mutex so a test can check exactly
    // what the courier sent.
    std::vector<skerrow::v1::StartFeedbackRequest> started;
    std::vector<skerrow::v1::SubmitFeedbackRequest> submitted;
    // Called with "start" or "submit" before the lock is taken and before the request is recorded,
    // so a hook may change shared state such as consent while the courier is inside the call.
    std::function<void(const char* call)> beforeAnswer;
    // When set, each answer is given from a thread of its own once this has run, as a remote
    // call that takes time would; the courier is free meanwhile.
    std::function<void()> answerLater;

    // Joins every delayed-answer thread so none outlives the transport; a hook in answerLater that
    // never returns would block here.
    ~FeedbackTransport() override
    {
        for (std::thread& thread : m_later)
            thread.join();
    }

    // The other transport calls are not scripted: each answers at once with a retryable failure.
    QFuture<Result<skerrow::v1::TrackResponse>> track(const skerrow::v1::TrackRequest&) override
    {
        return ready<skerrow::v1::TrackResponse>(Failure::retryable());
    }
    QFuture<Result<skerrow::v1::ReportCrashResponse>> reportCrash(const skerrow::v1::ReportCrashRequest&) override
    {
        return ready<skerrow::v1::ReportCrashResponse>(Failure::retryable());
    }
    QFuture<Result<skerrow::v1::GetConfigResponse>> getConfig(const skerrow::v1::GetConfigRequest&) override
    {
        return ready<skerrow::v1::GetConfigResponse>(Failure::retryable());
    }
    QFuture<Result<skerrow::v1::StartFeedbackResponse>> startFeedback(
        const skerrow::v1::StartFeedbackRequest& request) override
    {
        if (beforeAnswer)
            beforeAnswer("start");
        // The lock covers recording the request, taking the scripted answer and, through answer,
        // growing m_later, so calls from several threads never interleave on the deques.
        std::lock_guard lock(m_mutex);
        started.push_back(request);
        return answer(take(startAnswers));
    }
    QFuture<Result<skerrow::v1::SubmitFeedbackResponse>> submitFeedback(
        const skerrow::v1::SubmitFeedbackRequest& request) override
    {
        if (beforeAnswer)
            beforeAnswer("submit");
        std::lock_guard lock(m_mutex);
        submitted.push_back(request);
        return answer(take(submitAnswers));
    }

    // A StartFeedback answer: one upload per address, an empty address marking it stored.
    static skerrow::v1::StartFeedbackResponse uploads(std::initializer_list<const char*> addresses)
    {
        // A null entry marks its upload stored; any other pointer, an empty string included,
        // becomes the upload URL. For example uploads({ nullptr, firstAddress }) answers two
        // attachments, the first already held and the second to be PUT.
        skerrow::v1::StartFeedbackResponse response;
        for (const char* address : addresses) {
            skerrow::v1::FeedbackUpload* upload = response.add_uploads();
            if (address)
                upload->set_upload_url(address);
            else
                upload->set_stored(true);
        }
        return response;
    }
    static skerrow::v1::SubmitFeedbackResponse missing(std::initializer_list<int> indexes = {})
    {
        // With no indexes the response lists nothing missing, which the tests use as a successful
        // submit.
        skerrow::v1::SubmitFeedbackResponse response;
        for (const int index : indexes)
            response.add_missing(index);
        return response;
    }

private:
    template <typename R> static Result<R> take(std::deque<Result<R>>& script)
    {
        // An exhausted or never-filled script gives a retryable failure, so a drain with nothing
        // scripted counts as a retry.
        if (script.empty())
            return Failure::retryable();
        Result<R> answer = std::move(script.front());
        script.pop_front();
        return answer;
    }
    template <typename R> QFuture<Result<R>> answer(Result<R> result)
    {
        // Without answerLater the future is already finished when it is returned, so the courier
        // sees the answer at once.
        if (!answerLater)
            return ready(std::move(result));
        QFutureInterface<Result<R>> promise;
        promise.reportStarted();
        // The thread holds its own copies of the promise, the result and the hook, so later
        // changes to answerLater or the scripts leave an answer in flight alone; the future stays
        // unfinished until the hook returns.
        m_later.emplace_back([promise, result, later = answerLater]() mutable {
            later();
            promise.reportResult(result);
            promise.reportFinished();
        });
        return promise.future();
    }
    template <typename R> static QFuture<Result<R>> ready(Result<R> result)
    {
        // The future is started, given the result and finished before it is returned.
        QFutureInterface<Result<R>> promise;
        promise.reportStarted();
        promise.reportResult(result);
        promise.reportFinished();
        return promise.future();
    }
    std::mutex m_mutex;
    std::vector<std::thread> m_later;
};

// An upload service in memory: the handler answers each PUT; every call is recorded.
class ScriptedUploader final : public SkerrowKit::FeedbackUploader {
public:
    struct Call {
        QString url;
        QString range;
        qsizetype bodySize = 0;
    };
    using Reply = SkerrowKit::FeedbackUploadReply;

    // The default handler accepts every PUT with status 200; tests replace it to script failures,
    // probes or partial progress.
    std::function<Reply(const Call&)> handler = [](const Call&) { return Reply::answered(200); };

    // The call is recorded under the lock, then the handler runs outside it on the caller's
    // thread, so a handler may read calls() or even stop the courier; the returned future is
    // already finished.
    QFuture<Reply> put(const QUrl& url, const QString& contentRange, const QByteArray& body) override
    {
        // Only the body's length is kept, not its bytes.
        const Call call { url.toString(), contentRange, body.size() };
        {
            std::lock_guard lock(m_mutex);
            m_calls.push_back(call);
        }
        QFutureInterface<Reply> promise;
        promise.reportStarted();
        promise.reportResult(handler(call));
        promise.reportFinished();
        return promise.future();
    }

    // Returns a copy taken under the lock, so the caller may iterate it while uploads continue.
    std::vector<Call> calls() const
    {
        std::lock_guard lock(m_mutex);
        return m_calls;
    }
    QStringList ranges() const
    {
        QStringList result;
        for (const Call& call : calls())
            result.append(call.range);
        return result;
    }

private:
    mutable std::mutex m_mutex;
    std::vector<Call> m_calls;
};

// Waits for `future` without an event loop; false after `limitMs` (by default the hang ceiling).
template <typename T> bool finishes(const QFuture<T>& future, int limitMs = HTTPKit::testHangCeilingMilliseconds)
{
    // Polls every 2 ms instead of blocking, so it works on threads without an event loop; it only
    // checks isFinished and neither reads a result nor rethrows an exception.
    QElapsedTimer timer;
    timer.start();
    while (!future.isFinished()) {
        if (timer.elapsed() > limitMs)
            return false;
        QThread::msleep(2);
    }
    return true;
}

// A courier over a private outbox with a scripted transport and uploader, a stepping clock, a
// front state and the channel its drop events go to.
class CourierHarness {
public:
    // The chunk size the courier gets unless a test passes another; tests express sizes and ranges
    // as multiples of it.
    static constexpr std::int64_t chunk = SkerrowKit::OutboxFeedbackCourier::chunkUnit;

    // Declared first so its path exists when the next members are initialised, and destroyed last,
    // after the courier.
    QTemporaryDir root;
    QString outboxDirectory = root.filePath("feedback");
    QString files = root.filePath("files");
    // The clock moves only when a test sets it, so retry times compare exactly against now().
    std::shared_ptr<SteppingClock> clock
        = std::make_shared<SteppingClock>(QDateTime(QDate(2026, 12, 1), QTime(9, 0), Qt::UTC));
    // Consent starts on; its consentGeneration is what save() hands the courier.
    std::shared_ptr<SkerrowKit::FrontState> front = SkerrowKit::FrontState::make(true, clock, nullptr);
    std::shared_ptr<SkerrowKit::CommandChannel> channel = std::make_shared<SkerrowKit::CommandChannel>();
    std::shared_ptr<FeedbackTransport> transport = std::make_shared<FeedbackTransport>();
    std::shared_ptr<ScriptedUploader> scripted = std::make_shared<ScriptedUploader>();
    // Built in the constructor because it needs every member above; the destructor stops it before
    // any member goes away.
    std::shared_ptr<SkerrowKit::OutboxFeedbackCourier> courier;
    int fileCount = 0;

    // A null uploader means the ScriptedUploader above is used; chunkBytes reaches the courier
    // unchanged.
    explicit CourierHarness(
        std::shared_ptr<SkerrowKit::FeedbackUploader> uploader = nullptr, std::int64_t chunkBytes = chunk)
    {
        QDir().mkpath(files);
        courier = std::make_shared<SkerrowKit::OutboxFeedbackCourier>(SkerrowKit::FeedbackOutbox { outboxDirectory },
            transport, uploader ? std::move(uploader) : scripted, front, clock, channel, chunkBytes);
        // Zero jitter makes each back-off delay exact, for example 500 ms at attempt 1.
        courier->setJitter([] { return 0.0; });
    }
    ~CourierHarness()
    {
        // Stopping first lets the courier's last pass end while the transport, uploader and outbox
        // directory still exist; the null check covers a test that reset courier.
        if (courier) {
            EXPECT_TRUE(finishes(courier->stop()));
        }
    }

    static QString id(int number)
    {
        // IDs differ only in their last group: number is written in decimal, padded with zeros to
        // twelve digits.
        return QStringLiteral("0190a1b2-c3d4-7e5f-8a6b-%1").arg(number, 12, 10, QChar(u'0'));
    }

    // A PNG of `size` bytes to attach.
    SkerrowKit::SkerrowFeedback::Attachment png(qint64 size)
    {
        // Each call writes a new file named after the running count (1.png, 2.png, ...), so
        // attachments never share a source; FeedbackTestFiles::png is asked for min(size, 64)
        // bytes and writeSparse for the full size.
        const QString path = FeedbackTestFiles::writeSparse(
            files, QStringLiteral("%1.png").arg(++fileCount), FeedbackTestFiles::png(std::min<qint64>(size, 64)), size);
        return SkerrowKit::SkerrowFeedback::Attachment(
            QStringLiteral("image"), QStringLiteral("image/png"), QUrl::fromLocalFile(path));
    }

    static skerrow::v1::SubmitFeedbackRequest request(const QString& eventID,
        skerrow::v1::FeedbackDiagnostics diagnostics = skerrow::v1::FEEDBACK_DIAGNOSTICS_INCLUDED)
    {
        // Every report carries the same client IDs and message; tests compare install_id against
        // this literal to see whether it was withheld.
        skerrow::v1::SubmitFeedbackRequest request;
        request.mutable_client()->set_install_id("0b7e8a52-61c3-4d6f-9a0e-5b2f8c1d3e4f");
        request.mutable_client()->set_session_id("0190a1b2-0000-7000-8000-000000000000");
        request.mutable_feedback()->set_event_id(eventID.toStdString());
        request.mutable_feedback()->set_message("Export stalls");
        request.mutable_feedback()->set_diagnostics(diagnostics);
        return request;
    }

    std::int64_t generation() const
    {
        // The current consent generation; save() passes it so the report counts as gathered under
        // the present consent.
        return front->withValues([](const SkerrowKit::FrontState::Values& values) { return values.consentGeneration; });
    }

    // Saves report `number` through the courier; false when the save failed.
    bool save(int number, std::vector<SkerrowKit::SkerrowFeedback::Attachment> attachments = {},
        skerrow::v1::FeedbackDiagnostics diagnostics = skerrow::v1::FEEDBACK_DIAGNOSTICS_INCLUDED)
    {
        // Passing the current generation keeps the diagnostics as requested; a test that wants a
        // stale generation calls courier->save itself.
        QFuture<void> saved = courier->save(request(id(number), diagnostics), attachments, generation());
        if (!finishes(saved))
            return false;
        // finishes only reports completion; waitForFinished rethrows the exception a failed save
        // left in the future, which becomes false here.
        try {
            saved.waitForFinished();
        } catch (...) {
            return false;
        }
        return true;
    }

    // With respectingBackoff false the pass runs even before retryAt; true leaves a waiting report
    // alone until the clock reaches it. False only on timeout.
    bool drain(bool respectingBackoff = false) { return finishes(courier->drain(respectingBackoff)); }

    SkerrowKit::OutboxFeedbackCourier::Inspection inspect()
    {
        // If the timeout is hit, result() below still blocks until the inspection ends.
        QFuture<SkerrowKit::OutboxFeedbackCourier::Inspection> state = courier->inspect();
        EXPECT_TRUE(finishes(state));
        return state.result();
    }

    QStringList queued() const
    {
        QStringList ids;
        // Lists the directory through a fresh FeedbackOutbox rather than the courier, so it shows
        // what is on disk even after the courier has stopped.
        for (const auto& entry : SkerrowKit::FeedbackOutbox { outboxDirectory }.entries())
            ids.append(entry.id);
        return ids;
    }

    QString reportFolder(int number) const { return QDir(outboxDirectory).filePath(id(number)); }

    SkerrowKit::FeedbackUploads uploads(int number) const
    {
        // A missing or undecodable uploads.json gives a default FeedbackUploads.
        return SkerrowKit::FeedbackUploads::decode(
            Platform::testing::readFile(QDir(reportFolder(number)).filePath("uploads.json")))
            .value_or(SkerrowKit::FeedbackUploads {});
    }

    skerrow::v1::SubmitFeedbackRequest stored(int number) const
    {
        skerrow::v1::SubmitFeedbackRequest request;
        const QByteArray bytes = Platform::testing::readFile(QDir(reportFolder(number)).filePath("report.pb"));
        // Reads the committed report.pb straight from the report folder; tests use it both to
        // check rewrites and to build a tampered copy.
        request.ParseFromArray(bytes.constData(), int(bytes.size()));
        return request;
    }

    // The drop events yielded so far, as "reason x count".
    QStringList drops()
    {
        QStringList result;
        // tryNext empties the channel: commands that are not telemetry-dropped tracks are consumed
        // and discarded, so a later call sees only events yielded since.
        while (auto pending = channel->tryNext()) {
            const auto* track = pending->command.as<SkerrowKit::Command::Track>();
            if (!track || track->name != "app.telemetry_dropped")
                continue;
            const auto& attributes = track->attributes;
            const auto reason = attributes.find("reason");
            const auto count = attributes.find("count");
            // A missing reason shows as empty and a missing count as -1, giving strings such as
            // "feedback_rejected x 1"; std::get throws if an attribute holds another type.
            result.append(QStringLiteral("%1 x %2")
                              .arg(reason == attributes.end() ? QString() : std::get<QString>(reason->second.value))
                              .arg(count == attributes.end() ? -1 : std::get<std::int64_t>(count->second.value)));
        }
        return result;
    }
};
