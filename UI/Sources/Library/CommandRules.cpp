/*
 * Implements the command predicates as plain reads of the store's state. isIdle combines open with
 * not busy. toggleNewPhotos is the only function here that changes anything, by handing a settings
 * edit to the store.
 */
#include "CommandRules.h"

#include "PhotoStore.h"

namespace corvia {

namespace {

bool isIdle(const PhotoStore& store)
{
    return store.isReady() && !store.isBusy();
}

} // namespace

bool canCopyEdits(const PhotoStore& store, const QSet<QUuid>& ids)
{
    // Zero or several ids answer false, so the single element read next always exists.
    if (ids.size() != 1)
        return false;
    // A photo deleted meanwhile yields no project, and the answer is false.
    const std::optional<PhotoProject> photo = store.project(*ids.cbegin());
    return photo && !photo->isUnedited();
}

bool canPasteEdits(const PhotoStore& store, const QSet<QUuid>& ids)
{
    return store.copiedEdits() && !ids.isEmpty() && isIdle(store);
}

bool canApply(const PhotoStore& store, const QUuid& templateId, const QSet<QUuid>& ids)
{
    return store.photoTemplate(templateId) && !ids.isEmpty() && isIdle(store);
}

bool usesForNewPhotos(const PhotoStore& store, const QUuid& templateId)
{
    return store.library().settings.newPhotoTemplate == templateId;
}

bool canChangeTemplate(const PhotoStore& store, const QUuid& templateId)
{
    return store.photoTemplate(templateId) && isIdle(store);
}

std::optional<OperationHandle> toggleNewPhotos(PhotoStore& store, const QUuid& templateId)
{
    const bool wasUsed = usesForNewPhotos(store, templateId);
    // The lambda captures by value, so it stays usable after this call returns, whenever the store
    // runs it.
    return store.updateSettings([wasUsed, templateId](PhotoSettings& settings) {
        if (wasUsed)
            settings.newPhotoTemplate.reset();
        else
            settings.newPhotoTemplate = templateId;
    });
}

} // namespace corvia
