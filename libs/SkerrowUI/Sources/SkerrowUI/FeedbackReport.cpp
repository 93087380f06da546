/*
 * Holds the report on the GUI thread and turns each edit into signals. Every setter goes through
 * assign, which stores the value, emits its own signal and then lets refreshDerived compare
 * canSend, hasChanges and addUnavailableReason with the cached m_derived, emitting only those that
 * changed. add prepares picks in batches on the thread pool and admits each result against the
 * count and byte budget. send validates and hands the report to the submit function, moving the
 * stage from editing to sending and then to sent or back to editing. Both coroutines hold a
 * shared_ptr to the report across their co_await.
 */
#include "FeedbackReport.h"

#include "ConcurrentMap.h"
#include "Skerrow.h"

#include <QException>
#include <QFile>
#include <QtConcurrent/QtConcurrentRun>
#include <QUrl>

#include <qcoro/qcorofuture.h>

#include <deque>
#include <exception>

namespace SkerrowUI {

namespace {

using SkerrowKit::SkerrowFeedback;
using Problem = SkerrowFeedback::Problem::Kind;

// True only for a problem notice about the attachments or an empty report, so a change to the
// attachments can drop it; messageTooLong, outboxFull and saveFailed notices stay.
bool isAttachmentProblem(const std::optional<FeedbackNotice>& notice)
{
    if (!notice || notice->kind() != FeedbackNotice::Kind::problem)
        return false;
    switch (notice->problemKind()) {
    case Problem::empty:
    case Problem::tooManyAttachments:
    case Problem::attachmentsTooLarge:
    case Problem::unsupportedAttachment:
    case Problem::unreadableAttachment:
        return true;
    case Problem::messageTooLong:
    case Problem::outboxFull:
    case Problem::saveFailed:
        return false;
    }
    // Reached only for a value outside the listed enumerators.
    return false;
}

// The service's problem behind a failed submission; saveFailed for anything else. A step run
// through QtConcurrent arrives wrapped, since only QException subclasses cross it unwrapped.
Problem problemOf(std::exception_ptr failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const SkerrowFeedback::Problem& problem) {
        return problem.kind();
    } catch (const QUnhandledException& wrapped) {
        // A wrapper that carries an exception is unwrapped recursively, so nested wrapping still
        // yields the service's problem; an empty wrapper falls through to saveFailed.
        if (wrapped.exception())
            return problemOf(wrapped.exception());
    } catch (...) {
    }
    return Problem::saveFailed;
}

// Only a Problem is turned into a kind; any other exception from validate propagates to the
// caller.
std::optional<Problem> problemIn(const SkerrowFeedback& feedback)
{
    try {
        feedback.validate();
    } catch (const SkerrowFeedback::Problem& problem) {
        return problem.kind();
    }
    return std::nullopt;
}

// The result is ignored, so a file that is already gone or can't be removed goes unreported.
void deleteFile(const QString& path)
{
    QFile::remove(path);
}

// For picks never handed to the preparer, which would otherwise be the only code to delete an
// owned pick's file.
void deleteOwned(const std::deque<FeedbackPick>& picks)
{
    for (const FeedbackPick& pick : picks)
        if (pick.isOwned)
            deleteFile(pick.path);
}

} // namespace

// The constructor is private, so make_shared can't reach it; wrapping new here still puts every
// instance under a shared_ptr, which shared_from_this in send and add requires.
std::shared_ptr<FeedbackReport> FeedbackReport::create(
    Source source, bool sharesDiagnostics, Submit submit, FeedbackMedia::Preparer prepare, QThreadPool* pool)
{
    return std::shared_ptr<FeedbackReport>(
        new FeedbackReport(source, sharesDiagnostics, std::move(submit), std::move(prepare), pool));
}

// An empty function for a null service makes canSend false and makes send report saveFailed; the
// lambda keeps the service alive through its own shared_ptr.
FeedbackReport::Submit FeedbackReport::skerrowSubmit(std::shared_ptr<SkerrowKit::Skerrow> service)
{
    if (!service)
        return {};
    return [service](const SkerrowKit::SkerrowFeedback& feedback, bool includeDiagnostics) {
        return service->submitFeedback(feedback, includeDiagnostics);
    };
}

FeedbackReport::FeedbackReport(
    Source source, bool sharesDiagnostics, Submit submit, FeedbackMedia::Preparer prepare, QThreadPool* pool)
    : m_source(source)
    , m_sharesDiagnostics(sharesDiagnostics)
    , m_submit(std::move(submit))
    , m_prepare(std::move(prepare))
    , m_pool(pool ? pool : QThreadPool::globalInstance())
    , m_files(FeedbackFiles::makeDirectory())
{
    // Seeds the cache that refreshDerived compares against, so the first change emits only what
    // really differs.
    m_derived = derived();
}

FeedbackReport::~FeedbackReport()
{
    m_files.remove();
}

// An equal value returns early, so no signal fires; otherwise the field's own signal is emitted
// before the derived ones.
template <typename T> void FeedbackReport::assign(T& field, const T& value, void (FeedbackReport::*changed)())
{
    if (field == value)
        return;
    field = value;
    Q_EMIT(this->*changed)();
    refreshDerived();
}

void FeedbackReport::setIncludeDiagnostics(bool include)
{
    assign(m_includeDiagnostics, include, &FeedbackReport::includeDiagnosticsChanged);
}

void FeedbackReport::setMessage(const QString& message)
{
    assign(m_message, message, &FeedbackReport::messageChanged);
}

void FeedbackReport::setConfirmingDiscard(bool confirming)
{
    assign(m_isConfirmingDiscard, confirming, &FeedbackReport::isConfirmingDiscardChanged);
}

void FeedbackReport::setStage(Stage stage)
{
    assign(m_stage, stage, &FeedbackReport::stageChanged);
}

void FeedbackReport::setNotice(const std::optional<FeedbackNotice>& notice)
{
    assign(m_notice, notice, &FeedbackReport::noticeChanged);
}

void FeedbackReport::setMediaNotice(const std::optional<FeedbackNotice>& notice)
{
    assign(m_mediaNotice, notice, &FeedbackReport::mediaNoticeChanged);
}

// m_addingMedia is updated before assign, so the refreshDerived inside assign already sees it for
// hasChanges. A batch of 3 adds 3 to both counters, and the matching call with -3 after
// preparation brings them back.
void FeedbackReport::movePending(std::int64_t delta)
{
    m_addingMedia += delta;
    assign(m_pendingAttachments, m_pendingAttachments + delta, &FeedbackReport::pendingAttachmentsChanged);
}

// Never reset: once set, hasChanges stays true even after every attachment has been removed again.
void FeedbackReport::setAttachmentsEdited()
{
    m_attachmentsEdited = true;
    refreshDerived();
}

void FeedbackReport::clearAttachmentNotice()
{
    if (isAttachmentProblem(m_notice))
        setNotice(std::nullopt);
}

// Ignored once sending has begun, so the consent used for the handed-over report can't change
// under it.
void FeedbackReport::refreshConsent(std::optional<bool> consent)
{
    if (consent && m_stage == Stage::editing)
        assign(m_sharesDiagnostics, *consent, &FeedbackReport::sharesDiagnosticsChanged);
}

// Copies the admitted attachments in order; picks still being prepared are not part of it.
SkerrowFeedback FeedbackReport::feedback(const QString& message) const
{
    SkerrowFeedback made;
    made.message = message;
    made.source = m_source;
    for (const Item& item : m_attachments)
        made.attachments.push_back(item.attachment);
    return made;
}

std::optional<Problem> FeedbackReport::draftProblem() const
{
    return problemIn(feedback(m_message));
}

std::int64_t FeedbackReport::attachmentBytes() const
{
    std::int64_t total = 0;
    for (const Item& item : m_attachments)
        total += item.attachment.size;
    return total;
}

FeedbackReport::Derived FeedbackReport::derived() const
{
    Derived next;
    const std::optional<Problem> problem = draftProblem();
    // Only an empty report or an overlong note disables Send; other validation problems show up
    // only when send runs and sets the notice.
    next.canSend = m_submit && m_stage == Stage::editing && m_pendingAttachments == 0 && problem != Problem::empty
        && problem != Problem::messageTooLong;
    // The diagnostics checkbox counts as a change only when it is on without shared consent, the
    // only case in which send passes it on.
    next.hasChanges = !m_message.isEmpty() || m_attachmentsEdited || m_addingMedia > 0
        || (!m_sharesDiagnostics && m_includeDiagnostics);
    // Pending picks count toward the item limit, so the limit can be reported while some of them
    // may still fail.
    if (std::int64_t(m_attachments.size()) + m_pendingAttachments >= FeedbackBudget::maxItems)
        next.addUnavailableReason = FeedbackNotice::attachmentLimit();
    else if (attachmentBytes() >= FeedbackBudget::maxBytes)
        next.addUnavailableReason = FeedbackNotice::budgetFull();
    return next;
}

void FeedbackReport::refreshDerived()
{
    const Derived next = derived();
    const Derived previous = std::exchange(m_derived, next);
    if (previous.canSend != next.canSend)
        Q_EMIT canSendChanged();
    if (previous.hasChanges != next.hasChanges)
        Q_EMIT hasChangesChanged();
    if (previous.addUnavailableReason != next.addUnavailableReason)
        Q_EMIT addUnavailableReasonChanged();
}

// Computed afresh rather than read from m_derived, so the getters stay right even between a write
// and its refreshDerived.
bool FeedbackReport::canSend() const
{
    return derived().canSend;
}

bool FeedbackReport::hasChanges() const
{
    return derived().hasChanges;
}

std::optional<FeedbackNotice> FeedbackReport::addUnavailableReason() const
{
    return derived().addUnavailableReason;
}

QCoro::Task<bool> FeedbackReport::send()
{
    const std::shared_ptr<FeedbackReport> self = shared_from_this();
    if (m_stage != Stage::editing)
        co_return false;
    if (!m_submit) {
        setNotice(FeedbackNotice::problem(Problem::saveFailed));
        co_return false;
    }
    // Validation here uses the trimmed note, unlike draftProblem, so a note can pass canSend and
    // still be refused here.
    const SkerrowFeedback handedOver = feedback(m_message.trimmed());
    if (const std::optional<Problem> problem = problemIn(handedOver)) {
        setNotice(FeedbackNotice::problem(*problem));
        co_return false;
    }
    // Leaving editing first makes a second send return false, and stops add, removeAttachment and
    // refreshConsent from acting until the outcome is known.
    setStage(Stage::sending);
    setNotice(std::nullopt);
    // The flag only matters while the user does not share diagnostics anyway.
    const bool include = m_sharesDiagnostics ? false : m_includeDiagnostics;

    std::exception_ptr failure;
    QFuture<QString> submitting;
    // A submit that throws right away is handled like a future that fails.
    try {
        submitting = m_submit(handedOver, include);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure) {
        try {
            const QString identifier = co_await submitting;
            Q_UNUSED(identifier);
        } catch (...) {
            failure = std::current_exception();
        }
    }
    if (!failure) {
        setStage(Stage::sent);
        co_return true;
    }
    // On failure the report goes back to editing with the problem in the notice, so the user can
    // try again; success leaves it in sent.
    setNotice(FeedbackNotice::problem(problemOf(failure)));
    setStage(Stage::editing);
    co_return false;
}

QFuture<std::vector<FeedbackMedia::Result>> FeedbackReport::prepare(std::vector<FeedbackPick> picks) const
{
    // The preparer and the directory are copied into the lambda, so the worker threads never touch
    // the report; at most two picks run at once on m_pool.
    const FeedbackMedia::Preparer step = m_prepare;
    const FeedbackFiles::Directory into = m_files;
    return concurrentMap<FeedbackPick, FeedbackMedia::Result>(
        std::move(picks), 2, [step, into](const FeedbackPick& pick) { return step(pick, into); }, m_pool);
}

QCoro::Task<> FeedbackReport::add(std::vector<FeedbackPick> picks)
{
    const std::shared_ptr<FeedbackReport> self = shared_from_this();
    std::deque<FeedbackPick> remaining(picks.begin(), picks.end());
    std::vector<FeedbackBudget::Admission> verdicts;
    bool unreadable = false;

    while (!remaining.empty()) {
        if (m_stage != Stage::editing) {
            deleteOwned(remaining);
            break;
        }
        // Room also subtracts picks pending in other running adds. If maxItems were 10, with 7
        // admitted and 2 pending elsewhere, room is 1: one pick is prepared now and the rest wait
        // for the next round.
        const std::int64_t room = FeedbackBudget::maxItems - std::int64_t(m_attachments.size()) - m_pendingAttachments;
        if (room <= 0) {
            // Every leftover pick counts as overCount, and its owned file is deleted because it
            // never reaches the preparer.
            verdicts.insert(verdicts.end(), remaining.size(), FeedbackBudget::Admission::overCount);
            deleteOwned(remaining);
            break;
        }
        const auto batchSize = std::min<std::size_t>(std::size_t(room), remaining.size());
        std::vector<FeedbackPick> batch(remaining.begin(), remaining.begin() + std::ptrdiff_t(batchSize));
        remaining.erase(remaining.begin(), remaining.begin() + std::ptrdiff_t(batchSize));
        movePending(std::int64_t(batchSize));

        QFuture<std::vector<FeedbackMedia::Result>> preparing = prepare(std::move(batch));
        std::vector<FeedbackMedia::Result> results = co_await preparing;

        movePending(-std::int64_t(batchSize));
        for (FeedbackMedia::Result& result : results) {
            // tooLarge counts as overBudget. unreadable only sets a flag, which yields a notice
            // only when the budget verdicts produce none.
            if (const auto* failure = std::get_if<FeedbackMedia::Failure>(&result)) {
                if (*failure == FeedbackMedia::Failure::unreadable)
                    unreadable = true;
                else
                    verdicts.push_back(FeedbackBudget::Admission::overBudget);
                continue;
            }
            // Even a pick that fitted the room can be refused here, since other adds may have
            // filled the budget while it was being prepared.
            const FeedbackBudget::Admission verdict = admit(std::move(std::get<FeedbackMedia::Prepared>(result)));
            verdicts.push_back(verdict);
            if (verdict == FeedbackBudget::Admission::add)
                setAttachmentsEdited();
        }
    }

    std::optional<FeedbackNotice> summary = FeedbackBudget::notice(verdicts);
    if (!summary && unreadable)
        summary = FeedbackNotice::unreadableMedia();
    setMediaNotice(summary);
    clearAttachmentNotice();
}

FeedbackBudget::Admission FeedbackReport::admit(FeedbackMedia::Prepared prepared)
{
    FeedbackBudget::Admission verdict = FeedbackBudget::Admission::add;
    // Checked against the admitted attachments alone, since this result no longer counts as
    // pending. With 5 bytes of budget left, a 6-byte file is refused as overBudget.
    if (std::int64_t(m_attachments.size()) >= FeedbackBudget::maxItems)
        verdict = FeedbackBudget::Admission::overCount;
    else if (FeedbackBudget::maxBytes - attachmentBytes() < prepared.attachment.size)
        verdict = FeedbackBudget::Admission::overBudget;
    if (verdict != FeedbackBudget::Admission::add) {
        // The refused copy in the scratch folder is deleted, so nothing is left behind for a file
        // that was not admitted.
        deleteFile(prepared.attachment.file.toLocalFile());
        return verdict;
    }
    m_attachments.push_back(Item { QUuid::createUuid(), std::move(prepared.attachment), prepared.kind,
        std::move(prepared.thumbnail), prepared.pixelSize, prepared.duration });
    Q_EMIT attachmentsChanged();
    refreshDerived();
    return verdict;
}

void FeedbackReport::removeAttachment(const QUuid& id)
{
    if (m_stage != Stage::editing)
        return;
    const auto found = std::ranges::find(m_attachments, id, &Item::id);
    if (found == m_attachments.end())
        return;
    // The file deleted is the prepared copy in the scratch folder, not the file the user picked.
    const QString file = found->attachment.file.toLocalFile();
    m_attachments.erase(found);
    deleteFile(file);
    Q_EMIT attachmentsChanged();
    setAttachmentsEdited();
    // The last add's summary is cleared, since the limit it reported may no longer be reached.
    setMediaNotice(std::nullopt);
    clearAttachmentNotice();
}

} // namespace SkerrowUI
