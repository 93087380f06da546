#pragma once

#include "PhotoItem.h"
#include "PhotoProject.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QUuid>

namespace corvia {

class PhotoDragData;
class PhotoStore;
class PhotoWindowBinding;

// Makes the grid a drag source of library photos. Dragging a selected card drags every selected
// photo, an unselected card itself alone. The drag carries PhotoDragData: the photos by
// reference for this program, and as rendered PNG files for other programs, rendered only when
// a receiver asks. The items follow the grid's order, whatever order the selection was made in.
class GridTransfer final : public QObject {
    Q_OBJECT
public:
    GridTransfer(PhotoStore& store, PhotoWindowBinding& window, QObject* parent = nullptr);

    // The photos the grid shows, in its order.
    void setProjects(const QList<PhotoProject>& projects) { m_projects = projects; }

    // The photos a drag of this card carries: the selection when it holds the card.
    QList<QUuid> dragged(const QUuid& card) const;
    // The items for these ids in grid order, each with the store's current name and edit. Ids
    // the grid does not show or the library no longer has are left out.
    QList<PhotoItem> items(const QList<QUuid>& ids) const;
    // The drag data for these ids; null when none of them is left.
    PhotoDragData* dragData(const QList<QUuid>& ids) const;

    // Starts the drag of a card from `source` and returns once it ends (Qt runs the drag in a
    // nested event loop). Does nothing when none of the photos is left.
    void start(const QUuid& card, QWidget* source);

private:
    QPointer<PhotoStore> m_store;
    QPointer<PhotoWindowBinding> m_window;
    QList<PhotoProject> m_projects;
};

} // namespace corvia
