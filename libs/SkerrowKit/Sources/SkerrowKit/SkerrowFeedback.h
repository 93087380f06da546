#pragma once

#include "RawValueEnum.h"

#include <QString>
#include <QUrl>

#include <cstdint>
#include <exception>
#include <vector>

namespace SkerrowKit {

// A user's feedback report as the feedback window hands it over: the note, where the report was
// started and the image or video files the user added. A plain value: nothing here keeps state,
// sends or writes anything.
struct SkerrowFeedback {
    // Bounds one attachment and the sum of all attachments of a report (1 GiB). The feedback
    // window budgets its form with it and the outbox stages copies against it.
    static constexpr std::int64_t maxTotalAttachmentBytes = 1'073'741'824;
    // Notes are measured in UTF-8 bytes, the unit the ingest service limits.
    static constexpr std::int64_t maxMessageBytes = 16'384;
    static constexpr int maxAttachments = 10;

    enum class Source { shake, menu, settings };

    // Why a report, an attachment or saving it was refused. It carries its case and nothing
    // else: whoever shows it to the user (the feedback window) maps the case to a text, so
    // what() is only the case's name for logs and test output.
    class Problem : public std::exception {
    public:
        enum class Kind {
            empty,
            messageTooLong,
            tooManyAttachments,
            attachmentsTooLarge,
            unsupportedAttachment,
            unreadableAttachment,
            outboxFull,
            saveFailed,
        };
        using enum Kind;

        explicit Problem(Kind kind)
            : m_kind(kind)
        {
        }
        Kind kind() const { return m_kind; }
        const char* what() const noexcept override;
        bool operator==(const Problem& other) const { return m_kind == other.m_kind; }

    private:
        Kind m_kind;
    };

    // One file the user attached. The checking constructor is how the program makes one: it
    // reads the file's metadata and first bytes on the caller's thread, so the feedback window
    // calls it off the GUI thread.
    struct Attachment {
        // Sent with the report; see isValidName.
        QString name;
        // One of the five content types of the media table, exactly as passed in.
        QString contentType;
        // A file URL of a readable regular file.
        QUrl file;
        // The file's size when the attachment was made. The outbox measures the bytes it
        // copies again, so a file that changed later is caught there.
        std::int64_t size = 0;

        // Checks, in this order: the name, the content type, that the file opens as a regular
        // file (unreadableAttachment otherwise), that it is not empty and that its first bytes
        // fit the content type (unsupportedAttachment otherwise), and that it is at most 1 GiB
        // (attachmentsTooLarge). Throws Problem.
        Attachment(QString name, QString contentType, QUrl file);

        // 1 to 64 bytes of lower-case ASCII letters, digits and underscores, starting with a
        // letter ("image", "video_2"); anything else, non-ASCII included, is refused.
        static bool isValidName(const QString& name);
        // The content types of the media table.
        static bool isSupportedContentType(const QString& contentType);

        bool operator==(const Attachment&) const = default;
    };

    // As typed, untrimmed.
    QString message;
    Source source = Source::menu;
    // In the order the user added them.
    std::vector<Attachment> attachments;

    // Checks the report without touching a file and throws the first Problem found: a blank
    // note without attachments (empty), a note over 16,384 UTF-8 bytes, more than ten
    // attachments, one attachment or the sum over 1 GiB (negative sizes count 0), then any
    // attachment with a size below 1, a bad name or an unlisted content type
    // (unsupportedAttachment). A blank note with an attachment is valid.
    void validate() const;

    bool operator==(const SkerrowFeedback&) const = default;
};

} // namespace SkerrowKit

template <> struct Platform::RawValues<SkerrowKit::SkerrowFeedback::Source> {
    static constexpr Platform::RawValueTable<SkerrowKit::SkerrowFeedback::Source, 3> table { {
        { SkerrowKit::SkerrowFeedback::Source::shake, "shake" },
        { SkerrowKit::SkerrowFeedback::Source::menu, "menu" },
        { SkerrowKit::SkerrowFeedback::Source::settings, "settings" },
    } };
};
