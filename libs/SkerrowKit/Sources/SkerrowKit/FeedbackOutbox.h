#pragma once

#include "FeedbackUploads.h"
#include "SkerrowFeedback.h"

#include "skerrow/v1/feedback.pb.h"

#include <QFuture>
#include <QString>

#include <cstdint>
#include <set>
#include <vector>

namespace SkerrowKit {

// The on-disk queue of feedback reports waiting to be delivered ("feedback" in the diagnostics
// folder). Each report is a folder named by its event identifier holding the encoded request
// ("report.pb"), the upload progress ("uploads.json") and a private copy of each attachment
// ("0.png", "1.mov", ...). A report is assembled in a hidden ".staging-<uuid>" folder and
// published by renaming it, so a report folder is complete or absent. A marker file,
// "carries-sharing", says some queued report may still carry the user's identifiers.
//
// The courier owns the value and calls everything but `stage` one call at a time. Names handed
// in become paths only when they parse as a UUID; anything else is ignored or refused. Every
// file written here is private (0600).
struct FeedbackOutbox {
    struct Entry {
        // The folder's name: the report's event identifier.
        QString id;
        QString path;
        // Sum of the sizes of the files directly inside the folder.
        std::int64_t bytes = 0;
        bool operator==(const Entry&) const = default;
    };

    QString directory;
    int maxReports = 20;
    std::int64_t maxBytes = 2'147'483'648;

    static constexpr const char* sharingMarkName = "carries-sharing";
    static constexpr const char* reportFileName = "report.pb";
    static constexpr const char* uploadsFileName = "uploads.json";

    // Throws outboxFull unless fewer than maxReports reports are queued and `adding` more bytes
    // keep the queue within maxBytes.
    void checkRoom(std::int64_t adding) const;

    // A new, empty staging folder (the outbox folder is made first when missing); its path.
    // Throws saveFailed.
    QString makeStaging() const;

    // Copies each attachment into `staging` as "<position>.<extension>", checking the copied
    // bytes again (size above 0, signature of the content type) against the 1 GiB budget of
    // the whole report, and describes each copy for the request. Runs on a pool of its own,
    // never on the caller's thread, since copies can take long. The future carries
    // unsupportedAttachment, unreadableAttachment, attachmentsTooLarge or saveFailed; copies
    // made before a failure stay for the caller to discard with the staging folder.
    static QFuture<std::vector<skerrow::v1::FeedbackAttachment>> stage(
        std::vector<SkerrowFeedback::Attachment> attachments, QString staging);

    // Writes "report.pb" and a fresh "uploads.json" into `staging` and publishes it under the
    // request's event identifier, never over an existing report. A report with shared
    // diagnostics first leaves the marker. Throws saveFailed (event identifier not a UUID, a
    // failed write or rename) or outboxFull (measured with the bytes actually staged).
    void commit(const skerrow::v1::SubmitFeedbackRequest& request, const QString& staging) const;

    // Removes the file or folder at `path` with all it holds; errors are ignored.
    void discard(const QString& path) const;

    // The committed reports, oldest first: folders named by a UUID (either case), sorted by
    // plain comparison of their names. Empty when the outbox cannot be listed.
    std::vector<Entry> entries() const;

    // Rewrites "report.pb" of the report with the request's event identifier. False, with the
    // old file kept, when there is no such report or the write fails.
    bool replace(const skerrow::v1::SubmitFeedbackRequest& request) const;

    // Rewrites "uploads.json" of report `id`. False, with the old file kept, when there is no
    // such report or the write fails.
    bool store(const FeedbackUploads& uploads, const QString& id) const;

    // Removes report `id`; errors are ignored.
    void remove(const QString& id) const;

    // Removes everything in the outbox but reports (any entry named by a UUID), the marker and
    // the names in `keeping` (staging folders being filled now); errors are ignored.
    void sweep(const std::set<QString>& keeping) const;

    // Removes the marker; errors are ignored.
    void clearSharingMark() const;

private:
    // The report folder for `id`, or empty when `id` is not a UUID.
    QString reportPath(const QString& id) const;
};

} // namespace SkerrowKit
