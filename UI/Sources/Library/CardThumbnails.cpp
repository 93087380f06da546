/*
 * Keeps a bounded set of hidden ProjectThumbnail objects, one per photo id, each owned by its map
 * entry. request creates or refreshes an entry and stamps it with a rising use count. evict uses
 * those stamps to drop the least recently requested entries. Each thumbnail's stateChanged is
 * forwarded as changed with its id.
 */
#include "CardThumbnails.h"

#include "PhotoStore.h"
#include "ProjectThumbnail.h"

#include <QSet>

namespace corvia {

CardThumbnails::CardThumbnails(PhotoStore& store, int maximumDimension, int capacity, QObject* parent)
    : QObject(parent)
    , m_store(store)
    , m_maximumDimension(maximumDimension)
    , m_capacity(qMax(1, capacity))
{
}

CardThumbnails::~CardThumbnails() = default;

const ProjectThumbnail& CardThumbnails::request(const QUuid& id, const EditSnapshot& edit)
{
    // The returned reference stays valid only until this entry is evicted by a later request or
    // dropped by retainOnly, since erasing the entry destroys its thumbnail.
    auto found = m_entries.find(id);
    if (found == m_entries.end()) {
        // Evicting before inserting keeps the size at most the capacity: with capacity 3 and three
        // entries, one goes, then the new one makes three again.
        evict();
        // A widget without a parent that is never shown: nothing of it reaches the screen.
        auto thumbnail = std::make_unique<ProjectThumbnail>(m_store, edit, m_maximumDimension);
        connect(thumbnail.get(), &ProjectThumbnail::stateChanged, this, [this, id] { emit changed(id); });
        found = m_entries.emplace(id, Entry { std::move(thumbnail), 0 }).first;
    } else {
        found->second.thumbnail->setEdit(edit);
    }
    // Stamps start at 1 and only grow, so the smallest stamp is always the entry requested longest
    // ago.
    found->second.lastUse = ++m_uses;
    return *found->second.thumbnail;
}

bool CardThumbnails::isLoading() const
{
    for (const auto& [id, entry] : m_entries)
        if (entry.thumbnail->accessibilityValue() == QLatin1String("Loading"))
            return true;
    return false;
}

void CardThumbnails::retainOnly(const QSet<QUuid>& ids)
{
    for (auto entry = m_entries.begin(); entry != m_entries.end();)
        entry = ids.contains(entry->first) ? std::next(entry) : m_entries.erase(entry);
}

void CardThumbnails::evict()
{
    // The constructor clamps the capacity to at least 1, so this loop never runs on an empty map.
    while (qsizetype(m_entries.size()) >= m_capacity) {
        auto oldest = m_entries.begin();
        for (auto entry = m_entries.begin(); entry != m_entries.end(); ++entry)
            if (entry->second.lastUse < oldest->second.lastUse)
                oldest = entry;
        m_entries.erase(oldest);
    }
}

} // namespace corvia
