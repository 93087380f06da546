#pragma once

#include "ActorTask.h"
#include "Backoff.h"
#include "CommandChannel.h"
#include "FeedbackOutbox.h"
#include "FeedbackUploader.h"
#include "FeedbackUploads.h"
#include "FrontState.h"
#include "SkerrowClock.h"
#include "SkerrowServices.h"
#include "SkerrowTransport.h"

#include "skerrow/v1/feedback.pb.h"

#include <QDateTime>
#include <QFile>
#include <QPromise>
#include <QString>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <thread>
#include <vector>

namespace SkerrowKit {

// The service's feedback courier: it commits reports to the outbox and delivers them in passes,
// each report in three stages (StartFeedback hands out one upload address per attachment, the
// attachments go up in resumable chunks, SubmitFeedback completes the report).
//
// An actor: every field below is touched only on the courier's own executor. The long steps
// (staging copies, the two remote calls, each PUT) run elsewhere and the courier resumes on its
// executor when they end, so a save, a withdrawal of shared diagnostics, a stop or a waiting
// drain runs in between, at exactly those points. That is why a pass lists the outbox afresh
// before each report and rereads report.pb before each remote call: the stored report is the
// single source of truth. One pass runs at a time; a report that must wait ends the pass and
// schedules the next one with back-off, on a timer of the boot clock that holds the courier
// only weakly.
class OutboxFeedbackCourier final : public FeedbackCourier, public std::enable_shared_from_this<OutboxFeedbackCourier> {
public:
    static constexpr std::int64_t chunkUnit = 262144;

    // Where one report's delivery ended.
    struct Outcome {
        enum class Kind { delivered, rejected, unreadable, contradicted, stopped, retry };
        Kind kind = Kind::delivered;
        std::optional<std::chrono::milliseconds> after {};
        bool operator==(const Outcome&) const = default;
    };

    // Where one attachment's upload ended.
    struct UploadStep {
        enum class Kind { stored, restart, refused, unreadable, stopped, retry };
        Kind kind = Kind::stored;
        std::optional<std::chrono::milliseconds> after {};
        bool operator==(const UploadStep&) const = default;
    };

    // What one reply means for the upload.
    struct SessionAnswer {
        enum class Kind {
            // The service holds `committed` leading bytes.
            committed,
            // Try again later, no sooner than `after` when the service said so.
            retryAfter,
            // The service holds the whole attachment.
            done,
            // The upload address no longer exists.
            gone,
            // The service will not take the attachment.
            refused,
        };
        Kind kind = Kind::refused;
        std::int64_t committed = 0;
        std::optional<std::chrono::seconds> after {};
        bool operator==(const SessionAnswer&) const = default;
    };

    // Reports removed without delivery during one pass.
    struct Retired {
        int rejected = 0;
        int unreadable = 0;
        int contradicted = 0;
    };

    // The courier's delivery state, read on its executor; for tests and diagnosis.
    struct Inspection {
        Backoff backoff;
        std::optional<QDateTime> retryAt;
        bool timerPending = false;
        bool passRunning = false;
        bool stopped = false;
        std::set<QString> staging;
    };

    // Stops the program unless `chunkBytes` is a positive multiple of 256 KiB.
    OutboxFeedbackCourier(FeedbackOutbox outbox, std::shared_ptr<SkerrowTransport> transport,
        std::shared_ptr<FeedbackUploader> uploader, std::shared_ptr<FrontState> front,
        std::shared_ptr<const SkerrowClock> clock, std::shared_ptr<CommandChannel> events, std::int64_t chunkBytes);
    ~OutboxFeedbackCourier() override;

    // The courier the facade builds: the configuration's uploader when it has one, else
    // URLSessionFeedbackUploader with its network policy and feedback timeout.
    static std::shared_ptr<OutboxFeedbackCourier> make(const Setup& setup);

    void launch() override;
    void deliver() override;
    QFuture<void> drain(bool respectingBackoff) override;
    QFuture<void> stop() override;
    void sharingWithdrawn() override;
    QFuture<void> save(const skerrow::v1::SubmitFeedbackRequest& request,
        const std::vector<SkerrowFeedback::Attachment>& attachments, std::int64_t generation) override;

    QFuture<Inspection> inspect();
    // Replaces the source of the back-off's jitter (a value in [0, 1)); tests make it fixed.
    void setJitter(std::function<double()> jitter);

    static SessionAnswer interpret(const FeedbackUploadReply& reply);
    // The bytes a "Range" value of the form "bytes=0-<last>" says are committed (last + 1).
    // Any other form gives none, and so does a last byte of 2^63 - 1, whose count would not fit.
    static std::optional<std::int64_t> committedBytes(const std::optional<QString>& range);
    // Exactly `count` bytes from `offset`, or none (a short file, a read error).
    static std::optional<QByteArray> read(QFile& file, std::int64_t offset, std::int64_t count);

private:
    ActorTask<void> saveReport(skerrow::v1::SubmitFeedbackRequest request,
        std::vector<SkerrowFeedback::Attachment> attachments, std::int64_t generation);
    ActorTask<void> launchSteps();
    void withdrawSharing();
    ActorTask<void> drainSteps(bool respectingBackoff);
    ActorTask<void> stopSteps();
    ActorTask<void> sendPending();
    // A future of its own that finishes when the running pass ends. A QFuture carries a single
    // continuation, so two callers awaiting the pass's own future would cut the earlier wait short.
    QFuture<void> passEnd();
    ActorTask<Retired> sendAll();
    ActorTask<Outcome> send(FeedbackOutbox::Entry entry);
    ActorTask<UploadStep> upload(
        skerrow::v1::FeedbackAttachment attachment, int index, QString id, FeedbackUploads& uploads, bool fresh);
    ActorTask<SessionAnswer> answerTo(QUrl url, QString contentRange, QByteArray body);
    skerrow::v1::SubmitFeedbackRequest currentForm(const skerrow::v1::SubmitFeedbackRequest& request);
    void scheduleRetry(const QDateTime& at);
    void cancelTimer();
    std::optional<skerrow::v1::SubmitFeedbackRequest> readReport(const FeedbackOutbox::Entry& entry) const;
    FeedbackUploads loadUploads(const QString& id, int count) const;
    std::pair<bool, std::int64_t> consentNow() const;

    // Declared first so that it is destroyed last, after everything its work touched.
    std::shared_ptr<ActorExecutor> m_executor;
    FeedbackOutbox m_outbox;
    std::shared_ptr<SkerrowTransport> m_transport;
    std::shared_ptr<FeedbackUploader> m_uploader;
    std::shared_ptr<FrontState> m_front;
    std::shared_ptr<const SkerrowClock> m_clock;
    std::shared_ptr<CommandChannel> m_events;
    std::int64_t m_chunkBytes;
    Backoff m_backoff;
    std::optional<QDateTime> m_retryAt;
    std::optional<std::jthread> m_timer;
    std::optional<QFuture<void>> m_pass;
    std::vector<QPromise<void>> m_passWaiters;
    bool m_stopped = false;
    std::set<QString> m_staging;
    std::mt19937_64 m_random { std::random_device {}() };
    std::function<double()> m_jitter;
};

} // namespace SkerrowKit
