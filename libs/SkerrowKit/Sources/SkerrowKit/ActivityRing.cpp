/*
 * Keeps breadcrumbs in a vector that grows to 100 entries and is then overwritten in place at
 * head, so entries() rotates the vector at head to return them oldest first.
 */
#include "ActivityRing.h"

#include "Graphemes.h"

namespace SkerrowKit {

void ActivityRing::append(const QString& name, const QString& screen, const QDateTime& at)
{
    // Times before the epoch are clamped to 0.
    Breadcrumb entry { std::uint64_t(std::max<qint64>(at.toMSecsSinceEpoch(), 0)),
        Platform::truncatedToUtf8Bytes(name, maxNameBytes), Platform::truncatedToUtf8Bytes(screen, maxScreenBytes) };
    if (storage.size() < std::size_t(capacity)) {
        storage.push_back(std::move(entry));
    } else {
        storage[std::size_t(head)] = std::move(entry);
        head = (head + 1) % capacity;
    }
    recorded += 1;
}

std::vector<Breadcrumb> ActivityRing::entries() const
{
    std::vector<Breadcrumb> result(storage.begin() + head, storage.end());
    result.insert(result.end(), storage.begin(), storage.begin() + head);
    return result;
}

} // namespace SkerrowKit
