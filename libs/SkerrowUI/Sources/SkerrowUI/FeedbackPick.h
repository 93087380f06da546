#pragma once

#include "FeedbackFiles.h"
#include "SkerrowFeedback.h"

#include <QImage>
#include <QSizeF>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <variant>

namespace SkerrowUI {

// One file offered as an attachment.
struct FeedbackPick {
    // A local file path.
    QString path;
    // True for a file the feedback window wrote itself into its incoming folder (pasted or
    // dropped data): it is deleted once prepared or refused. A user's own file is only read.
    bool isOwned = false;

    bool operator==(const FeedbackPick&) const = default;
};

// A length as whole seconds and attoseconds (0 to 10^18 - 1), so that rounding to the second
// never goes through a double.
struct MediaDuration {
    std::int64_t seconds = 0;
    std::int64_t attoseconds = 0;

    bool operator==(const MediaDuration&) const = default;
};

// What preparing a pick produces: the words every part of the feedback window uses for it.
namespace FeedbackMedia {

enum class Kind { image, video };

enum class Failure {
    // The file can't be read or decoded, or no attachment file could be made from it.
    unreadable,
    // A video larger than the whole attachment budget.
    tooLarge,
};

// A prepared file, inside the report's scratch folder, with what the attachment strip shows.
struct Prepared {
    SkerrowKit::SkerrowFeedback::Attachment attachment;
    Kind kind = Kind::image;
    // Null when no thumbnail could be made.
    QImage thumbnail;
    // Of the upright picture.
    QSizeF pixelSize;
    // Videos only.
    std::optional<MediaDuration> duration;
};

using Result = std::variant<Prepared, Failure>;

// Prepares one pick into a directory. It blocks and runs off the GUI thread, never throws, and
// deletes an owned pick's file whatever the outcome.
using Preparer = std::function<Result(const FeedbackPick&, const FeedbackFiles::Directory&)>;

} // namespace FeedbackMedia

} // namespace SkerrowUI
