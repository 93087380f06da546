#pragma once

#include "FeedbackPick.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <optional>
#include <vector>

class QMimeData;
class QThreadPool;

// Turns what the user drops on or pastes into the feedback window into picks. Files the user
// already has are passed on by path and never owned; media that arrives only as data (X11 and
// Wayland hand even movies over as bytes) is first written into the incoming scratch folder, off
// the GUI thread, and passed on as owned. Every failure gives no pick and is not reported.
namespace SkerrowUI::FeedbackPasteboard {

// The types read as raw image data, in order of preference.
inline const QStringList imageTypes { QStringLiteral("image/png"), QStringLiteral("image/jpeg"),
    QStringLiteral("image/tiff") };

// Media data of a paste or drop with the extension (without its dot) of the file it becomes.
struct MediaData {
    QByteArray bytes;
    QString extension;
};

// Whether the form takes a drop or paste of `data`: it names local files (whatever they turn
// out to be) or, naming no URL, carries data of an image or movie type.
bool offersMedia(const QMimeData& data);

// The picks of one drop or paste on the form. Each URL is read on its own: a local image or
// movie file gives a pick, anything else nothing, and data offered beside URLs is not read.
// Without URLs the data gives at most one pick: the first movie type in the order of
// `formats()`, else the first image type, written as it is. `data` is read before this returns,
// so the caller may let it go (a drop's data dies with the drop event).
QCoro::Task<std::vector<FeedbackPick>> picks(const QMimeData& data, QThreadPool* pool = nullptr);

// The local image and movie files among the URLs of `data`, in order; documents of other types
// and URLs that aren't local files are left out.
QStringList mediaFiles(const QMimeData& data);
// A pick of each file, in order, none owned.
std::vector<FeedbackPick> picks(const QStringList& files);
// The data of the first of imageTypes that `data` carries, with its type's extension ("img"
// when the type has none); none when it carries none of them.
std::optional<MediaData> imageData(const QMimeData& data);
// Whether a paste of `data` into the note would attach media: media files, or imageTypes data.
bool holdsMedia(const QMimeData& data);

// Writes `media` into a new file of the incoming folder on `pool` (the global pool when null)
// and gives the owned pick of it; none when the folder can't be made or the write fails.
QCoro::Task<std::optional<FeedbackPick>> write(MediaData media, QThreadPool* pool = nullptr);

} // namespace SkerrowUI::FeedbackPasteboard
