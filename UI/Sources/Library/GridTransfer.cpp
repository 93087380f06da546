/*
 * Builds a drag of library photos for a card: dragged picks the ids, items resolves them against
 * the store in the order of the grid's list, dragData wraps them, and start runs the drag. The
 * grid order comes only from setProjects, so until it is called items and dragData find nothing.
 */
#include "GridTransfer.h"

#include "PhotoStore.h"
#include "PhotoWindowBinding.h"

#include <QDrag>
#include <QHash>
#include <QSet>
#include <QWidget>

namespace corvia {

GridTransfer::GridTransfer(PhotoStore& store, PhotoWindowBinding& window, QObject* parent)
    : QObject(parent)
    , m_store(&store)
    , m_window(&window)
{
}

QList<QUuid> GridTransfer::dragged(const QUuid& card) const
{
    // Without the window state, or when the card is not selected, only that card is dragged.
    if (!m_window || !m_window->state().selection.contains(card))
        return { card };
    const QSet<QUuid>& selection = m_window->state().selection;
    // A set has no useful order; items puts these ids back into grid order.
    return QList<QUuid>(selection.begin(), selection.end());
}

QList<PhotoItem> GridTransfer::items(const QList<QUuid>& ids) const
{
    if (!m_store)
        return {};
    const QSet<QUuid> wanted(ids.begin(), ids.end());
    // The store's renderer and current edits: the grid's copy of a photo may be a redraw old.
    const QList<SharedPhoto> shared = m_store->sharedPhotos(wanted);
    // No shared photo means nothing can be dragged; otherwise the first one's renderer serves
    // every item.
    if (shared.isEmpty())
        return {};
    QHash<QUuid, PhotoProject> current;
    for (const PhotoProject& photo : m_store->projects(wanted))
        current.insert(photo.id, photo);
    QList<PhotoItem> items;
    QSet<QUuid> taken;
    // Walking the grid's list rather than the ids gives grid order: ids {B, A} over a grid A, B, C
    // yield A then B; taken keeps an id listed twice from appearing twice.
    for (const PhotoProject& shown : m_projects) {
        const auto photo = current.constFind(shown.id);
        if (photo == current.constEnd() || taken.contains(shown.id))
            continue;
        taken.insert(shown.id);
        // Name and edit come from the store's current project, not from the grid's possibly older
        // copy.
        items.append(PhotoItem { PhotoReference { photo->id }, photo->name, photo->edit, shared.first().renderer });
    }
    return items;
}

PhotoDragData* GridTransfer::dragData(const QList<QUuid>& ids) const
{
    QList<PhotoItem> dragged = items(ids);
    if (dragged.isEmpty())
        return nullptr;
    // The caller owns the returned data; start hands it to the QDrag.
    return new PhotoDragData(std::move(dragged));
}

void GridTransfer::start(const QUuid& card, QWidget* source)
{
    PhotoDragData* data = dragData(dragged(card));
    if (!data)
        return;
    // The drag is parented to the card's widget and runs until the drop or cancel.
    auto* drag = new QDrag(source);
    drag->setMimeData(data);
    drag->exec(Qt::CopyAction);
}

} // namespace corvia
