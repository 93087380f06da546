#pragma once

#include <QByteArray>
#include <QFuture>
#include <QString>
#include <QStringView>
#include <QUrl>

#include <chrono>
#include <optional>

namespace SkerrowKit {

// The outcome of one PUT to an attachment's upload address.
struct FeedbackUploadReply {
    enum class Kind {
        // The service answered with `status`; `range` is its "Range" header and `retryAfter`
        // its "Retry-After" header read as whole seconds.
        answered,
        // No HTTP answer arrived: the request failed, timed out or was stopped by the guard.
        unreachable,
        // The network policy does not allow the address; nothing was sent.
        refused,
    };

    Kind kind = Kind::unreachable;
    int status = 0;
    std::optional<QString> range {};
    std::optional<std::chrono::seconds> retryAfter {};

    static FeedbackUploadReply answered(
        int status, std::optional<QString> range = std::nullopt, std::optional<std::chrono::seconds> retryAfter = {})
    {
        return { Kind::answered, status, std::move(range), retryAfter };
    }
    static FeedbackUploadReply unreachable() { return { Kind::unreachable }; }
    static FeedbackUploadReply refused() { return { Kind::refused }; }

    bool operator==(const FeedbackUploadReply&) const = default;
};

// A header value without the blanks (spaces and tabs, not line breaks) around it.
inline QStringView withoutBlanks(QStringView text)
{
    const auto blank = [](QChar c) { return c == u' ' || c == u'\t'; };
    while (!text.isEmpty() && blank(text.front()))
        text = text.mid(1);
    while (!text.isEmpty() && blank(text.back()))
        text.chop(1);
    return text;
}

// Puts one piece of an attachment: a PUT of `body` to `url` carrying `contentRange` as its
// "Content-Range" header. The future always ends in a reply, never in an exception, and calls
// may come from any thread.
class FeedbackUploader {
public:
    virtual ~FeedbackUploader() = default;
    virtual QFuture<FeedbackUploadReply> put(const QUrl& url, const QString& contentRange, const QByteArray& body) = 0;
};

} // namespace SkerrowKit
