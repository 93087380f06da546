#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace SkerrowKit {

// How far the upload of each attachment of a queued feedback report has come ("uploads.json" in
// the report's folder), in the order of the report's attachments.
struct FeedbackUploads {
    struct Attachment {
        // The address of the attachment's resumable upload, once the service has handed one out.
        std::optional<QString> session;
        // Bytes the upload service has confirmed.
        std::int64_t committed = 0;
        // The upload service holds the whole attachment.
        bool stored = false;
        bool operator==(const Attachment&) const = default;
    };

    std::vector<Attachment> attachments;

    // `count` attachments, none of them started.
    static FeedbackUploads fresh(std::size_t count);

    // Compact JSON: {"attachments":[{"committed":0,"session":"…","stored":false}]}, "session"
    // left out when there is none.
    QByteArray encode() const;
    // Reads by key: "committed" (an integer) and "stored" are required, "session" may be absent
    // or null. None when the bytes are not such an object.
    static std::optional<FeedbackUploads> decode(QByteArrayView bytes);

    bool operator==(const FeedbackUploads&) const = default;
};

} // namespace SkerrowKit
