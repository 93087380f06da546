#pragma once

#include "FeedbackNotice.h"
#include "FeedbackPick.h"

#include <QCoreApplication>
#include <QString>

#include <cstdint>

namespace SkerrowUI {

// Every text of the feedback window, its menu command and its settings sections, so that no
// view spells one itself. Texts are translatable, keyed by their English wording.
class FeedbackCopy {
    Q_DECLARE_TR_FUNCTIONS(FeedbackCopy)

public:
    static QString windowTitle();
    static QString menuTitle();
    static QString reportProblemWindow();
    static QString reportingUnavailable();
    static QString sectionTitle();
    static QString messageLabel();
    static QString addMediaFile();
    static QString addFiles();
    static QString includeDiagnostics();
    static QString includeDiagnosticsDetail();
    // What a report carries, for a user who shares diagnostics with the maker or one who doesn't.
    static QString disclosure(bool sharesDiagnostics);
    static QString send();
    static QString cancel();
    static QString discardTitle();
    static QString discard();
    static QString keepEditing();
    static QString sent();
    static QString remove();
    static QString play();
    static QString pause();
    static QString done();

    static QString notice(const FeedbackNotice& notice);
    // How assistive technology names the attachment at `number` (from 1): "Image 2",
    // "Video 3, 1 minute, 15 seconds".
    static QString attachmentLabel(FeedbackMedia::Kind kind, std::int64_t number, const MediaDuration& length);
    // "Remove Image 2", "Remove Video 3".
    static QString removeAttachmentLabel(FeedbackMedia::Kind kind, std::int64_t number);
    // "3 of 10 items, 12 MB of 1 GB".
    static QString usage(std::int64_t items, std::int64_t bytes);
    // A video's length as a clock: m:ss below an hour, h:mm:ss from an hour on.
    static QString duration(const MediaDuration& length);
    // The same length in words, "1 minute, 5 seconds".
    static QString spokenDuration(const MediaDuration& length);

    // A byte count in powers of 1,024 as people read memory sizes: "512 bytes", "3 KB",
    // "1.5 MB", "1 GB". Whole kilobytes, one decimal for megabytes, two from gigabytes on,
    // rounded half up and without trailing zeros.
    static QString byteCount(std::int64_t bytes);
    // Whole seconds of a length: rounded half up, at least 1.
    static std::int64_t roundedSeconds(const MediaDuration& length);
};

} // namespace SkerrowUI
