/*
 * Implements the feedback report's checks. The Attachment constructor inspects the real file once
 * and records its size, while validate checks the whole report from stored fields alone. An
 * attachment built field by field is therefore still held to the same name, type and size rules.
 * Problem's what() gives each case's name for logs.
 */
#include "SkerrowFeedback.h"

#include "FeedbackMedia.h"
#include "Graphemes.h"

#include <algorithm>

namespace SkerrowKit {

const char* SkerrowFeedback::Problem::what() const noexcept
{
    switch (m_kind) {
    case empty:
        return "empty";
    case messageTooLong:
        return "messageTooLong";
    case tooManyAttachments:
        return "tooManyAttachments";
    case attachmentsTooLarge:
        return "attachmentsTooLarge";
    case unsupportedAttachment:
        return "unsupportedAttachment";
    case unreadableAttachment:
        return "unreadableAttachment";
    case outboxFull:
        return "outboxFull";
    case saveFailed:
        return "saveFailed";
    }
    // Reached only for a Kind value outside the listed cases.
    return "problem";
}

SkerrowFeedback::Attachment::Attachment(QString name, QString contentType, QUrl file)
    : name(std::move(name))
    , contentType(std::move(contentType))
    , file(std::move(file))
{
    if (!isValidName(this->name))
        throw Problem(Problem::unsupportedAttachment);
    // The file is read only after the name and content type pass.
    const FeedbackMedia* media = FeedbackMedia::find(this->contentType);
    if (!media)
        throw Problem(Problem::unsupportedAttachment);
    const FeedbackMedia::Inspection inspection = FeedbackMedia::inspect(this->file);
    // A size of zero or below is refused here as unsupported, before the size cap is tested.
    if (inspection.size <= 0 || !media->matches(inspection.head))
        throw Problem(Problem::unsupportedAttachment);
    if (inspection.size > maxTotalAttachmentBytes)
        throw Problem(Problem::attachmentsTooLarge);
    size = inspection.size;
}

bool SkerrowFeedback::Attachment::isValidName(const QString& name)
{
    const QByteArray bytes = name.toUtf8();
    // Byte length and byte tests: "video_2" (7 bytes) passes, while a 65-byte name, "2video" or
    // "_a" fail.
    if (bytes.isEmpty() || bytes.size() > 64 || !(bytes[0] >= 'a' && bytes[0] <= 'z'))
        return false;
    return std::all_of(bytes.begin(), bytes.end(),
        [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_'; });
}

bool SkerrowFeedback::Attachment::isSupportedContentType(const QString& contentType)
{
    return FeedbackMedia::find(contentType) != nullptr;
}

void SkerrowFeedback::validate() const
{
    if (message.trimmed().isEmpty() && attachments.empty())
        throw Problem(Problem::empty);
    if (Platform::utf8Length(message) > maxMessageBytes)
        throw Problem(Problem::messageTooLong);
    if (attachments.size() > std::size_t(maxAttachments))
        throw Problem(Problem::tooManyAttachments);
    std::int64_t total = 0;
    for (const Attachment& attachment : attachments) {
        if (attachment.size > maxTotalAttachmentBytes)
            throw Problem(Problem::attachmentsTooLarge);
        // Each term is at most 1 GiB and there are at most ten, so the sum cannot overflow.
        total += std::max<std::int64_t>(attachment.size, 0);
    }
    if (total > maxTotalAttachmentBytes)
        throw Problem(Problem::attachmentsTooLarge);
    // This loop runs after every size check, so a report with an oversized sum and a bad name
    // reports attachmentsTooLarge.
    for (const Attachment& attachment : attachments)
        if (attachment.size <= 0 || !Attachment::isValidName(attachment.name)
            || !Attachment::isSupportedContentType(attachment.contentType))
            throw Problem(Problem::unsupportedAttachment);
}

} // namespace SkerrowKit
