#pragma once

#include "ReceivedPhotos.h"

#include <QList>
#include <QUuid>

#include <optional>

namespace corvia {

class PhotoStore;
class PhotoWindowBinding;

// Imports photos a window received by a drop or a paste: copies the intake already staged in
// the inbox. The staged copies are removed once they are no longer needed: after the import
// ends (whatever its outcome), at once when the photos are refused, or when the library fails
// to open after a deferred import.
//
// With the library open, the import starts at once with `templateId` (none: the library's
// template for new photos) and shows the new photos selected on `window`'s library page (the
// section stays; an open editor closes, PhotoWindowState::showAdded). While the library is
// closed but could still open (Documents access undecided, nothing running), it is opened first
// and the import follows. Otherwise the photos are refused and the store's notice says why
// (cannotAddNotice). Returns true when the import started or was deferred, false when nothing
// was received or the photos were refused; a drop reports it as its success. `window` may close
// meanwhile; the photos are then imported without selecting them.
bool importReceived(const QList<ReceivedPhotos>& received, PhotoStore& store, PhotoWindowBinding& window,
    const std::optional<QUuid>& templateId = std::nullopt);

// Paste into the library: on the next turn of the event loop, stages the clipboard's photos
// (PhotoPasteboard::received) and imports them with importReceived, without a template.
// Nothing to paste shows nothingToPasteNotice(); a failure to read or stage the clipboard
// becomes the store's error message. Returns at once.
void pastePhotos(PhotoStore& store, PhotoWindowBinding& window);

QString nothingToPasteNotice();

} // namespace corvia
