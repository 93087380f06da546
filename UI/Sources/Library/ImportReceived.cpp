#include "ImportReceived.h"

#include "PhotoPasteboard.h"
#include "PhotoStore.h"
#include "PhotoWindowBinding.h"

#include <QCoroFuture>
#include <QPointer>
#include <QTimer>

#include <exception>

namespace corvia {

namespace {

QStringList stagedFiles(const QList<ReceivedPhotos>& received)
{
    QStringList files;
    for (const ReceivedPhotos& group : received)
        files.append(group.files);
    return files;
}

// Removes the staged copies once the import that reads them has ended, whatever its outcome.
QCoro::Task<> discardAfter(OperationHandle handle, QStringList files)
{
    QCoro::Task<> finished = handle.finished();
    co_await finished;
    ReceivedPhotos::Inbox::discard(files);
}

} // namespace

QString nothingToPasteNotice()
{
    return QStringLiteral("There are no photos to paste. Copy a photo or an image, then paste again.");
}

bool importReceived(const QList<ReceivedPhotos>& received, PhotoStore& store, PhotoWindowBinding& window,
    const std::optional<QUuid>& templateId)
{
    const QStringList files = stagedFiles(received);
    if (files.isEmpty())
        return false;

    if (store.isReady()) {
        QList<PhotoImport> items;
        items.reserve(files.size());
        for (const QString& file : files)
            items.append(PhotoImport::file(file));
        QPointer<PhotoWindowBinding> target(&window);
        const std::optional<OperationHandle> handle
            = store.importPhotos(items, templateId, [target](const QList<QUuid>& added) {
                  if (target)
                      target->update([&added](PhotoWindowState& state) { state.showAdded(added); });
              });
        if (handle) {
            discardAfter(*handle, files);
            return true;
        }
        ReceivedPhotos::Inbox::discard(files);
        store.setNotice(store.cannotAddNotice());
        return false;
    }

    if (store.canAddPhotos()) {
        // The store outlives every window; the window may not, so it is held weakly and a
        // deferred import into a closed window imports without selecting.
        QPointer<PhotoWindowBinding> target(&window);
        PhotoStore* owner = &store;
        store.withLibrary(
            [received, owner, target, templateId] {
                if (target) {
                    importReceived(received, *owner, *target, templateId);
                    return;
                }
                PhotoWindowBinding detached;
                importReceived(received, *owner, detached, templateId);
            },
            [files] { ReceivedPhotos::Inbox::discard(files); });
        return true;
    }

    ReceivedPhotos::Inbox::discard(files);
    store.setNotice(store.cannotAddNotice());
    return false;
}

void pastePhotos(PhotoStore& store, PhotoWindowBinding& window)
{
    QPointer<PhotoStore> owner(&store);
    QPointer<PhotoWindowBinding> target(&window);
    // Reading the clipboard copies its photos into the inbox, which blocks; it waits for the
    // next turn so that the menu or shortcut that asked has finished first.
    QTimer::singleShot(0, &store, [owner, target] {
        if (!owner || !target)
            return;
        QList<ReceivedPhotos> received;
        try {
            received = PhotoPasteboard::received();
        } catch (const std::exception& error) {
            owner->setErrorMessage(QString::fromUtf8(error.what()));
            return;
        }
        if (stagedFiles(received).isEmpty()) {
            owner->setNotice(nothingToPasteNotice());
            return;
        }
        importReceived(received, *owner, *target);
    });
}

} // namespace corvia
