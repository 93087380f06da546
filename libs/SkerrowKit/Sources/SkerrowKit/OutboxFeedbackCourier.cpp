/*
 * Keeps feedback reports in an on-disk outbox and delivers them from one actor executor: each
 * public call posts a coroutine of steps there, so the pass, backoff and stop state are read and
 * changed between awaits on that executor. A pass runs sendPending, then sendAll, then send for
 * each report, and send calls upload for each attachment. send asks StartFeedback for upload
 * sessions, pushes each attachment in resumable Content-Range chunks and records progress in the
 * outbox after each answer, then submits the report. A retryable failure sets a backoff deadline
 * and a boot-clock timer thread that later calls drain(false). stop marks the courier stopped and
 * waits for the running pass; every drain waits for passes through the promises from passEnd.
 */
#include "OutboxFeedbackCourier.h"

#include "Command.h"
#include "DecimalInteger.h"
#include "DiagnosticsFiles.h"
#include "FeedbackMedia.h"
#include "FeedbackRequest.h"
#include "ProtoTimestamp.h"
#include "URLSessionFeedbackUploader.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <limits>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/timerfd.h>
#include <time.h>
#include <unistd.h>

namespace SkerrowKit {

namespace v1 = skerrow::v1;
using std::chrono::milliseconds;

namespace {

// A report is a note, a screen name and 50 breadcrumbs; anything near this size is not one.
constexpr qint64 reportMaxBytes = 4 * 1024 * 1024;

// Sleeps `delay` on the boot clock, which keeps counting while the computer sleeps, so a retry
// due during the night is due at once on waking. False when `stop` ended the sleep first.
bool sleepOnBootClock(std::chrono::nanoseconds delay, const std::stop_token& stop)
{
    // The eventfd lets the stop callback break the otherwise endless poll; if either descriptor
    // cannot be made, whichever was opened is closed and false is returned, so no retry drain
    // follows.
    const int timer = ::timerfd_create(CLOCK_BOOTTIME, TFD_CLOEXEC);
    const int wake = ::eventfd(0, EFD_CLOEXEC);
    if (timer < 0 || wake < 0) {
        if (timer >= 0)
            ::close(timer);
        if (wake >= 0)
            ::close(wake);
        return false;
    }
    // Relative expiry with no interval, so the timer fires once; 1.5 s gives tv_sec 1 and tv_nsec
    // 500000000.
    itimerspec value {};
    // A zero expiry would disarm the timer: wait at least a nanosecond.
    const std::int64_t nanoseconds = std::max<std::int64_t>(delay.count(), 1);
    value.it_value.tv_sec = time_t(nanoseconds / 1'000'000'000);
    value.it_value.tv_nsec = long(nanoseconds % 1'000'000'000);
    ::timerfd_settime(timer, 0, &value, nullptr);
    bool elapsed = false;
    {
        // The callback lives only inside this block, so it is gone before the descriptors are
        // closed below and can never write to a closed eventfd; if stop was already requested, it
        // runs at once and the loop is skipped.
        const std::stop_callback onStop(stop, [wake] {
            const std::uint64_t one = 1;
            [[maybe_unused]] const ssize_t written = ::write(wake, &one, sizeof one);
        });
        while (!stop.stop_requested()) {
            pollfd waits[2] = { { timer, POLLIN, 0 }, { wake, POLLIN, 0 } };
            // EINTR only repeats the wait; any other poll error leaves with elapsed false.
            if (::poll(waits, 2, -1) < 0) {
                if (errno == EINTR)
                    continue;
                break;
            }
            // Timer readiness counts only if stop was not requested meanwhile; a wake through the
            // eventfd goes back to the loop test, which then ends it.
            if (waits[0].revents & POLLIN) {
                elapsed = !stop.stop_requested();
                break;
            }
        }
    }
    ::close(timer);
    ::close(wake);
    return elapsed;
}

// The finished future's value; a cancelled one (its promise dropped) is taken for `instead`.
template <typename T> T valueOr(const QFuture<T>& finished, T instead)
{
    // A finished future with no result is treated like a cancelled one.
    if (finished.isCanceled() || finished.resultCount() == 0)
        return instead;
    return finished.result();
}

// Absence stays absence; 3 s becomes 3000 ms.
std::optional<milliseconds> inMilliseconds(std::optional<std::chrono::seconds> seconds)
{
    if (!seconds)
        return std::nullopt;
    return std::chrono::duration_cast<milliseconds>(*seconds);
}

// A cancelled call (its promise dropped) counts as one that may be tried again.
template <typename R> TransportResult<R> resultOf(const QFuture<TransportResult<R>>& finished)
{
    return valueOr(finished, TransportResult<R>(TransportFailure::retryable()));
}

// How a failed remote call ends a delivery: a retry no sooner than the service's push-back, or
// a rejection.
OutboxFeedbackCourier::Outcome outcomeOf(const TransportFailure& failure)
{
    // Only a retryable failure carries the service's delay; every other kind of failure rejects
    // the report.
    if (const auto* retryable = std::get_if<TransportFailure::Retryable>(&failure.value()))
        return { OutboxFeedbackCourier::Outcome::Kind::retry, retryable->after };
    return { OutboxFeedbackCourier::Outcome::Kind::rejected };
}

// Plain decimal text, used for attachment file names and Content-Range values.
QString decimal(std::int64_t value)
{
    return QString::number(value);
}

} // namespace

OutboxFeedbackCourier::OutboxFeedbackCourier(FeedbackOutbox outbox, std::shared_ptr<SkerrowTransport> transport,
    std::shared_ptr<FeedbackUploader> uploader, std::shared_ptr<FrontState> front,
    std::shared_ptr<const SkerrowClock> clock, std::shared_ptr<CommandChannel> events, std::int64_t chunkBytes)
    : m_executor(std::make_shared<ActorExecutor>(QStringLiteral("skerrow.feedback")))
    , m_outbox(std::move(outbox))
    , m_transport(std::move(transport))
    , m_uploader(std::move(uploader))
    , m_front(std::move(front))
    , m_clock(std::move(clock))
    , m_events(std::move(events))
    , m_chunkBytes(chunkBytes)
{
    // Any other chunk size stops the process at construction, before any upload can use it.
    if (chunkBytes < 1 || chunkBytes % chunkUnit != 0)
        qFatal("OutboxFeedbackCourier: chunkBytes must be a positive multiple of 262144");
}

// cancelTimer stops the timer thread and joins it, or detaches it when the destructor runs on that
// thread itself.
OutboxFeedbackCourier::~OutboxFeedbackCourier()
{
    // The last holder may let go on the timer's thread or on the executor itself; neither can
    // wait for its own thread, so each is then left to end on its own.
    cancelTimer();
    // On the executor's own thread the executor is handed to a detached thread to be destroyed
    // there.
    if (m_executor->isCurrent())
        std::thread([executor = std::move(m_executor)]() mutable { executor.reset(); }).detach();
}

std::shared_ptr<OutboxFeedbackCourier> OutboxFeedbackCourier::make(const Setup& setup)
{
    // A configured uploader wins; otherwise one is built from the configuration's network policy
    // and feedback timeout.
    std::shared_ptr<FeedbackUploader> uploader = setup.configuration.feedbackUploader;
    if (!uploader)
        uploader = std::make_shared<URLSessionFeedbackUploader>(
            setup.configuration.networkPolicy, setup.configuration.feedbackTimeout);
    FeedbackOutbox outbox { setup.outboxDirectory, setup.maxReports, setup.maxBytes };
    return std::make_shared<OutboxFeedbackCourier>(std::move(outbox), setup.transport, std::move(uploader), setup.front,
        setup.clock, setup.events, setup.chunkBytes);
}

// Sweeps leftover staging, withdraws shared diagnostics if consent is off, then drains respecting
// backoff; shared_from_this requires the courier to be owned by a shared_ptr, as make does.
void OutboxFeedbackCourier::launch()
{
    start(*m_executor, launchSteps(), shared_from_this());
}

// The same drain as drain(true), with its future dropped.
void OutboxFeedbackCourier::deliver()
{
    start(*m_executor, drainSteps(true), shared_from_this());
}

QFuture<void> OutboxFeedbackCourier::drain(bool respectingBackoff)
{
    return start(*m_executor, drainSteps(respectingBackoff), shared_from_this());
}

QFuture<void> OutboxFeedbackCourier::stop()
{
    return start(*m_executor, stopSteps(), shared_from_this());
}

// Posted rather than started, so it runs between steps of any pass already under way.
void OutboxFeedbackCourier::sharingWithdrawn()
{
    m_executor->post([self = shared_from_this()] { self->withdrawSharing(); });
}

QFuture<void> OutboxFeedbackCourier::save(const v1::SubmitFeedbackRequest& request,
    const std::vector<SkerrowFeedback::Attachment>& attachments, std::int64_t generation)
{
    return start(*m_executor, saveReport(request, attachments, generation), shared_from_this());
}

QFuture<OutboxFeedbackCourier::Inspection> OutboxFeedbackCourier::inspect()
{
    // The snapshot is taken on the executor, so its values come from one moment between steps,
    // never from the middle of one.
    auto promise = std::make_shared<QPromise<Inspection>>();
    promise->start();
    m_executor->post([self = shared_from_this(), promise] {
        promise->addResult(Inspection { self->m_backoff, self->m_retryAt, self->m_timer.has_value(),
            self->m_pass.has_value(), self->m_stopped, self->m_staging });
        promise->finish();
    });
    return promise->future();
}

void OutboxFeedbackCourier::setJitter(std::function<double()> jitter)
{
    // A null function makes sendAll fall back to a uniform draw in [0, 1) from m_random.
    m_executor->post([self = shared_from_this(), jitter = std::move(jitter)] { self->m_jitter = jitter; });
}

std::pair<bool, std::int64_t> OutboxFeedbackCourier::consentNow() const
{
    // Consent and its generation are read together in one withValues call, so they always belong
    // to the same state.
    return m_front->withValues([](const FrontState::Values& values) {
        return std::pair { values.consent, values.consentGeneration };
    });
}

ActorTask<void> OutboxFeedbackCourier::saveReport(
    v1::SubmitFeedbackRequest request, std::vector<SkerrowFeedback::Attachment> attachments, std::int64_t generation)
{
    // Negative sizes count as zero; the total is checked against the outbox limits before anything
    // is copied.
    std::int64_t total = 0;
    for (const SkerrowFeedback::Attachment& attachment : attachments)
        total += std::max<std::int64_t>(attachment.size, 0);
    m_outbox.checkRoom(total);
    const QString staging = m_outbox.makeStaging();
    const QString name = QFileInfo(staging).fileName();
    // The staging name is kept in m_staging, the set that launchSteps hands to sweep.
    m_staging.insert(name);

    // Staging runs off the executor; resumeOn brings the coroutine back onto it.
    auto copying = resumeOn(FeedbackOutbox::stage(attachments, staging), *m_executor);
    QFuture<std::vector<v1::FeedbackAttachment>> copied = co_await copying;
    try {
        copied.waitForFinished(); // rethrows the problem staging ran into
        if (copied.isCanceled() || copied.resultCount() == 0)
            throw SkerrowFeedback::Problem(SkerrowFeedback::Problem::saveFailed);
        // The request's attachment list is replaced by what staging actually produced.
        auto* list = request.mutable_feedback()->mutable_attachments();
        list->Clear();
        for (const v1::FeedbackAttachment& attachment : copied.result())
            *list->Add() = attachment;

        if (request.feedback().diagnostics() == v1::FEEDBACK_DIAGNOSTICS_SHARED) {
            const auto [consenting, current] = consentNow();
            // Diagnostics gathered under another consent generation may not be shared any more.
            if (!consenting || current != generation)
                request = FeedbackRequest::withheld(request);
        }
        m_outbox.commit(request, staging);
    } catch (...) {
        m_outbox.discard(staging);
        m_staging.erase(name);
        throw;
    }
    m_staging.erase(name);
}

ActorTask<void> OutboxFeedbackCourier::launchSteps()
{
    m_outbox.sweep(m_staging);
    if (!consentNow().first)
        withdrawSharing();
    auto draining = drainSteps(true);
    co_await draining;
}

void OutboxFeedbackCourier::withdrawSharing()
{
    // The marker file stands for reports that may still share diagnostics; without it there is
    // nothing to rewrite.
    if (!QFileInfo::exists(QDir(m_outbox.directory).filePath(QString::fromLatin1(FeedbackOutbox::sharingMarkName))))
        return;
    const std::vector<FeedbackOutbox::Entry> entries = m_outbox.entries();
    bool allDone = true;
    for (const FeedbackOutbox::Entry& entry : entries) {
        const std::optional<v1::SubmitFeedbackRequest> report = readReport(entry);
        if (!report) {
            allDone = false;
            continue;
        }
        if (report->feedback().diagnostics() != v1::FEEDBACK_DIAGNOSTICS_SHARED)
            continue;
        // replace runs before the && test, so every shared report is still rewritten after an
        // earlier one fails.
        allDone = m_outbox.replace(FeedbackRequest::withheld(*report)) && allDone;
    }
    // A report that could not be read or rewritten keeps the marker, so the next withdrawal
    // tries again.
    if (allDone)
        m_outbox.clearSharingMark();
}

ActorTask<void> OutboxFeedbackCourier::drainSteps(bool respectingBackoff)
{
    // A loop, because a pass may end and another begin before this coroutine resumes.
    while (m_pass) {
        auto running = resumeOn(passEnd(), *m_executor);
        co_await running;
    }
    if (m_stopped)
        co_return;
    // With backoff respected, a deadline still ahead ends the drain; for example retryAt 10:00:30
    // and now 10:00:10 starts no pass. The timer passes false, since it fires at the deadline.
    if (respectingBackoff && m_retryAt && m_clock->now() < *m_retryAt)
        co_return;
    // Set before the pass can run (it runs on this executor), so no second pass can start.
    m_pass = start(*m_executor, sendPending(), shared_from_this());
    auto passing = resumeOn(passEnd(), *m_executor);
    co_await passing;
}

ActorTask<void> OutboxFeedbackCourier::stopSteps()
{
    // Set first, so the checks in sendAll, send and upload see it at their next step; it is never
    // cleared, so every later drain returns at once.
    m_stopped = true;
    cancelTimer();
    while (m_pass) {
        auto running = resumeOn(passEnd(), *m_executor);
        co_await running;
    }
}

QFuture<void> OutboxFeedbackCourier::passEnd()
{
    // Every waiter is finished together at the end of the pass by sendPending.
    QPromise<void>& waiter = m_passWaiters.emplace_back();
    waiter.start();
    return waiter.future();
}

ActorTask<void> OutboxFeedbackCourier::sendPending()
{
    // An empty outbox ends the pass without any network call.
    if (!m_outbox.entries().empty()) {
        auto sending = sendAll();
        const Retired retired = co_await sending;
        // Dropped reports are reported only under consent, one Track per reason with a nonzero
        // count.
        if (consentNow().first) {
            const std::pair<int, const char*> drops[] = { { retired.rejected, "feedback_rejected" },
                { retired.unreadable, "feedback_unreadable" }, { retired.contradicted, "feedback_contradicted" } };
            for (const auto& [count, reason] : drops) {
                if (count < 1)
                    continue;
                m_events->yield(Command::Track { QStringLiteral("app.telemetry_dropped"),
                    { { QStringLiteral("count"), std::int64_t(count) },
                        { QStringLiteral("reason"), QString::fromLatin1(reason) } },
                    QString(), m_clock->now() });
            }
        }
    }
    // The pass is cleared before the waiters wake, so a drain that resumes sees no pass and can
    // start its own.
    m_pass.reset();
    for (QPromise<void>& waiter : std::exchange(m_passWaiters, {}))
        waiter.finish();
}

ActorTask<OutboxFeedbackCourier::Retired> OutboxFeedbackCourier::sendAll()
{
    Retired retired;
    // Each id is tried at most once per pass, even if its entry is still listed afterwards.
    std::set<QString> attempted;
    while (!m_stopped) {
        // Listed afresh before every report: reports saved during the pass go in this pass.
        const std::vector<FeedbackOutbox::Entry> entries = m_outbox.entries();
        const auto next = std::find_if(entries.begin(), entries.end(),
            [&](const FeedbackOutbox::Entry& entry) { return !attempted.contains(entry.id); });
        if (next == entries.end())
            break;
        const FeedbackOutbox::Entry entry = *next;
        attempted.insert(entry.id);
        auto sending = send(entry);
        const Outcome outcome = co_await sending;
        switch (outcome.kind) {
        // Only a delivery resets the backoff and clears any pending retry; rejections leave them
        // as they were.
        case Outcome::Kind::delivered:
            m_outbox.remove(entry.id);
            m_backoff.attempt = 0;
            m_retryAt.reset();
            cancelTimer();
            break;
        case Outcome::Kind::rejected:
            m_outbox.remove(entry.id);
            ++retired.rejected;
            break;
        case Outcome::Kind::unreadable:
            m_outbox.remove(entry.id);
            ++retired.unreadable;
            break;
        case Outcome::Kind::contradicted:
            m_outbox.remove(entry.id);
            ++retired.contradicted;
            break;
        case Outcome::Kind::stopped:
            co_return retired;
        // The pass ends here, so the reports behind this one wait with it.
        case Outcome::Kind::retry: {
            // The report stays, and no later report is tried before the retry.
            m_backoff.failed();
            const QDateTime now = m_clock->now();
            // The delay combines the service's push-back with the jitter; 2.3456 s becomes a
            // retryAt 2346 ms after now.
            const double jitter = m_jitter ? m_jitter() : std::uniform_real_distribution<double>(0.0, 1.0)(m_random);
            const std::chrono::duration<double> delay = m_backoff.delay(outcome.after, jitter);
            m_retryAt = now.addMSecs(qint64(std::llround(delay.count() * 1000.0)));
            scheduleRetry(*m_retryAt);
            co_return retired;
        }
        }
    }
    co_return retired;
}

std::optional<v1::SubmitFeedbackRequest> OutboxFeedbackCourier::readReport(const FeedbackOutbox::Entry& entry) const
{
    // Reports above the size bound count as unreadable, as do bytes that fail to parse.
    const std::optional<QByteArray> bytes = DiagnosticsFiles::readBounded(
        QDir(entry.path).filePath(QString::fromLatin1(FeedbackOutbox::reportFileName)), reportMaxBytes);
    if (!bytes)
        return std::nullopt;
    v1::SubmitFeedbackRequest request;
    if (!request.ParseFromArray(bytes->constData(), int(bytes->size())))
        return std::nullopt;
    // The report's event id must match its entry id, or the entry counts as unreadable.
    if (QString::fromStdString(request.feedback().event_id()) != entry.id)
        return std::nullopt;
    return request;
}

FeedbackUploads OutboxFeedbackCourier::loadUploads(const QString& id, int count) const
{
    const std::optional<QByteArray> bytes = DiagnosticsFiles::readBounded(
        QDir(QDir(m_outbox.directory).filePath(id)).filePath(QString::fromLatin1(FeedbackOutbox::uploadsFileName)),
        reportMaxBytes);
    // Stored progress is used only if it decodes and lists as many attachments as the report; two
    // stored entries for three attachments give fresh state.
    if (bytes)
        if (std::optional<FeedbackUploads> stored = FeedbackUploads::decode(*bytes);
            stored && stored->attachments.size() == std::size_t(count))
            return *stored;
    return FeedbackUploads::fresh(std::size_t(count));
}

v1::SubmitFeedbackRequest OutboxFeedbackCourier::currentForm(const v1::SubmitFeedbackRequest& request)
{
    // When consent is off, a report still sharing diagnostics is rewritten on disk as withheld and
    // sent in that form; the result of replace is not checked.
    if (consentNow().first || request.feedback().diagnostics() != v1::FEEDBACK_DIAGNOSTICS_SHARED)
        return request;
    v1::SubmitFeedbackRequest withheld = FeedbackRequest::withheld(request);
    m_outbox.replace(withheld);
    return withheld;
}

ActorTask<OutboxFeedbackCourier::Outcome> OutboxFeedbackCourier::send(FeedbackOutbox::Entry entry)
{
    using Kind = Outcome::Kind;
    // An unreadable report is retired before any network call.
    const std::optional<v1::SubmitFeedbackRequest> report = readReport(entry);
    if (!report)
        co_return Outcome { Kind::unreadable };
    const int count = report->feedback().attachments_size();
    FeedbackUploads uploads = loadUploads(entry.id, count);
    std::set<int> fresh;
    bool restarted = false;
    if (m_stopped)
        co_return Outcome { Kind::stopped };

    // Forgets the sessions of `indexes` and goes back to the choice between StartFeedback and
    // uploading; a delivery starts over once at most, and a second cause waits for the next
    // pass with everything confirmed so far kept.
    const auto startOver = [&](const std::vector<int>& indexes) -> std::optional<Outcome> {
        // The cleared sessions are written to the outbox before deciding, so the next pass starts
        // from them too.
        for (const int index : indexes)
            uploads.attachments[std::size_t(index)] = {};
        m_outbox.store(uploads, entry.id);
        if (restarted)
            return Outcome { Kind::retry };
        if (m_stopped)
            return Outcome { Kind::stopped };
        restarted = true;
        fresh.clear();
        return std::nullopt;
    };

    for (;;) {
        bool again = false;
        // A report without attachments goes straight to submission.
        if (count > 0) {
            // StartFeedback is asked only when some attachment is neither stored nor holding a
            // session.
            const bool needsStart = std::any_of(uploads.attachments.begin(), uploads.attachments.end(),
                [](const FeedbackUploads::Attachment& state) { return !state.stored && !state.session; });
            if (needsStart) {
                // Read again so a consent withdrawal since the first read is seen.
                const std::optional<v1::SubmitFeedbackRequest> stored = readReport(entry);
                if (!stored)
                    co_return Outcome { Kind::unreadable };
                const v1::StartFeedbackRequest request = FeedbackRequest::start(currentForm(*stored), m_clock->now());
                auto starting = resumeOn(m_transport->startFeedback(request), *m_executor);
                const auto finished = co_await starting;
                const TransportResult<v1::StartFeedbackResponse> result = resultOf(finished);
                if (const auto* failure = std::get_if<TransportFailure>(&result))
                    co_return outcomeOf(*failure);
                const v1::StartFeedbackResponse& response = std::get<v1::StartFeedbackResponse>(result);
                // The service must answer one upload per attachment, in the same order.
                if (response.uploads_size() != count)
                    co_return Outcome { Kind::contradicted };
                // Stored attachments are marked with their full size; a kept session stays; a new
                // address starts a fresh upload from byte zero.
                for (int i = 0; i < count; ++i) {
                    FeedbackUploads::Attachment& state = uploads.attachments[std::size_t(i)];
                    if (state.stored)
                        continue;
                    if (response.uploads(i).stored()) {
                        state = { std::nullopt, report->feedback().attachments(i).size(), true };
                    } else if (state.session) {
                        // Progress on the old address is worth more than a new address.
                    } else if (response.uploads(i).upload_url().empty()) {
                        co_return Outcome { Kind::contradicted };
                    } else {
                        state = { QString::fromStdString(response.uploads(i).upload_url()), 0, false };
                        fresh.insert(i);
                    }
                }
                m_outbox.store(uploads, entry.id);
            }

            // Attachments go in index order; a restart leaves this loop and the outer loop goes
            // back to the StartFeedback choice.
            for (int i = 0; i < count && !again; ++i) {
                if (uploads.attachments[std::size_t(i)].stored)
                    continue;
                auto uploading = upload(report->feedback().attachments(i), i, entry.id, uploads, fresh.contains(i));
                const UploadStep step = co_await uploading;
                switch (step.kind) {
                case UploadStep::Kind::stored:
                    break;
                case UploadStep::Kind::retry:
                    co_return Outcome { Kind::retry, step.after };
                case UploadStep::Kind::refused:
                    co_return Outcome { Kind::rejected };
                case UploadStep::Kind::unreadable:
                    co_return Outcome { Kind::unreadable };
                case UploadStep::Kind::stopped:
                    co_return Outcome { Kind::stopped };
                case UploadStep::Kind::restart:
                    if (const std::optional<Outcome> end = startOver({ i }))
                        co_return *end;
                    again = true;
                    break;
                }
            }
            if (again)
                continue;
        }

        // The sent_at time is set only on the copy being sent, never on the stored report.
        const std::optional<v1::SubmitFeedbackRequest> stored = readReport(entry);
        if (!stored)
            co_return Outcome { Kind::unreadable };
        v1::SubmitFeedbackRequest form = currentForm(*stored);
        *form.mutable_client()->mutable_sent_at() = makeTimestamp(m_clock->now());
        auto submitting = resumeOn(m_transport->submitFeedback(form), *m_executor);
        const auto finished = co_await submitting;
        const TransportResult<v1::SubmitFeedbackResponse> result = resultOf(finished);
        if (const auto* failure = std::get_if<TransportFailure>(&result))
            co_return outcomeOf(*failure);
        const v1::SubmitFeedbackResponse& response = std::get<v1::SubmitFeedbackResponse>(result);
        // Indexes the service still misses start over; missing [1] with three attachments clears
        // only attachment 1's session. An index outside 0..count-1 contradicts the report.
        if (response.missing().empty())
            co_return Outcome { Kind::delivered };
        for (const std::int32_t index : response.missing())
            if (index < 0 || index >= count)
                co_return Outcome { Kind::contradicted };
        if (const std::optional<Outcome> end = startOver({ response.missing().begin(), response.missing().end() }))
            co_return *end;
    }
}

ActorTask<OutboxFeedbackCourier::SessionAnswer> OutboxFeedbackCourier::answerTo(
    QUrl url, QString contentRange, QByteArray body)
{
    // A dropped upload promise is read as an unreachable service, which interpret turns into a
    // retry.
    auto putting = resumeOn(m_uploader->put(url, contentRange, body), *m_executor);
    const QFuture<FeedbackUploadReply> finished = co_await putting;
    co_return interpret(valueOr(finished, FeedbackUploadReply::unreachable()));
}

ActorTask<OutboxFeedbackCourier::UploadStep> OutboxFeedbackCourier::upload(
    v1::FeedbackAttachment attachment, int index, QString id, FeedbackUploads& uploads, bool fresh)
{
    using Kind = UploadStep::Kind;
    using Answer = SessionAnswer::Kind;
    // A reference into uploads, so each store below writes this attachment's latest state.
    FeedbackUploads::Attachment& state = uploads.attachments[std::size_t(index)];
    const std::int64_t size = attachment.size();
    if (!state.session)
        co_return UploadStep { Kind::restart };
    // Only text that is no URL at all asks for a new address; a URL the policy does not allow
    // is the uploader's to refuse, and the report goes as rejected.
    const QUrl url(*state.session, QUrl::StrictMode);
    if (!url.isValid())
        co_return UploadStep { Kind::restart };

    const FeedbackMedia* media = FeedbackMedia::find(QString::fromStdString(attachment.content_type()));
    // The file name is the index and the media type's extension; index 2 with an unknown type
    // gives "2.bin".
    const QString fileName = decimal(index) + u'.' + (media ? media->fileExtension : QStringLiteral("bin"));
    QFile file(QDir(QDir(m_outbox.directory).filePath(id)).filePath(fileName));
    if (!file.open(QIODevice::ReadOnly))
        co_return UploadStep { Kind::unreadable };

    // The answers that end the upload alike after a probe and after a chunk; none for
    // `committed`, whose meaning depends on what was asked.
    const auto settled = [&](const SessionAnswer& answer) -> std::optional<UploadStep> {
        switch (answer.kind) {
        case Answer::retryAfter:
            return UploadStep { Kind::retry, inMilliseconds(answer.after) };
        case Answer::done:
            state = { std::nullopt, size, true };
            m_outbox.store(uploads, id);
            return UploadStep { Kind::stored };
        case Answer::gone:
            return UploadStep { Kind::restart };
        case Answer::refused:
            return UploadStep { Kind::refused };
        case Answer::committed:
            break;
        }
        return std::nullopt;
    };

    std::int64_t offset = 0;
    if (fresh) {
        if (size < 1)
            co_return UploadStep { Kind::restart };
    } else {
        // Where to resume is always the service's word, never what uploads.json remembers.
        auto probing = answerTo(url, QStringLiteral("bytes */") + decimal(size), QByteArray());
        const SessionAnswer answer = co_await probing;
        if (const std::optional<UploadStep> end = settled(answer))
            co_return *end;
        // A service claiming more bytes than exist cannot be trusted to resume, so a new address
        // is asked for.
        if (answer.committed > size)
            co_return UploadStep { Kind::restart };
        state.committed = answer.committed;
        m_outbox.store(uploads, id);
        // Every byte held but no completion: only a new address can finish it.
        if (answer.committed == size)
            co_return UploadStep { Kind::restart };
        offset = answer.committed;
    }

    for (;;) {
        if (m_stopped)
            co_return UploadStep { Kind::stopped };
        // The last chunk is cut at the size: size 600000, chunk 262144 and offset 524288 give
        // "bytes 524288-599999/600000".
        const std::int64_t end = std::min(size, offset + m_chunkBytes);
        const std::optional<QByteArray> chunk = read(file, offset, end - offset);
        // A file shorter than the recorded size makes a short read and counts as unreadable.
        if (!chunk)
            co_return UploadStep { Kind::unreadable };
        const QString range
            = QStringLiteral("bytes ") + decimal(offset) + u'-' + decimal(end - 1) + u'/' + decimal(size);
        auto putting = answerTo(url, range, *chunk);
        const SessionAnswer answer = co_await putting;
        if (const std::optional<UploadStep> end = settled(answer))
            co_return *end;
        // No progress past the chunk's start, or more than the attachment: try again later.
        if (answer.committed <= offset || answer.committed > size)
            co_return UploadStep { Kind::retry };
        state.committed = answer.committed;
        m_outbox.store(uploads, id);
        // As after the probe, every byte held without completion needs a new address.
        if (answer.committed == size)
            co_return UploadStep { Kind::restart };
        // The next chunk starts where the service's confirmation ends, even when it kept less
        // than the whole chunk.
        offset = answer.committed;
    }
}

void OutboxFeedbackCourier::scheduleRetry(const QDateTime& at)
{
    // One timer at a time, and none once stopped.
    cancelTimer();
    if (m_stopped)
        return;
    // A deadline already past gives a zero delay, which the sleep rounds up to one nanosecond.
    const milliseconds delay { std::max<qint64>(m_clock->now().msecsTo(at), 0) };
    // The thread holds only a weak pointer, so a pending retry never keeps the courier alive.
    m_timer.emplace([weak = weak_from_this(), delay](std::stop_token stop) {
        if (!sleepOnBootClock(delay, stop))
            return;
        if (const std::shared_ptr<OutboxFeedbackCourier> self = weak.lock())
            self->drain(false);
    });
}

void OutboxFeedbackCourier::cancelTimer()
{
    if (!m_timer)
        return;
    // Wakes the sleep through its eventfd; resetting then joins the thread unless it was detached
    // here.
    m_timer->request_stop();
    // The timer's own thread only posts a drain, so waiting for it is short; it cannot wait for
    // itself.
    if (m_timer->joinable() && m_timer->get_id() == std::this_thread::get_id())
        m_timer->detach();
    m_timer.reset();
}

OutboxFeedbackCourier::SessionAnswer OutboxFeedbackCourier::interpret(const FeedbackUploadReply& reply)
{
    using Answer = SessionAnswer::Kind;
    switch (reply.kind) {
    case FeedbackUploadReply::Kind::unreachable:
        return { Answer::retryAfter };
    case FeedbackUploadReply::Kind::refused:
        return { Answer::refused };
    case FeedbackUploadReply::Kind::answered:
        break;
    }
    // 308 reports partial progress: Range "bytes=0-262143" means 262144 bytes held, and no Range
    // means none.
    const int status = reply.status;
    if (status == 200 || status == 201)
        return { Answer::done };
    if (status == 308)
        return { Answer::committed, committedBytes(reply.range).value_or(0) };
    if (status == 404 || status == 410)
        return { Answer::gone };
    // Timeouts, rate limits and server errors retry with the service's Retry-After; any other
    // status refuses the report.
    if (status == 408 || status == 429 || (status >= 500 && status <= 599))
        return { Answer::retryAfter, 0, reply.retryAfter };
    return { Answer::refused };
}

std::optional<std::int64_t> OutboxFeedbackCourier::committedBytes(const std::optional<QString>& range)
{
    if (!range)
        return std::nullopt;
    // Blanks are dropped before matching, and only ranges starting at byte zero are understood.
    const QStringView text = withoutBlanks(*range);
    static const QString prefix = QStringLiteral("bytes=0-");
    if (!text.startsWith(prefix))
        return std::nullopt;
    const std::optional<std::int64_t> last = Platform::parseDecimalInteger(text.mid(prefix.size()));
    // The largest value has no successor: such a header is taken as one not understood.
    if (!last || *last < 0 || *last == std::numeric_limits<std::int64_t>::max())
        return std::nullopt;
    return *last + 1;
}

std::optional<QByteArray> OutboxFeedbackCourier::read(QFile& file, std::int64_t offset, std::int64_t count)
{
    // Negative arguments or a failed seek give no bytes; so does a read shorter than asked.
    if (offset < 0 || count < 0 || !file.seek(offset))
        return std::nullopt;
    QByteArray bytes = file.read(count);
    if (bytes.size() != count)
        return std::nullopt;
    return bytes;
}

} // namespace SkerrowKit
