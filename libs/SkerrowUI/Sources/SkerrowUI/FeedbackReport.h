#pragma once

#include "FeedbackFiles.h"
#include "FeedbackNotice.h"
#include "FeedbackPick.h"
#include "SkerrowFeedback.h"

namespace SkerrowKit {
class Skerrow;
}

#include <QFuture>
#include <QObject>
#include <QThreadPool>
#include <QUuid>

#include <qcoro/qcorotask.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace SkerrowUI {

// The one report the feedback window is editing: the note, the attachments and their share of
// the budget, the diagnostics choice, the stage of sending and the two notices that say why
// something did not happen. It lives on the GUI thread and is always held by a shared_ptr
// (make it with create()): a running add or send holds it too, so closing the window while
// files are prepared or the report is saved is safe, and the scratch folder goes with the
// last holder.
class FeedbackReport : public QObject, public std::enable_shared_from_this<FeedbackReport> {
    Q_OBJECT

public:
    using Source = SkerrowKit::SkerrowFeedback::Source;
    // Hands a report to the diagnostics service with the include-diagnostics flag; the future
    // gives the report's identifier or fails with the service's SkerrowFeedback::Problem. It
    // does its work off the GUI thread.
    using Submit = std::function<QFuture<QString>(const SkerrowKit::SkerrowFeedback&, bool includeDiagnostics)>;

    enum class Stage { editing, sending, sent };

    struct Item {
        QUuid id;
        SkerrowKit::SkerrowFeedback::Attachment attachment;
        FeedbackMedia::Kind kind = FeedbackMedia::Kind::image;
        QImage thumbnail;
        QSizeF pixelSize;
        std::optional<MediaDuration> duration;

        bool operator==(const Item&) const = default;
    };

    // The submit operation of a running diagnostics service: the service's submitFeedback,
    // whose future ends once the report is saved. No service gives no operation, so a report
    // opened then cannot be sent.
    static Submit skerrowSubmit(std::shared_ptr<SkerrowKit::Skerrow> service);

    // `sharesDiagnostics` is the running service's consent (false when none runs); an empty
    // `submit` means no service runs, so the report cannot be sent. `prepare` turns a pick into
    // a file of the report's scratch folder and runs on `pool` (the global pool when null).
    static std::shared_ptr<FeedbackReport> create(Source source, bool sharesDiagnostics, Submit submit,
        FeedbackMedia::Preparer prepare, QThreadPool* pool = nullptr);
    ~FeedbackReport() override;

    Source source() const { return m_source; }
    bool sharesDiagnostics() const { return m_sharesDiagnostics; }
    bool includeDiagnostics() const { return m_includeDiagnostics; }
    const QString& message() const { return m_message; }
    const std::vector<Item>& attachments() const { return m_attachments; }
    std::int64_t pendingAttachments() const { return m_pendingAttachments; }
    Stage stage() const { return m_stage; }
    // The outcome of the last send attempt.
    const std::optional<FeedbackNotice>& notice() const { return m_notice; }
    // The summary of the last add operation.
    const std::optional<FeedbackNotice>& mediaNotice() const { return m_mediaNotice; }
    bool isConfirmingDiscard() const { return m_isConfirmingDiscard; }
    // The report's scratch folder.
    const FeedbackFiles::Directory& files() const { return m_files; }

    void setIncludeDiagnostics(bool include);
    void setMessage(const QString& message);
    void setConfirmingDiscard(bool confirming);

    // Send is offered unless the report is empty or its note (as typed) is too long, while
    // nothing is being prepared and a service runs.
    bool canSend() const;
    // The sum of the admitted attachments' sizes; files still being prepared don't count.
    std::int64_t attachmentBytes() const;
    // What validation would find wrong with the report as it stands, its note as typed.
    std::optional<SkerrowKit::SkerrowFeedback::Problem::Kind> draftProblem() const;
    bool hasChanges() const;
    // Why no file can be added right now: attachmentLimit when the attachments and the picks
    // in preparation fill the count, else budgetFull when the sizes fill the budget.
    std::optional<FeedbackNotice> addUnavailableReason() const;

    // Validates the trimmed note and the attachments and hands the report over. True when it
    // was handed over; otherwise `notice` says why (a second call while sending is false).
    QCoro::Task<bool> send();
    // Prepares the picks at most two at a time, in batches no larger than the room left, and
    // admits them in pick order within the budget; `mediaNotice` sums up what was refused.
    QCoro::Task<> add(std::vector<FeedbackPick> picks);
    void removeAttachment(const QUuid& id);
    // Takes the service's current consent while editing; none (no service) changes nothing.
    void refreshConsent(std::optional<bool> consent);

Q_SIGNALS:
    void sharesDiagnosticsChanged();
    void includeDiagnosticsChanged();
    void messageChanged();
    void attachmentsChanged();
    void pendingAttachmentsChanged();
    void stageChanged();
    void noticeChanged();
    void mediaNoticeChanged();
    void isConfirmingDiscardChanged();
    // The derived properties, each only when its value changes.
    void canSendChanged();
    void hasChangesChanged();
    void addUnavailableReasonChanged();

private:
    FeedbackReport(
        Source source, bool sharesDiagnostics, Submit submit, FeedbackMedia::Preparer prepare, QThreadPool* pool);

    struct Derived {
        bool canSend = false;
        bool hasChanges = false;
        std::optional<FeedbackNotice> addUnavailableReason;
    };
    Derived derived() const;
    // Call after every write: tells the observers of the derived properties what changed.
    void refreshDerived();

    template <typename T> void assign(T& field, const T& value, void (FeedbackReport::*changed)());
    void setStage(Stage stage);
    void setNotice(const std::optional<FeedbackNotice>& notice);
    void setMediaNotice(const std::optional<FeedbackNotice>& notice);
    void movePending(std::int64_t delta);
    void setAttachmentsEdited();
    // Drops an attachment-related send notice once the attachments changed.
    void clearAttachmentNotice();
    // The report as handed over, with `message` as its note.
    SkerrowKit::SkerrowFeedback feedback(const QString& message) const;
    FeedbackBudget::Admission admit(FeedbackMedia::Prepared prepared);
    QFuture<std::vector<FeedbackMedia::Result>> prepare(std::vector<FeedbackPick> picks) const;

    const Source m_source;
    bool m_sharesDiagnostics;
    bool m_includeDiagnostics = false;
    QString m_message;
    std::vector<Item> m_attachments;
    std::int64_t m_pendingAttachments = 0;
    Stage m_stage = Stage::editing;
    std::optional<FeedbackNotice> m_notice;
    std::optional<FeedbackNotice> m_mediaNotice;
    bool m_isConfirmingDiscard = false;
    bool m_attachmentsEdited = false;
    std::int64_t m_addingMedia = 0;
    const Submit m_submit;
    const FeedbackMedia::Preparer m_prepare;
    QThreadPool* const m_pool;
    const FeedbackFiles::Directory m_files;
    Derived m_derived;
};

} // namespace SkerrowUI
