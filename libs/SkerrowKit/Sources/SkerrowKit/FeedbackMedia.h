#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QUrl>

#include <cstdint>
#include <variant>
#include <vector>

namespace SkerrowKit {

// One kind of media a feedback report may carry: its content type, the extension of its copy
// in the outbox and what the file's first bytes must show. The attachment check, the outbox's
// staging and the courier all read the same table, so a file is judged the same way at every
// step.
struct FeedbackMedia {
    // The file starts with these bytes.
    struct Magic {
        QByteArray bytes;
        bool operator==(const Magic&) const = default;
    };
    // An ISO base media file: a leading "ftyp" box naming one of `brands`, or, without one, a
    // first box whose type is one of `leadingAtoms`. Codes are four bytes compared exactly
    // (case and spaces count).
    struct IsoBaseMedia {
        std::vector<QByteArray> brands;
        std::vector<QByteArray> leadingAtoms;
        bool operator==(const IsoBaseMedia&) const = default;
    };
    using Signature = std::variant<Magic, IsoBaseMedia>;

    // How many first bytes a check reads.
    static constexpr qsizetype headBytes = 256;

    QString contentType;
    QString fileExtension;
    Signature signature;

    // PNG, JPEG, HEIC, QuickTime and MP4, in that order; built once, on first use.
    static const std::vector<FeedbackMedia>& all();
    // The row whose content type is exactly `contentType` ("image/PNG" is not "image/png"),
    // or null.
    static const FeedbackMedia* find(const QString& contentType);

    struct Inspection {
        // From the file's metadata, not the count read.
        std::int64_t size = 0;
        // Up to the first 256 bytes, fewer for a shorter file.
        QByteArray head;
    };
    // Size and first bytes of the regular file at `file`. Anything else (not a file URL,
    // missing, a directory, a device or a pipe, a read error) is unreadableAttachment. A pipe
    // never holds the caller up: it is refused without waiting for a writer.
    static Inspection inspect(const QUrl& file);

    // Whether `head`, a file's first bytes, fits this row's signature.
    bool matches(QByteArrayView head) const;

    bool operator==(const FeedbackMedia&) const = default;
};

} // namespace SkerrowKit
