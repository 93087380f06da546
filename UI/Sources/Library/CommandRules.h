#pragma once

#include "OperationHandle.h"

#include <QSet>
#include <QUuid>

#include <optional>

namespace corvia {

class PhotoStore;

// The rules that decide whether a photo or template command can run now, shared by the menu
// bar, the card and template menus and the inspector, so that each command is offered alike
// everywhere. Callers pass the window's targets or selection. Each reads only the store's
// observed state (library, isReady, isBusy, copiedEdits), so a menu re-evaluated on those
// signals stays current. GUI thread only.

// Exactly one photo, which exists and has been edited (history, a cut-out or a changed recipe).
bool canCopyEdits(const PhotoStore& store, const QSet<QUuid>& ids);
// Copied edits exist, photos are given and the store is open and idle. The photos are not looked
// up: a set of photos deleted meanwhile still answers true, and the paste then changes nothing.
bool canPasteEdits(const PhotoStore& store, const QSet<QUuid>& ids);
// The template exists, photos are given and the store is open and idle.
bool canApply(const PhotoStore& store, const QUuid& templateId, const QSet<QUuid>& ids);
// The template is the library's template for new photos.
bool usesForNewPhotos(const PhotoStore& store, const QUuid& templateId);
// The template exists and the store is open and idle (rename, delete, use for new photos).
bool canChangeTemplate(const PhotoStore& store, const QUuid& templateId);

// Makes the template the one for new photos, or stops using it when it already is, through the
// store's "Saving settings" operation. The direction is read once, now: a settings change that
// lands before the operation runs does not turn it around. None when the store refused the
// operation; nothing changes then.
std::optional<OperationHandle> toggleNewPhotos(PhotoStore& store, const QUuid& templateId);

} // namespace corvia
