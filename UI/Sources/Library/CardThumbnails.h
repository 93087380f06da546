#pragma once

#include "EditSnapshot.h"

#include <QObject>
#include <QUuid>

#include <map>
#include <memory>

namespace corvia {

class PhotoStore;
class ProjectThumbnail;

// The thumbnails of the photo grid's cards, loaded only for the cards the grid paints. Each is a
// ProjectThumbnail that is never shown: it does the loading (rendering by the store, decoding off
// the GUI thread, keeping the previous picture while an edit loads) and the grid paints its
// picture. The least recently painted ones are dropped beyond `capacity`, so scrolling through a
// large library keeps a bounded number of pictures in memory; `capacity` must exceed the cards
// one screen can show, or a repaint would drop what it has just asked for. GUI thread only; the
// store outlives it.
class CardThumbnails : public QObject {
    Q_OBJECT
public:
    CardThumbnails(PhotoStore& store, int maximumDimension, int capacity, QObject* parent = nullptr);
    ~CardThumbnails() override;

    // The photo's thumbnail; the first request, and a request with a changed edit, start a load.
    const ProjectThumbnail& request(const QUuid& id, const EditSnapshot& edit);
    // Drops the thumbnails of photos that are no longer shown.
    void retainOnly(const QSet<QUuid>& ids);
    qsizetype size() const { return qsizetype(m_entries.size()); }
    // Some thumbnail is still loading its current snapshot.
    bool isLoading() const;

signals:
    // The photo's picture or failure changed; the grid repaints its card.
    void changed(const QUuid& id);

private:
    struct Entry {
        std::unique_ptr<ProjectThumbnail> thumbnail;
        quint64 lastUse = 0;
    };

    void evict();

    PhotoStore& m_store;
    int m_maximumDimension;
    int m_capacity;
    quint64 m_uses = 0;
    std::map<QUuid, Entry> m_entries;
};

} // namespace corvia
