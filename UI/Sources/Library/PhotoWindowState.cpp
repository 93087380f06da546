#include "PhotoWindowState.h"

#include <algorithm>

namespace corvia {

namespace {

// The position of `id` in `order`, or none when it is unset or missing.
std::optional<qsizetype> position(const std::optional<QUuid>& id, const QList<QUuid>& order)
{
    if (!id)
        return std::nullopt;
    const qsizetype index = order.indexOf(*id);
    if (index < 0)
        return std::nullopt;
    return index;
}

// Offsets come from the keyboard responder and may be as large as a page or the whole
// grid; the sums are taken wide so that no offset can overflow before the clamp.
qsizetype clamped(long long target, const QList<QUuid>& order)
{
    return qsizetype(std::clamp<long long>(target, 0, order.size() - 1));
}

QSet<QUuid> range(const QList<QUuid>& order, qsizetype from, qsizetype to)
{
    QSet<QUuid> ids;
    for (qsizetype i = std::min(from, to); i <= std::max(from, to); ++i)
        ids.insert(order[i]);
    return ids;
}

} // namespace

QSet<QUuid> PhotoWindowState::targets() const
{
    if (!path.isEmpty())
        return { path.last() };
    return selection;
}

std::optional<QUuid> PhotoWindowState::shownTemplate() const
{
    if (!path.isEmpty())
        return std::nullopt;
    return section.templateId();
}

bool PhotoWindowState::showsInspector() const
{
    return path.isEmpty() ? showsLibraryInspector : showsTools;
}

void PhotoWindowState::setShowsInspector(bool shows)
{
    (path.isEmpty() ? showsLibraryInspector : showsTools) = shows;
}

void PhotoWindowState::open(const QUuid& id)
{
    path = { id };
    selection = { id };
    anchor = id;
    lead = id;
    showsOriginal = false;
}

void PhotoWindowState::goBack()
{
    if (!path.isEmpty())
        path.removeLast();
}

void PhotoWindowState::showAdded(const QList<QUuid>& ids)
{
    path.clear();
    selection = QSet<QUuid>(ids.cbegin(), ids.cend());
}

void PhotoWindowState::click(const QUuid& id, SelectionModifier modifier, const QList<QUuid>& order)
{
    switch (modifier) {
    case SelectionModifier::command:
        if (!selection.remove(id))
            selection.insert(id);
        anchor = id;
        lead = id;
        return;
    case SelectionModifier::shift: {
        const auto from = position(anchor, order);
        const auto to = position(id, order);
        if (from && to) {
            selection = range(order, *from, *to);
            lead = id;
            return;
        }
        break;
    }
    case SelectionModifier::plain:
        break;
    }
    selection = { id };
    anchor = id;
    lead = id;
}

void PhotoWindowState::move(int offset, const QList<QUuid>& order)
{
    if (order.isEmpty())
        return;
    // A lead that is set but filtered out of the grid ends the search for a current photo: the
    // anchor may lie anywhere and jumping there would surprise.
    const std::optional<qsizetype> current = lead ? position(lead, order) : position(anchor, order);
    const long long step = offset;
    long long target = 0;
    if (current)
        target = *current + step;
    else if (step >= 1)
        target = step - 1;
    else
        target = order.size() + step;
    const QUuid photo = order[clamped(target, order)];
    selection = { photo };
    anchor = photo;
    lead = photo;
}

void PhotoWindowState::extend(int offset, const QList<QUuid>& order)
{
    const auto fixed = position(anchor, order);
    if (!fixed) {
        move(offset, order);
        return;
    }
    const qsizetype start = position(lead, order).value_or(*fixed);
    const qsizetype moved = clamped(start + static_cast<long long>(offset), order);
    selection = range(order, *fixed, moved);
    lead = order[moved];
}

void PhotoWindowState::selectAll(const QList<QUuid>& order)
{
    selection = QSet<QUuid>(order.begin(), order.end());
    if (order.isEmpty()) {
        anchor.reset();
        lead.reset();
        return;
    }
    anchor = order.first();
    lead = order.last();
}

void PhotoWindowState::prune(const QSet<QUuid>& ids)
{
    selection.intersect(ids);
    if (anchor && !ids.contains(*anchor))
        anchor.reset();
    if (lead && !ids.contains(*lead))
        lead.reset();
    path.removeIf([&ids](const QUuid& id) { return !ids.contains(id); });
}

} // namespace corvia
