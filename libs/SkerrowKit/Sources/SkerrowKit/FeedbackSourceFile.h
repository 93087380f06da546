#pragma once

#include <QUrl>

#include <cstdint>

namespace SkerrowKit {

// The file of a feedback attachment, opened read-only for as long as this value lives. Opening
// refuses anything but a regular file with unreadableAttachment. The open itself does not wait:
// a pipe named as an attachment would otherwise hold the caller until some writer opened it,
// so the file is opened non-blocking, checked, and only then switched back to blocking reads.
class FeedbackSourceFile {
public:
    // Throws SkerrowFeedback::Problem (unreadableAttachment) for a URL that is not a file URL,
    // a file that cannot be opened, or one that is not a regular file.
    explicit FeedbackSourceFile(const QUrl& file);
    ~FeedbackSourceFile();
    FeedbackSourceFile(const FeedbackSourceFile&) = delete;
    FeedbackSourceFile& operator=(const FeedbackSourceFile&) = delete;

    int descriptor() const { return m_descriptor; }
    // From the file's metadata when it was opened.
    std::int64_t size() const { return m_size; }

private:
    int m_descriptor = -1;
    std::int64_t m_size = 0;
};

} // namespace SkerrowKit
